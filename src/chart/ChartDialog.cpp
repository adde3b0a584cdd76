/*
 * Shows a chart in a window and prints it or saves it as a picture or PDF. Screen, paper and file
 * share one drawing: paintChart renders the chart's part of the scene into a given rectangle, and
 * paintOnPages wraps that for printers and PDF. saveTo draws into memory first and writes the file
 * only when the drawing has succeeded. Without a printer, printChart turns to saveTo as well.
 */
#include "chart/ChartDialog.h"
#include "ui/widgets/QtPrinter.h"

#include "base/Clock.h"
#include "base/Guard.h"
#include "base/OutputFile.h"
#include "base/Prompt.h"
#include "base/Settings.h"
#include "ui/widgets/NamedButton.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pixels per logical pixel of a saved image, so the picture stays sharp when printed or zoomed.
constexpr qreal ImageScale = 2.0;

} // namespace

// Date axes take their names from the chart's locale even when numbers are not localised, so both
// settings are needed for labels that do not vary with the system.
void UseEnglishLabels(QChart* chart) {
    chart->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    chart->setLocalizeNumbers(false);
}

// The chart view takes over the chart, which then lives as long as this window; the caller must
// not delete it. The database path is kept only to be handed to the output checks in saveTo.
ChartDialog::ChartDialog(QChart* chart, const QString& windowTitle, const QString& databasePath,
                         QWidget* parent)
    : QDialog(parent), chart_(chart), databasePath_(databasePath) {
    setWindowTitle(windowTitle);
    chart_->setBackgroundRoundness(0);
    chartView = new QChartView(chart_, this);
    chartView->setObjectName(QStringLiteral("chartView"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumSize(480, 320);

    cmdPrint = new QPushButton(QStringLiteral("Print..."), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdSave = new QPushButton(QStringLiteral("Save..."), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdClose = NamedButton(this, QStringLiteral("cmdClose"), QStringLiteral("Close"), true);

    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    buttons_->addWidget(cmdPrint);
    buttons_->addWidget(cmdSave);
    buttons_->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chartView, 1);
    layout->addLayout(buttons_);

    connect(cmdPrint, &QPushButton::clicked, this, &ChartDialog::cmdPrint_Click);
    connect(cmdSave, &QPushButton::clicked, this, &ChartDialog::cmdSave_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(960, 640);
}

void ChartDialog::paintChart(QPainter& painter, const QRectF& target) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Only the chart's own rectangle is drawn, not the whole scene. Its proportions are kept, so a
    // page of another shape has blank space left over.
    chartView->scene()->render(&painter, target, chart_->geometry(), Qt::KeepAspectRatio);
}

bool ChartDialog::paintOnPages(QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    paintChart(painter, QRectF(0, 0, device.width(), device.height()));
    // Ended by hand and not by the destructor, because the result tells whether the device
    // finished the page.
    return painter.end();
}

// Returns false on any failure and puts a message for the user into failure, which may be null.
// The steps run in order: refusal, layout, drawing, writing.
bool ChartDialog::saveTo(const QString& path, QString* failure) {
    // Refused before any drawing.
    const QString refused = output::Refusal(path, databasePath_);
    if (!refused.isEmpty()) {
        if (failure) *failure = QStringLiteral("The chart was not written: %1.").arg(refused);
        return false;
    }
    // A window not yet shown has not laid its chart out; the picture must match what is shown.
    if (!chartView->isVisible()) {
        // The layout must run first, as it gives the view the size that the chart then takes over.
        layout()->activate();
        chart_->resize(chartView->size());
    }
    // Drawn in memory, so that every byte of the file goes through one checked write.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    bool drawn = false;
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // Lives only in this block, so the PDF is complete before the bytes are looked at.
        QPdfWriter pdf(&bytes);
        pdf.setTitle(chart_->title());
        pdf.setCreator(QStringLiteral("Glymora"));
        pdf.setPageOrientation(QPageLayout::Landscape);
        drawn = paintOnPages(pdf);
    } else {
        const QSizeF size = chart_->geometry().size();
        // A chart of 900 by 600 gives an image of 1800 by 1200. An empty size or too little memory
        // gives a null image, which leaves drawn false.
        QImage image((size * ImageScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (!image.isNull()) {
            // Lets the painter go on working in logical pixels, so the target below is the
            // unscaled size and still fills the image.
            image.setDevicePixelRatio(ImageScale);
            image.fill(Qt::white);
            {
                // The inner block ends the painter before the image is saved.
                QPainter painter(&image);
                paintChart(painter, QRectF(QPointF(0, 0), size));
            }
            // The ending of the path picks the image format, with PNG when there is none. An
            // ending that Qt cannot write makes save fail, and that is reported below.
            const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
            drawn = image.save(&bytes, suffix.isEmpty() ? "PNG" : suffix.constData());
        }
    }
    if (!drawn || bytes.data().isEmpty()) {
        if (failure)
            *failure = QStringLiteral("The chart was not written: it could not be drawn as ") + path + '.';
        return false;
    }
    QString why;
    const bool ok = output::WriteFile(path, databasePath_, bytes.data(), QStringLiteral("chart"), &why);
    if (!ok && failure) *failure = why;
    return ok;
}

// False means that nothing was printed, either after a failure the user has been told of or
// because the print dialog was cancelled. A PDF saved for want of a printer counts as success.
bool ChartDialog::printChart() {
    if (QPrinterInfo::defaultPrinter().isNull()) {
        const QString path = FallbackPdfPath(QStringLiteral("Glymora-chart-"));
        QString failure;
        if (!saveTo(path, &failure)) {
            MsgBox(failure, AppTitle, MsgIcon::Critical);
            return false;
        }
        MsgBox(QStringLiteral("There is no printer, so the printout was saved as ") + path, AppTitle,
               MsgIcon::Information);
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Glymora"));
    // Set before the dialog opens, so that it starts from landscape and the user can still change
    // it.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (!paintOnPages(printer)) {
        MsgBox(QStringLiteral("The printout could not be sent to ") + printer.printerName() +
                   QStringLiteral("."),
               AppTitle, MsgIcon::Critical);
        return false;
    }
    return true;
}

void ChartDialog::cmdPrint_Click() {
    // The result is not needed here, since printChart shows its own messages.
    RunGuarded([&] { printChart(); });
}

void ChartDialog::cmdSave_Click() {
    RunGuarded([&] {
        const QString png = QStringLiteral("PNG image (*.png)");
        const QString pdf = QStringLiteral("PDF document (*.pdf)");
        QString chosen = png;
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Chart"), QDir::homePath(),
                                                    png + QStringLiteral(";;") + pdf, &chosen);
        // An empty path means that the dialog was cancelled.
        if (path.isEmpty()) return;
        // An ending typed by the user wins over the chosen filter; the filter only supplies a
        // missing one. It has to be added before saveTo, which picks the format by it.
        if (QFileInfo(path).suffix().isEmpty())
            path += chosen == pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
        QString failure;
        if (!saveTo(path, &failure)) MsgBox(failure, AppTitle, MsgIcon::Critical);
    });
}
