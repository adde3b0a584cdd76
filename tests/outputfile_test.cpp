// Output files: targets refused by what they are, not how they are spelled; the old file kept
// whenever the new one could not be written whole; file names kept byte for byte.
#include "base/OutputFile.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using output::OutputFile;

namespace {

// A file that can't be opened yields the marker "<missing>", so a failed comparison tells a file
// that is gone from one that is empty.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE needs a void function and returns from this helper alone, so the calling test runs
// on after a failed open. WriteOnly empties an existing file, and the bytes reach the disk when f
// is destroyed on return.
void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// lstat doesn't follow links, so a link reports S_IFLNK and not the kind of the file it leads to.
// The result is 0 when nothing is there, a value no file kind has.
mode_t Kind(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A folder holding a diary with its engine files beside it, and the other kinds of target.
class Targets : public ::testing::Test {
  protected:
    // The journal file is left out on purpose: its name must be refused although no such file
    // exists, so the refusal can't depend on finding one.
    void SetUp() override {
        Put(diary, "diary");
        Put(path("t.mdb-wal"), "wal");
        Put(path("t.mdb-shm"), "shm");
        ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
        // Opening a FIFO for writing blocks until a reader comes, so the code under test has to
        // look at the kind of a target before opening it; otherwise the test would hang rather
        // than fail.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void link(const QString& to, const QString& name) const { ASSERT_TRUE(QFile::link(to, path(name))); }
    // Hidden makes a leftover dot file show, and System is needed for QDir to list FIFOs. QDir
    // sorts by name, so two lists can be compared directly.
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // dir has to stay declared before diary, whose initializer calls dir.filePath.
    QTemporaryDir dir;
    const QString diary = dir.filePath("t.mdb");
};

} // namespace

TEST_F(Targets, TheDiaryAndItsFilesAreRefusedHoweverSpelled) {
    link(diary, "link.csv");
    // A hard link is a second name for the same file and has no path leading back to the diary, so
    // resolving links and dots can't reveal it; the files themselves have to be compared.
    ASSERT_EQ(::link(QFile::encodeName(diary).constData(), QFile::encodeName(path("hard.csv")).constData()),
              0);
    link(path("t.mdb-wal"), "wal.csv");
    link(diary, "d.mdb"); // a diary opened through a link has its engine files beside the real one

    const QString open = QStringLiteral(" is the open diary");
    const QString belongs = QStringLiteral(" belongs to the open diary");
    // A row gives the file to write, the path the diary was opened by, and the end of the expected
    // message. The message repeats the target as it was spelled, so "sub/../t.mdb" stays that way
    // in the text.
    const struct {
        QString target;
        QString databasePath;
        QString says;
    } cases[] = {
        {diary, diary, open},
        {dir.path() + "/./t.mdb", diary, open},
        {dir.path() + "/sub/../t.mdb", diary, open},
        {path("link.csv"), diary, open},
        {path("hard.csv"), diary, open},
        {diary, path("d.mdb"), open},
        {path("t.mdb-wal"), diary, belongs},
        {path("t.mdb-shm"), diary, belongs},
        {path("t.mdb-journal"), diary, belongs}, // not there now, but the engine's while it writes
        {path("wal.csv"), diary, belongs},
        {path("sub/../t.mdb-wal"), diary, belongs},
        {path("t.mdb-wal"), path("d.mdb"), belongs},
        {path("d.mdb-shm"), path("d.mdb"), belongs},
        {path("sub"), diary, " is a folder"},
        {path("fifo"), diary, " is not a regular file"},
        {"/dev/null", diary, " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const QStringList before = entries();
        // After a refused open, write and commit must fail too, so a caller that checks just the
        // last step still learns of it. Refusal gives the bare reason, and failure wraps the same
        // reason in a sentence with the name of the thing exported.
        OutputFile out(c.target, c.databasePath);
        EXPECT_FALSE(out.open());
        EXPECT_FALSE(out.write("x"));
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.failure("export"), "The export was not written: " + c.target + c.says + ".");
        EXPECT_EQ(output::Refusal(c.target, c.databasePath), c.target + c.says);
        EXPECT_EQ(entries(), before) << "nothing made or removed";
    }
    // The lists of entries compare names alone, so contents and kinds are checked here: a target
    // emptied in place, or a FIFO replaced by a regular file, would have gone unnoticed above.
    EXPECT_EQ(Read(diary), "diary");
    EXPECT_EQ(Read(path("t.mdb-wal")), "wal");
    EXPECT_EQ(Read(path("t.mdb-shm")), "shm");
    EXPECT_EQ(Kind(path("fifo")), mode_t(S_IFIFO));
    EXPECT_EQ(Kind("/dev/null"), mode_t(S_IFCHR));
    EXPECT_EQ(Kind(path("link.csv")), mode_t(S_IFLNK));

    // Other files beside the diary, and any file when no diary is open, may be written.
    EXPECT_EQ(output::Refusal(path("t.mdb.csv"), diary), "");
    // The engine's endings count only at the very end of the name: "t.mdb-wal" is refused but
    // "t.mdb-wal.csv" is not. An empty database path means no diary is open, so even "t.mdb-wal"
    // is allowed then.
    EXPECT_EQ(output::Refusal(path("t.mdb-wal.csv"), diary), "");
    EXPECT_EQ(output::Refusal(path("t.mdb-wal"), ""), "");
}

TEST_F(Targets, ANewFileAppearsWholeAndAnOldOneIsReplacedKeepingItsPermissions) {
    const QString fresh = path("new.csv");
    {
        OutputFile out(fresh, diary);
        ASSERT_TRUE(out.open()) << qPrintable(out.error());
        ASSERT_TRUE(out.write("a,b\r\n"));
        EXPECT_FALSE(QFile::exists(fresh)) << "nothing under the name until it is whole";
        ASSERT_TRUE(out.write("1,2\r\n"));
        ASSERT_TRUE(out.commit()) << qPrintable(out.error());
    }
    EXPECT_EQ(Read(fresh), "a,b\r\n1,2\r\n");

    const QString old = path("old.csv");
    Put(old, "old");
    // This is mode 0600, compared below after the replacement. The mask 0777 there takes the file
    // kind out of st_mode first.
    ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    link(old, "via-link.csv");
    QString failure;
    // WriteFile does the open, write and commit in one call. The target is named through the link,
    // so the file behind the link has to be replaced, not the link itself.
    ASSERT_TRUE(output::WriteFile(path("via-link.csv"), diary, "new", "export", &failure))
        << qPrintable(failure);
    EXPECT_EQ(Read(old), "new");
    EXPECT_EQ(Kind(path("via-link.csv")), mode_t(S_IFLNK)) << "the link stays and leads to the new file";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(old).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The order is QDir's sorting by name; a new entry has to go in its sorted place.
    const QStringList expected{"fifo",  "new.csv",   "old.csv",   "sub",
                               "t.mdb", "t.mdb-shm", "t.mdb-wal", "via-link.csv"};
    EXPECT_EQ(entries(), expected) << "no temporary file is left";
}

TEST_F(Targets, AFailedWriteKeepsTheOldFileAndLeavesNoPartOfTheNewOne) {
    const QString old = path("old.csv");
    Put(old, "the old export");
    const QStringList before = entries();
    // 8192 bytes against a limit of 1024, so the write can't succeed whatever the buffering.
    const QByteArray big(8192, 'x');
    {
        // The limit is declared before the output file and so destroyed after it: the cleanup of
        // the failed file also runs under the limit.
        FileSizeLimit limit(1024);
        OutputFile out(old, diary);
        ASSERT_TRUE(out.open());
        EXPECT_FALSE(out.write(big));
        // These four bytes would fit by themselves. They are refused because one failed write
        // spoils the whole file, and the message below still gives the first failure.
        EXPECT_FALSE(out.write("more"));
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.failure("export"), "The export was not written: writing " + old +
                                             " failed: File too large. The old file was kept.");
    }
    EXPECT_EQ(Read(old), "the old export");
    EXPECT_EQ(entries(), before);

    // A file that was not there is not there after.
    {
        FileSizeLimit limit(1024);
        QString failure;
        EXPECT_FALSE(output::WriteFile(path("new.csv"), diary, big, "export", &failure));
        // Without the sentence about the old file, since there was none to keep.
        EXPECT_EQ(failure,
                  "The export was not written: writing " + path("new.csv") + " failed: File too large.");
    }
    EXPECT_EQ(entries(), before);

    // The error names the folder, not the target, because what fails is making the temporary file
    // there. error() gives the reason alone, without the opening words that failure() adds.
    OutputFile nowhere(path("missing/x.csv"), diary);
    EXPECT_FALSE(nowhere.open());
    EXPECT_EQ(nowhere.error(),
              "creating a file in " + path("missing") + " failed: No such file or directory");
}

TEST_F(Targets, AWriterThatOpensTheFileByNameReplacesTheTargetOnlyOnCommit) {
    const QString target = path("report.pdf");
    Put(target, "old pdf");
    const QStringList before = entries();
    {
        OutputFile out(target, diary);
        ASSERT_TRUE(out.open());
        // This is the way for writers that take a file name and not bytes: they fill the temporary
        // file, and commit puts it under the target's name.
        QFile writer(out.temporaryPath());
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writer.write("cut");
        // The writer must be closed before commit, since QFile may still hold bytes in its buffer
        // until then.
        writer.close();
        // OutputFile can't see what went wrong in a writer of its own, so the caller reports it.
        // From then on commit refuses, and the reason given here ends up in the message.
        out.fail(QStringLiteral("%1 came out cut short").arg(target));
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.failure("PDF"),
                  "The PDF was not written: " + target + " came out cut short. The old file was kept.");
    }
    EXPECT_EQ(Read(target), "old pdf");
    EXPECT_EQ(entries(), before);
    {
        OutputFile out(target, diary);
        ASSERT_TRUE(out.open());
        QFile writer(out.temporaryPath());
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writer.write("new pdf");
        writer.close();
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(Read(target), "new pdf");
    EXPECT_EQ(entries(), before);
}

TEST(OutputNames, ArgumentBytesComeBackAsGiven) {
    // Plain UTF-8 decoding turns malformed bytes into U+FFFD, after which different names can no
    // longer be told apart. When adding a case, mind that a hex escape in C++ swallows every hex
    // digit after it, so the next character must not be 0-9 or a-f.
    const QByteArray cases[] = {
        "plain.csv",
        "caf\xc3\xa9.csv",
        "caf\xe9.csv",
        "\xff\xfe",
        "cut\xc3",
        "\xc0\xaf overlong",
        "\xed\xa0\x80 surrogate",
        "\xf4\x90\x80\x80 beyond",
        "\xf0\x9f\x98\x80 emoji \xe9",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        const QString name = output::NameFromArgument(bytes);
        EXPECT_EQ(output::NativeName(name), bytes);
        EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
    }
    // Names that are valid UTF-8 decode to ordinary text, so they read properly in messages. A
    // character beyond U+FFFF is two units in a QString but has to come back as one sequence of
    // four bytes.
    EXPECT_EQ(output::NameFromArgument("caf\xc3\xa9"), QStringLiteral("café"));
    EXPECT_EQ(output::NativeName(QStringLiteral("café \U0001F600")),
              QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80"));
}

TEST(OutputNames, AFileNamedInBytesThatAreNotUtf8IsWrittenUnderThoseBytes) {
    QTemporaryDir dir;
    // The folder's name is not UTF-8 either, so the step that makes the temporary file beside the
    // target is tested as well as the final name.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9j\xe0";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray file = folder + "/caf\xe9.pdf";
    const QString name = output::NameFromArgument(file);

    OutputFile out(name, {});
    ASSERT_TRUE(out.open()) << qPrintable(out.error());
    // A writer that opens the file by its QString name reaches it too.
    QFile writer(out.temporaryPath());
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly)) << qPrintable(out.temporaryPath());
    writer.write("pdf");
    writer.close();
    ASSERT_TRUE(out.commit()) << qPrintable(out.error());

    struct stat st {};
    // stat and readdir are called with the raw bytes, without Qt's conversion of names, so an
    // error in that conversion can't hide itself. The size 3 is the length of "pdf".
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    DIR* entries = ::opendir(folder.constData());
    ASSERT_TRUE(entries);
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(entries))
        names << entry->d_name;
    ::closedir(entries);
    names.removeAll(".");
    names.removeAll("..");
    EXPECT_EQ(names, QList<QByteArray>{"caf\xe9.pdf"}) << "nothing else, and nothing under U+FFFD";
    // QTemporaryDir cannot spell these to remove them.
    ::unlink(file.constData());
    ::rmdir(folder.constData());
}

TEST(OutputNames, AFileNamedInBytesThatAreNotUtf8IsReadUnderThoseBytes) {
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.path()) + "/m\xe8tre.csv";
    {
        // With this file in place, a lossy conversion would open the wrong file and read "decoy"
        // instead of failing to find one.
        QFile decoy(dir.filePath(QString::fromUtf8("m\xe8tre.csv"))); // the name with U+FFFD
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
        decoy.write("decoy");
    }
    const QString name = output::NameFromArgument(file);
    QFile missing;
    EXPECT_EQ(output::OpenForReading(missing, name), "No such file or directory");
    EXPECT_FALSE(output::IsRegularFile(name));

    // Made through the C library with the raw bytes, so the file's name doesn't depend on the code
    // under test.
    FILE* f = std::fopen(file.constData(), "w");
    ASSERT_TRUE(f);
    std::fputs("meter", f);
    std::fclose(f);
    QFile in;
    // An empty string means success and leaves the QFile open for reading; otherwise the string is
    // the system's reason, as above.
    EXPECT_EQ(output::OpenForReading(in, name), "");
    EXPECT_EQ(in.readAll(), "meter");
    EXPECT_TRUE(output::IsRegularFile(name));
    EXPECT_FALSE(output::IsRegularFile(dir.path()));
    ::unlink(file.constData());
}
