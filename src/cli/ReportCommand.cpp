/*
 * Runs one named report and either streams its lines to standard output or draws it into a PDF.
 * RunReportCommand checks the words, looks the name up in the registry and builds the context the
 * report runs with. To show, the report writes into StandardOutputSink, which passes blocks on as
 * they fill; to print, its lines are first gathered in a LineStore. The usage text for the whole
 * program is built here too, because it ends with the registry's report names.
 */
#include "cli/ReportCommand.h"

#include "base/OutputFile.h"
#include "base/Settings.h"
#include "cli/Options.h"
#include "diary/ReportRegistry.h"
#include "report/PrintList.h"
#include "store/Database.h"
#include "ui/widgets/QtPrinter.h"

#include <cstdio>
#include <exception>

namespace {

int BadArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli: %s\n%s", qPrintable(why), CliUsage());
    return 2;
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "glymora-cli: %s\n", output::NativeName(text).constData());
}

// Each line goes to standard output as the report makes it, a block of bytes at a time, so a
// report of a million lines is never held to be printed.
class StandardOutputSink : public ReportSink {
  public:
    // A line is added before the size is tested, so the buffer can pass BlockBytes by one line.
    // The extra 4096 bytes leave room for that.
    explicit StandardOutputSink(bool styles) : styles_(styles) { buffer_.reserve(BlockBytes + 4096); }
    // Nothing is shown before a report's first line, so there is nothing to take back.
    void clear() override {}
    void addLine(const QString& text, LineStyles style) override {
        write(text, style);
        flushFull();
    }
    // Tests the size after each line and not once at the end, so a large batch does not pile up in
    // the buffer.
    void addLines(std::vector<ReportLine> lines) override {
        for (const ReportLine& l : lines) {
            write(l.text, l.style);
            flushFull();
        }
    }
    void setStops(SharedStops) override {}
    // False when the output did not reach standard output.
    bool finish() {
        // The last block is usually not full and goes out only here. Without this call after the
        // run, the end of the report would be missing.
        flush();
        return ok_;
    }

  private:
    static constexpr qsizetype BlockBytes = 1 << 16;
    void write(const QString& text, LineStyles style) {
        // With styles each line is the style's flags as a number, a tab and the text: flags of 3
        // give "3", a tab, then the line.
        if (styles_) {
            buffer_ += QByteArray::number(style.toInt());
            buffer_ += '\t';
        }
        buffer_ += text.toUtf8();
        buffer_ += '\n';
    }
    void flushFull() {
        if (buffer_.size() >= BlockBytes) flush();
    }
    void flush() {
        // After one failed write ok_ stays false and later blocks are dropped, since output with a
        // gap would be worse than output cut short. The buffer is emptied all the same, so the
        // report can run to its end without filling memory.
        if (ok_ && !buffer_.isEmpty()) ok_ = output::PrintOut(buffer_);
        buffer_.clear();
    }
    bool styles_;
    bool ok_ = true;
    QByteArray buffer_;
};

} // namespace

const char* CliUsage() {
    // Static, so the text is built once, on the first call, and the returned pointer stays valid
    // after the function ends.
    static const QByteArray text =
        QByteArrayLiteral(
            "usage: glymora-cli [--db PATH] report NAME [--from DD/MM/YYYY --to DD/MM/YYYY] [--styles]\n"
            "       glymora-cli [--db PATH] print NAME [--from DD/MM/YYYY --to DD/MM/YYYY] --pdf FILE\n"
            "       glymora-cli [--db PATH] import FILE [--after \"DD/MM/YYYY HH:MM\" | --all]\n"
            "       glymora-cli [--db PATH] export readings|meals|doses FILE [--from DD/MM/YYYY --to "
            "DD/MM/YYYY]\n"
            "       glymora-cli [--db PATH] delete readings --from DD/MM/YYYY --to DD/MM/YYYY [--type N]\n"
            "       glymora-cli [--db PATH] classify --from DD/MM/YYYY --to DD/MM/YYYY [--dry-run]\n"
            "       glymora-cli [--db PATH] sync nightscout --url URL (--secret-file FILE | --token-file "
            "FILE) "
            "[--from DD/MM/YYYY]\n"
            "reports: ") +
        diary::ReportNames().join(QStringLiteral(", ")).toUtf8() + '\n';
    return text.constData();
}

int RunReportCommand(ReportAction action, const QString& databasePath, const QStringList& args) {
    const RangeOptions rangeOptions;
    const QCommandLineOption stylesOption(QStringLiteral("styles"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"), QString(), QStringLiteral("file"));
    QList<QCommandLineOption> options{rangeOptions.from, rangeOptions.to};
    // Only the option that belongs to the action is registered. That makes --pdf with report, or
    // --styles with print, an unknown option that ParseWords refuses.
    options << (action == ReportAction::Show ? stylesOption : pdfOption);

    const QString needsFile = QStringLiteral(" needs one file");
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, options, args)) {
        if (const auto why = RangeOptions::RefusedWord(*refused)) return BadArguments(*why);
        // For report, --pdf is refused as unknown and not for lack of a file, so the action
        // decides which message fits.
        if (*refused == QLatin1String("--pdf") && action == ReportAction::Print)
            return BadArguments(*refused + needsFile);
        return BadArguments(QStringLiteral("unexpected argument ") + *refused);
    }
    QString why;
    // The range is not required here: without both dates the report covers all data.
    const std::optional<DateRange> range = rangeOptions.read(parser, false, why);
    if (!range) return BadArguments(why);
    QString pdf;
    // This catches --pdf given twice or empty. When it is absent SingleValue succeeds and pdf
    // stays empty, which the check after the report's name refuses.
    if (action == ReportAction::Print && !SingleValue(parser, pdfOption, pdf))
        return BadArguments(QStringLiteral("--pdf") + needsFile);
    // The action is tested first because the styles option is unknown to the parser when printing,
    // and Qt warns when asked about an option it does not have.
    const bool styles = action == ReportAction::Show && parser.isSet(stylesOption);
    const QStringList words = parser.positionalArguments();
    if (words.size() > 1) return BadArguments(QStringLiteral("unexpected argument ") + words[1]);
    const QString name = words.value(0);
    const diary::NamedReport* report = diary::FindReport(name);
    if (!report)
        return BadArguments(name.isEmpty() ? QStringLiteral("no report named")
                                           : QStringLiteral("no report called ") + name);
    if (action == ReportAction::Print && pdf.isEmpty())
        return BadArguments(QStringLiteral("print needs --pdf FILE"));

    try {
        // The statistics line shows the two dates as they were given, as it shows the boxes.
        const ReportContext context{databasePath, *range, parser.value(rangeOptions.from),
                                    parser.value(rangeOptions.to), settings::Glucose()};
        if (action == ReportAction::Show) {
            StandardOutputSink out(styles);
            // Lines leave while the report runs, so a report that throws midway may already have
            // printed its first blocks.
            report->run(context, out);
            return out.finish() ? 0 : 1;
        }
        LineStore list;
        // Run even when the report has its own printPage. The tabs and title it returns are needed
        // by PrintListBox alone.
        const ReportOutput out = report->run(context, list);
        // The file takes the old one's place only when the whole job is in it.
        auto printer = CreatePdfPrinter(pdf, databasePath);
        // A report with its own page drawing works from the context; the others have their
        // gathered lines printed as a list.
        if (report->printPage)
            report->printPage(context, *printer);
        else
            PrintListBox(*printer, list, out.printTabs, out.title, false, true);
        // The printer keeps its failure as text, so it has to be asked after the drawing; without
        // this a failed job would end with 0.
        if (!printer->failure().isEmpty()) {
            PrintError(printer->failure());
            return 1;
        }
        return 0;
    } catch (const store::DbError& error) {
        PrintError(error.message());
    } catch (const std::exception& error) {
        PrintError(QString::fromUtf8(error.what()));
    }
    return 1;
}
