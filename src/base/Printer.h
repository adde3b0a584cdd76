// The printer as reports use it: positions and sizes in twips within the printable area.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class QImage; // the window picture; only the widget side makes one

class Printer {
  public:
    virtual ~Printer() = default;
    virtual double currentX() const = 0;
    virtual double currentY() const = 0;
    virtual void setCurrentX(double twips) = 0;
    virtual void setCurrentY(double twips) = 0;
    virtual double scaleWidth() const = 0;  // printable width
    virtual double scaleHeight() const = 0; // printable height
    virtual double textHeight(const QString& text) const = 0;
    virtual double textWidth(const QString& text) const = 0;
    virtual void setBold(bool on) = 0;
    virtual void setUnderline(bool on) = 0;
    // Colour with red in the lowest byte: 255 red, 65280 green, 16711680 blue.
    virtual void setForeColor(int bgr) = 0;
    // Prints at the current position, then moves to x 0 and one line down.
    virtual void print(const QString& text) = 0;
    virtual void newPage() = 0;
    // Sends the job; the next print starts a new one. Returns false when the job failed.
    virtual bool endDoc() = 0;
    // Gives the job up: nothing of it is sent and no file of it is left.
    virtual void abortDoc() = 0;
    virtual int page() const = 0;
    // A picture scaled into the given rectangle (twips).
    virtual void paintPicture(const QImage& picture, double x, double y, double width, double height) = 0;
    // Shapes for a page's charts, points in twips, colour as setForeColor's. A printer that keeps
    // only text leaves them out.
    virtual void fillPolygon(const QList<QPointF>& /*points*/, int /*bgr*/) {}
    virtual void drawPolyline(const QList<QPointF>& /*points*/, int /*bgr*/, double /*widthTwips*/) {}
    // Where the job went, for telling the user (a printer name or a PDF path).
    virtual QString destination() const = 0;
};
