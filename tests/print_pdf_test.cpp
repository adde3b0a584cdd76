// The whole print path into a real PDF, read back with poppler's tools.
#include "base/LineListModel.h"
#include "report/PrintList.h"
#include "support/FileSizeLimit.h"
#include "ui/widgets/QtPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// waitForFinished also returns false when the program never started, so a missing tool gives an
// empty string and the test fails on its contents.
QString Tool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the number after "Pages:" in pdfinfo's output; -1 stands for a file that is missing or
// can't be read.
int Pages(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Tool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Lines are separated by CR LF, and the two empty ones at the end leave a gap before the list.
const QString Title =
    QStringLiteral("All Blood Sugar Readings\r\n/tmp/Nutrition.mdb\r\nPrinted - today\r\n\r\n");

} // namespace

TEST(PrintPdf, ReportLinesColumnsAndFootReachThePdf) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    LineListModel list;
    // Tabs separate the columns; the three positions passed to PrintListBox below belong to them
    // in order.
    list.addLines({{"Mmol\tWhen\tType", LineStyle::Bold},
                   {""},
                   {"05.4\t05/03/2004 14:30:00\tMeal + 2", LineStyle::Blue}});
    {
        auto printer = CreatePdfPrinter(pdf);
        EXPECT_EQ(printer->destination(), pdf);
        EXPECT_GT(printer->scaleHeight(), 10000);
        EXPECT_GT(printer->textHeight("I"), 100);
        PrintListBox(*printer, list, {1000, 2000, 4000}, Title, false, true);
    }
    const QString text = Tool("pdftotext", {"-layout", pdf, "-"});
    // pdftotext pads columns with as many spaces as the layout needs, so the pattern accepts any
    // run of white space between them.
    EXPECT_TRUE(QRegularExpression("05\\.4\\s+05/03/2004 14:30:00\\s+Meal \\+ 2").match(text).hasMatch())
        << qPrintable(text);
    EXPECT_TRUE(text.contains("Page 1 of 1"));
    EXPECT_TRUE(text.contains("All Blood Sugar Readings"));
    EXPECT_EQ(Pages(pdf), 1);
}

TEST(PrintPdf, LongListBreaksPagesWithTitleAndNumbers) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    LineListModel list;
    std::vector<ReportLine> lines;
    for (int i = 1; i <= 150; ++i)
        lines.push_back({QStringLiteral("reading %1").arg(i)});
    // The rule splits the list into two groups: one too long for a page, and one line after it.
    lines.push_back({RuleLine});
    lines.push_back({"after the rule"});
    list.addLines(std::move(lines));
    auto printer = CreatePdfPrinter(pdf);
    PrintListBox(*printer, list, {1000}, Title, false, true);
    printer.reset();

    const int pages = Pages(pdf);
    EXPECT_GE(pages, 3);
    // pdftotext ends every page with a form feed, so the split leaves one extra piece after the
    // last page. That is why the size is checked as at least the page count.
    const QStringList pageTexts = Tool("pdftotext", {pdf, "-"}).split('\f');
    ASSERT_GE(pageTexts.size(), pages);
    for (int p = 1; p <= pages; ++p) {
        EXPECT_TRUE(pageTexts[p - 1].contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << p;
        EXPECT_TRUE(pageTexts[p - 1].contains("All Blood Sugar Readings")) << p;
    }
    EXPECT_TRUE(pageTexts[pages - 1].contains("after the rule"));
    // The rule marks where a group ends and must not reach the paper itself.
    EXPECT_FALSE(pageTexts.join("").contains("====="));
}

TEST(PrintPdf, ACancelledJobLeavesNoFile) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("cancelled.pdf");
    LineListModel list;
    std::vector<ReportLine> lines;
    for (int i = 1; i <= 300; ++i)
        lines.push_back({QStringLiteral("reading %1").arg(i)});
    list.addLines(std::move(lines));
    auto printer = CreatePdfPrinter(pdf);
    // The callback returns true for page 1 and false for page 2, so the job stops in the middle,
    // with more pages to come.
    EXPECT_EQ(
        PrintListBox(*printer, list, {1000}, Title, false, true, [](int page, int) { return page < 2; }),
        PrintJob::Cancelled);
    // The printer is destroyed before the check, so anything its cleanup might leave behind would
    // be seen.
    printer.reset();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST(PrintPdf, AnUnwritablePdfFailsTheJob) {
    auto printer = CreatePdfPrinter("/nonexistent-folder/x/report.pdf");
    // A print call returns no result here; the failure is reported by endDoc, so callers have to
    // check that.
    printer->print("text");
    EXPECT_FALSE(printer->endDoc());
}

TEST(PrintPdf, AJobThatCannotBeWrittenWholeLeavesNoFileAndKeepsTheOldOne) {
    QTemporaryDir dir;
    LineListModel list;
    std::vector<ReportLine> lines;
    for (int i = 1; i <= 150; ++i)
        lines.push_back({QStringLiteral("reading %1").arg(i)});
    list.addLines(std::move(lines));
    const QString old = dir.filePath("old.pdf");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old printout");
    }
    const QString fresh = dir.filePath("new.pdf");
    for (const QString& pdf : {old, fresh}) {
        SCOPED_TRACE(pdf.toStdString());
        // The limit is renewed for each file and declared before the printer, so the printer is
        // destroyed while it still holds. 2048 bytes are too few for a PDF of 150 lines.
        FileSizeLimit limit(2048);
        auto printer = CreatePdfPrinter(pdf);
        PrintListBox(*printer, list, {1000}, Title, false, true);
        // The one difference between the two messages is the sentence about the old file, added
        // when there was one to keep.
        EXPECT_EQ(printer->failure(), "The PDF was not written: writing " + pdf +
                                          " failed: the file came out incomplete." +
                                          (pdf == old ? " The old file was kept." : ""));
    }
    // A job let go before its end (cancelled) is no file either.
    {
        // Destroyed without endDoc, so the job must count as unfinished even though nothing went
        // wrong.
        auto printer = CreatePdfPrinter(old);
        printer->print("half a job");
    }
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the old printout");
    // The list has one name in it: "new.pdf" never appeared, and no temporary file was left,
    // hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"old.pdf"});

    // The same job with room for it replaces the old file, and says nothing.
    auto printer = CreatePdfPrinter(old);
    // No limit holds any more, so this shows that the failures above came from it and not from the
    // list or the target.
    PrintListBox(*printer, list, {1000}, Title, false, true);
    EXPECT_EQ(printer->failure(), "");
    EXPECT_GE(Pages(old), 3);
}

TEST(PrintPdf, TheDiaryAndAFifoAreRefusedBeforeAnythingIsPrinted) {
    QTemporaryDir dir;
    const QString diary = dir.filePath("t.mdb");
    {
        QFile f(diary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("diary");
    }
    const QString fifo = dir.filePath("fifo.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The diary's path is passed as a second argument so that the printer can recognise it. A FIFO
    // has to be refused by its kind, since opening it to write would wait for a reader.
    for (const auto& [pdf, says] : {std::pair{diary, QString(" is the open diary")},
                                    std::pair{fifo, QString(" is not a regular file")}}) {
        auto printer = CreatePdfPrinter(pdf, diary);
        printer->print("text");
        EXPECT_FALSE(printer->endDoc());
        EXPECT_EQ(printer->failure(), "The PDF was not written: " + pdf + says + ".");
    }
    QFile kept(diary);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "diary");
    // The FIFO is checked by kind and not read: reading would block, and a regular file in its
    // place would show that it had been replaced.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}
