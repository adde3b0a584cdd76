// A printer that records every line and page break, for layout tests and for the commands
// that print.
#pragma once

#include "base/Printer.h"

#include <QStringList>
#include <functional>
#include <vector>

struct PrintedText {
    QString text;
    double x = 0;
    double y = 0;
    int page = 1;
    bool bold = false;
    bool underline = false;
    int colour = 0;
};

struct PrintedShape {
    QList<QPointF> points;
    int colour = 0;
    bool filled = false;
    int page = 1;
};

class RecordingPrinter : public Printer {
  public:
    // A page of printableHeight twips with lines of lineHeight; every character is charWidth wide.
    explicit RecordingPrinter(double printableHeight = 15000, double lineHeight = 240,
                              double printableWidth = 11000, double charWidth = 100);
    // A command owns its printer: the record is handed over when the command lets it go.
    ~RecordingPrinter() override;

    double currentX() const override { return x_; }
    double currentY() const override { return y_; }
    void setCurrentX(double twips) override { x_ = twips; }
    void setCurrentY(double twips) override { y_ = twips; }
    double scaleWidth() const override { return width_; }
    double scaleHeight() const override { return height_; }
    double textHeight(const QString&) const override { return lineHeight_; }
    double textWidth(const QString& text) const override { return charWidth_ * double(text.size()); }
    void setBold(bool on) override { bold_ = on; }
    void setUnderline(bool on) override { underline_ = on; }
    void setForeColor(int bgr) override { colour_ = bgr; }
    void print(const QString& text) override;
    void newPage() override;
    bool endDoc() override;
    void abortDoc() override;
    int page() const override { return page_; }
    void paintPicture(const QImage& picture, double x, double y, double width, double height) override;
    void fillPolygon(const QList<QPointF>& points, int bgr) override;
    void drawPolyline(const QList<QPointF>& points, int bgr, double widthTwips) override;
    QString destination() const override { return where; }

    // What was printed, in order, across all jobs.
    std::vector<PrintedText> printed;
    int newPages = 0;
    int jobs = 0;
    int aborted = 0;
    int pictures = 0;
    std::vector<PrintedShape> shapes;
    bool jobStarted = false; // something printed since the last endDoc

    QString where = QStringLiteral("recording");            // the destination it reports
    bool failJobs = false;                                  // endDoc reports a failed job
    std::function<void()> onPicture;                        // called as a picture is painted
    std::function<void(const RecordingPrinter&)> onRelease; // called as the printer is destroyed

    // The texts printed on the given page of the last job (1-based).
    QStringList textsOnPage(int page) const;
    // Every text printed, in order.
    QStringList texts() const;
    // Where the text was last printed across the page; -1 when it was not printed.
    double xOf(const QString& text) const;

  private:
    double height_, lineHeight_, width_, charWidth_;
    double x_ = 0, y_ = 0;
    bool bold_ = false, underline_ = false;
    int colour_ = 0;
    int page_ = 1;
    size_t jobStart_ = 0; // index in printed of the current job's first text
    size_t lastJobStart_ = 0;
};
