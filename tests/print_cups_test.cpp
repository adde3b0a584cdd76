// Printing through the system's default printer (a cups-pdf queue in CI), checked by page count.
#include "base/LineListModel.h"
#include "report/PrintList.h"
#include "ui/widgets/QtPrinter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A tool that is not installed, doesn't start within 5 seconds or runs longer than 30 gives an
// empty string, which callers read as "nothing found". The exit code isn't looked at.
QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000) || !process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Where cups-pdf writes for this user: its Out setting, or the usual places.
QStringList OutputFolders() {
    QStringList folders;
    // The fallback is an ordinary argument, so id runs even when USER is set.
    const QString user = qEnvironmentVariable("USER", RunTool("id", {"-un"}).trimmed());
    if (!qEnvironmentVariableIsEmpty("GLYMORA_CUPS_PDF_DIR"))
        folders << qEnvironmentVariable("GLYMORA_CUPS_PDF_DIR");
    QFile conf("/etc/cups/cups-pdf.conf");
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(conf.readAll()).split('\n')) {
            const QStringList parts = line.trimmed().split(QRegularExpression("\\s+"));
            // Exactly two words are expected, so a setting commented out as "#Out" doesn't match.
            // For example "Out ${HOME}/PDF" adds the PDF folder in the home directory.
            if (parts.size() == 2 && parts[0] == "Out")
                folders << QString(parts[1]).replace("${HOME}", QDir::homePath()).replace("${USER}", user);
        }
    }
    folders << QDir::homePath() + "/PDF"
            << "/var/spool/cups-pdf/" + user;
    return folders;
}

QFileInfo NewestPdfSince(const QStringList& folders, const QDateTime& since) {
    // An empty QFileInfo doesn't exist, so the first file new enough is taken whatever its time.
    // Folders that aren't there simply list nothing.
    QFileInfo newest;
    for (const QString& folder : folders)
        for (const QFileInfo& f : QDir(folder).entryInfoList({"*.pdf"}, QDir::Files))
            if (f.lastModified() >= since && (!newest.exists() || f.lastModified() > newest.lastModified()))
                newest = f;
    return newest;
}

int Pages(const QString& pdf) {
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(RunTool("pdfinfo", {pdf}));
    // -1 means pdfinfo gave no count, as for a file that is still being written.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST(PrintCups, ReportGoesThroughTheDefaultPrinter) {
    // Without lpstat the text is empty, so the test is skipped on such a machine too.
    const QString destination = RunTool("lpstat", {"-d"});
    if (!destination.contains("system default destination:")) GTEST_SKIP() << "no default printer";

    LineListModel list;
    list.addLines({{"first day"},
                   {RuleLine},
                   {"second day", LineStyle::Bold},
                   {RuleLine},
                   {"third day", LineStyle::Blue}});
    // One second early, because a file system may keep times in whole seconds: a job started at
    // 10.7 could leave a file stamped 10.0, which would look older than the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    auto printer = CreateDefaultPrinter();
    EXPECT_FALSE(printer->destination().endsWith(".pdf"));
    PrintListBox(*printer, list, {1000}, "Glymora print test\r\nqueue\r\nPrinted - now\r\n\r\n", false, true);
    printer.reset();

    // cups-pdf writes the file once the job has gone through the queue.
    const QStringList folders = OutputFolders();
    QFileInfo pdf;
    // The loop looks every half second, for up to 120 rounds, and goes on while the count isn't 1,
    // so a PDF caught half written is read again instead of failing the test.
    int pages = -1;
    // The three short days fit on one page together.
    for (int waited = 0; waited < 60000 && pages != 1; waited += 500) {
        QThread::msleep(500);
        pdf = NewestPdfSince(folders, start);
        if (pdf.exists()) pages = Pages(pdf.absoluteFilePath());
    }
    ASSERT_TRUE(pdf.exists()) << "no PDF in " << qPrintable(folders.join(", "));
    EXPECT_EQ(pages, 1) << qPrintable(pdf.absoluteFilePath());
}
