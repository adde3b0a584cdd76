// Files the program writes (exports, PDFs, chart pictures) and its standard output.
//
// A target is refused when it is the open diary, its -wal, -shm or -journal, or anything but a
// regular file; the files themselves are compared, so no spelling of the path (symlinks, "./",
// hard links) gets past. The new content goes into a temporary file beside the target and
// replaces it only when every write, the sync and the close worked; otherwise the old file stays
// and the temporary one is removed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;

namespace output {

// A file name from the command line that keeps its bytes: one that is not UTF-8 carries each
// byte that is not as U+DC80..U+DCFF, which NativeName gives back.
QString NameFromArgument(const QByteArray& argument);
// The bytes a name stands for on disk.
QByteArray NativeName(const QString& name);
// Opens the file such a name stands for, for reading; "" when it did, otherwise why not.
QString OpenForReading(QFile& file, const QString& name);
// Whether such a name stands for a regular file (or a link to one).
bool IsRegularFile(const QString& name);

// Why target must not be written ("/x/t.mdb is the open diary"); "" when it may be.
// databasePath is the diary the program has open, "" when none.
QString Refusal(const QString& target, const QString& databasePath);

class OutputFile {
  public:
    OutputFile(const QString& target, const QString& databasePath);
    ~OutputFile(); // a file not committed is removed; the target stays as it was
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the target and creates the temporary file.
    bool open();
    // Writes all of bytes, or fails; after a failure nothing more is written.
    bool write(QByteArrayView bytes);
    // For a writer that opens the file by name itself (QPrinter): a path to the temporary file.
    QString temporaryPath() const;
    // Syncs the temporary file and renames it over the target.
    bool commit();
    // Removes the temporary file.
    void discard();

    // What went wrong, e.g. "writing /x/out.csv failed: No space left on device".
    QString error() const { return error_; }
    // Marks the job as failed with that reason (a writer that checks its own output).
    void fail(const QString& why);
    // The whole message: "The export was not written: <error>." and what was kept.
    QString failure(const QString& what) const;
    QString target() const { return target_; }

  private:
    bool failWith(const QString& doing, int error);

    QString target_;
    QString databasePath_;
    QString error_;
    QByteArray folder_; // resolved folder of the target
    QByteArray name_;   // the target's name in it
    QByteArray temp_;   // the temporary file's name in it
    int folderFd_ = -1;
    int fd_ = -1;
    bool existed_ = false;
    bool refused_ = false;
    bool committed_ = false;
};

// Writes a whole file through an OutputFile; false with *failure set (see OutputFile::failure).
bool WriteFile(const QString& target, const QString& databasePath, QByteArrayView bytes, const QString& what,
               QString* failure);

// Standard output with every write checked; after a failure nothing more is written.
bool PrintOut(QByteArrayView bytes);
// Flushes and closes standard output; "" when everything printed reached it, otherwise why not.
QString CloseStandardOutput();

} // namespace output
