// The window the charts share: a chart view over the readings and the Print..., Save... and Close
// buttons, with printing, PDF and PNG output of whatever chart a subclass builds.
#pragma once

#include <QDialog>
#include <QString>

class QChart;
class QChartView;
class QPagedPaintDevice;
class QHBoxLayout;
class QPainter;
class QPushButton;

class ChartDialog : public QDialog {
    Q_OBJECT
  public:
    // Writes the chart to path: a PDF when it ends in ".pdf", otherwise an image in the format its
    // suffix names (PNG when it has none). False when the file could not be written (or is the
    // diary, or not a regular file); failure then says why, and an old file at path stays.
    bool saveTo(const QString& path, QString* failure = nullptr);
    // The default printer through the print dialog; with no printer, a PDF in the PDF folder, and
    // the user is told where. False when the chart went nowhere (failed or cancelled).
    bool printChart();

    QChart* chart() const { return chart_; }

    QChartView* chartView = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

  protected:
    // Takes over the chart; the diary at databasePath is never written over by a save.
    ChartDialog(QChart* chart, const QString& windowTitle, const QString& databasePath, QWidget* parent);
    // The row of Print..., Save... and Close; a chart's own buttons go at its left.
    QHBoxLayout* buttonRow() const { return buttons_; }

  private slots:
    void cmdPrint_Click();
    void cmdSave_Click();

  private:
    // The chart fitted to the page as the device is laid out (the print dialog may turn it).
    bool paintOnPages(QPagedPaintDevice& device);
    void paintChart(QPainter& painter, const QRectF& target);
    QChart* chart_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QString databasePath_;
};

// English day and month names on the axes, whatever the system's language.
void UseEnglishLabels(QChart* chart);
