/*
 * Prints through QPainter to a system printer or a PDF file, taking positions in twips. A job
 * starts by itself at the first drawing call, in begin(), and runs until endDoc or abortDoc, after
 * which the same object can print again. A PDF is written to a temporary file, which endDoc checks
 * and commits to its destination. The functions at the end choose between printer and PDF and put
 * a failed job into words.
 */
#include "ui/widgets/QtPrinter.h"

#include "base/Clock.h"
#include "base/OutputFile.h"
#include "base/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace {

constexpr double TwipsPerInch = 1440.0;

// The reports' print positions leave room for a date and time at 10 points of a font with
// Arial's widths; a wider fallback is set smaller so the columns still clear each other.
QFont PrintFont() {
    const QStringList narrow = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")};
    QFont font;
    font.setFamilies(narrow);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(10);
    // QFontInfo names the font the system really matched, which may be none of those asked for.
    if (!narrow.contains(QFontInfo(font).family(), Qt::CaseInsensitive)) font.setPointSizeF(9);
    return font;
}

// The PDF writer does not report failed writes, so a file is trusted only when it ends in the
// trailer and the cross-reference table sits where the trailer says: a write lost anywhere moves it.
bool PdfIsWhole(const QString& path) {
    // Checks both ends: the header, then the last 1024 bytes, or the whole file if it is shorter.
    // Latin-1 turns each byte into one character, so binary data ahead of the trailer does no harm
    // to the match.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(5) != "%PDF-") return false;
    const qint64 size = file.size();
    if (!file.seek(std::max<qint64>(0, size - 1024))) return false;
    static const QRegularExpression trailer(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QRegularExpressionMatch m = trailer.match(QString::fromLatin1(file.readAll()));
    if (!m.hasMatch()) return false;
    const qint64 table = m.captured(1).toLongLong();
    return table > 0 && table < size && file.seek(table) && file.read(4) == "xref";
}

// One job at a time. started_ marks a job begun or attempted, failed_ one that could not start,
// and file_ exists just while a PDF job is open. x_ and y_ are in twips from the top left of the
// printable area.
class QtPrinter : public PdfPrinter {
  public:
    // A PDF file at pdfPath, or the named system printer when pdfPath is empty.
    QtPrinter(const QPrinterInfo& info, const QString& pdfPath, const QString& databasePath)
        : printer_(QPrinter::HighResolution), databasePath_(databasePath) {
        if (pdfPath.isEmpty()) {
            printer_.setPrinterName(info.printerName());
            destination_ = info.printerName();
        } else {
            printer_.setOutputFormat(QPrinter::PdfFormat);
            destination_ = pdfPath;
            pdf_ = true;
        }
        printer_.setDocName(QStringLiteral("Glymora"));
        font_ = PrintFont();
    }
    ~QtPrinter() override {
        // Ends painting while file_ still exists; being declared later, file_ would otherwise be
        // destroyed ahead of painter_.
        if (painter_.isActive()) painter_.end();
    }

    double currentX() const override { return x_; }
    double currentY() const override { return y_; }
    void setCurrentX(double twips) override { x_ = twips; }
    void setCurrentY(double twips) override { y_ = twips; }
    double scaleWidth() const override { return toTwips(printableRect().width()); }
    double scaleHeight() const override { return toTwips(printableRect().height()); }
    // The height is that of a line in the current font, whatever the text.
    double textHeight(const QString&) const override { return toTwips(metrics().height()); }
    double textWidth(const QString& text) const override {
        return toTwips(metrics().horizontalAdvance(text));
    }
    void setBold(bool on) override { font_.setBold(on); }
    void setUnderline(bool on) override { font_.setUnderline(on); }
    void setForeColor(int bgr) override { colour_ = Colour(bgr); }

    void print(const QString& text) override {
        if (!begin()) return;
        // The page break below is skipped when y_ is 0, so a line already at the top leaves no
        // blank page behind. The half twip there absorbs rounding in the unit conversions.
        const double lineHeight = textHeight(text);
        // A line that would run past the bottom goes on a new page, so no text is lost.
        if (y_ > 0 && y_ + lineHeight > scaleHeight() + 0.5) startPage();
        painter_.setFont(font_);
        painter_.setPen(colour_);
        const QFontMetricsF fm = metrics();
        // Tabs inside a line go to the next zone of 14 average characters.
        const double zone = fm.averageCharWidth() * 14;
        double x = toDevice(x_);
        // drawText places text by its baseline, so the ascent is added to make y_ the top of the
        // line.
        const double baseline = toDevice(y_) + fm.ascent();
        const QStringList parts = text.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // A tab always moves on, even from the edge of a zone: with zones of 100, both 130 and
            // 100 go to 200. Zones count from the left edge of the page, not from where the line
            // began.
            if (i > 0 && zone > 0) x = (std::floor(x / zone) + 1) * zone;
            if (!parts[i].isEmpty()) painter_.drawText(QPointF(x, baseline), parts[i]);
            x += fm.horizontalAdvance(parts[i]);
        }
        x_ = 0;
        y_ += lineHeight;
    }

    void newPage() override {
        if (!begin()) return;
        startPage();
    }

    bool endDoc() override {
        // The painter must end before the check, as ending it finishes the PDF. painter_.end()
        // stands first in the condition so that it runs even after a failure. If nothing was
        // printed, no file is made and the result is true.
        bool ok = !failed_;
        if (painter_.isActive()) ok = painter_.end() && ok;
        if (file_) {
            if (!ok)
                file_->fail(QStringLiteral("writing %1 failed").arg(destination_));
            else if (!PdfIsWhole(file_->temporaryPath()))
                file_->fail(
                    QStringLiteral("writing %1 failed: the file came out incomplete").arg(destination_));
            ok = file_->commit();
            // Unlike the other job state, this text outlives the job so JobFailure can read it;
            // the next begin() clears it.
            if (!ok) failure_ = file_->failure(QStringLiteral("PDF"));
            file_.reset();
        }
        // The next print starts a new job.
        started_ = false;
        failed_ = false;
        page_ = 1;
        x_ = y_ = 0;
        return ok;
    }

    void abortDoc() override {
        if (painter_.isActive()) {
            // Abort comes before end, because ending the painter would finish the job normally.
            printer_.abort();
            painter_.end();
        }
        // The job's temporary file goes; an old file at the destination stays as it was.
        file_.reset();
        started_ = false;
        failed_ = false;
        page_ = 1;
        x_ = y_ = 0;
    }

    int page() const override { return page_; }

    void paintPicture(const QImage& picture, double x, double y, double width, double height) override {
        if (!begin()) return;
        painter_.drawImage(QRectF(toDevice(x), toDevice(y), toDevice(width), toDevice(height)), picture);
    }

    void fillPolygon(const QList<QPointF>& points, int bgr) override {
        if (!begin()) return;
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(Colour(bgr));
        painter_.drawPolygon(toDevice(points));
        painter_.setBrush(Qt::NoBrush);
    }

    void drawPolyline(const QList<QPointF>& points, int bgr, double widthTwips) override {
        if (!begin()) return;
        painter_.setPen(QPen(Colour(bgr), toDevice(widthTwips), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.drawPolyline(toDevice(points));
    }

    QString destination() const override { return destination_; }
    QString failure() const override { return failure_; }

  private:
    // Red is in the lowest byte: 0x0000ff is red and 0xff0000 is blue.
    static QColor Colour(int bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }
    QPolygonF toDevice(const QList<QPointF>& points) const {
        QPolygonF out;
        out.reserve(points.size());
        for (const QPointF& p : points)
            out << QPointF(toDevice(p.x()), toDevice(p.y()));
        return out;
    }
    // Starts the job on the first drawing call and returns at once on later ones. On false the
    // caller draws nothing, and endDoc reports the failure.
    bool begin() {
        if (painter_.isActive()) return true;
        if (started_) return false; // a job that could not start stays failed until endDoc
        started_ = true;
        failure_.clear();
        if (pdf_) {
            file_ = std::make_unique<output::OutputFile>(destination_, databasePath_);
            if (!file_->open()) {
                failure_ = file_->failure(QStringLiteral("PDF"));
                file_.reset();
                failed_ = true;
                return false;
            }
            // The name must be set before painter_.begin, which opens the output.
            printer_.setOutputFileName(file_->temporaryPath());
        }
        // Here file_ is kept, unlike after a failed open, so that endDoc can record the failure on
        // it.
        if (!painter_.begin(&printer_)) {
            failed_ = true;
            return false;
        }
        return true;
    }
    void startPage() {
        printer_.newPage();
        ++page_;
        x_ = y_ = 0;
    }
    QRectF printableRect() const { return printer_.pageLayout().paintRectPixels(printer_.resolution()); }
    QFontMetricsF metrics() const { return QFontMetricsF(font_, &printer_); }
    // The two conversions are each other's inverse: at 600 dots per inch, 720 twips are 300 device
    // units.
    double toTwips(double device) const { return device * TwipsPerInch / printer_.resolution(); }
    double toDevice(double twips) const { return twips * printer_.resolution() / TwipsPerInch; }

    // QPrinter is not const-correct for metrics; the printer itself is never changed by them.
    mutable QPrinter printer_;
    QPainter painter_;
    QFont font_;
    QColor colour_ = Qt::black;
    double x_ = 0;
    double y_ = 0;
    int page_ = 1;
    bool started_ = false;
    bool failed_ = false;
    QString destination_;
    bool pdf_ = false;
    QString databasePath_;
    std::unique_ptr<output::OutputFile> file_; // the job's file until it is ended
    QString failure_;
};

} // namespace

// failure_ is set for PDF jobs alone, so a job on a system printer gets the general sentence.
QString JobFailure(const Printer& printer) {
    const auto* pdf = dynamic_cast<const PdfPrinter*>(&printer);
    if (pdf && !pdf->failure().isEmpty()) return pdf->failure();
    return QStringLiteral("The printout could not be sent to ") + printer.destination() + QStringLiteral(".");
}

// The name carries the time to the second. If it is taken, -2, -3 and so on are tried until one is
// free.
QString FallbackPdfPath(const QString& prefix) {
    QString folder = settings::PdfFolder();
    if (folder.isEmpty()) folder = QDir::homePath();
    QDir().mkpath(folder);
    const QString stem =
        folder + QLatin1Char('/') + prefix + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = stem + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.pdf").arg(n);
    return path;
}

std::unique_ptr<Printer> CreateDefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a default printer the output still goes somewhere, to a new PDF.
    if (info.isNull()) return CreatePdfPrinter(FallbackPdfPath(QStringLiteral("Glymora-")));
    return std::make_unique<QtPrinter>(info, QString(), QString());
}

// The path must not be empty, because the constructor takes an empty one to mean a system printer,
// and the QPrinterInfo given here names none.
std::unique_ptr<PdfPrinter> CreatePdfPrinter(const QString& path, const QString& databasePath) {
    return std::make_unique<QtPrinter>(QPrinterInfo(), path, databasePath);
}
