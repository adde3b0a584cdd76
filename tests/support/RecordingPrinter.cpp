/*
 * Keeps printed text, page breaks and shapes in memory instead of sending them to a device. The
 * first text, page break or picture opens a job and marks where its texts start; endDoc and
 * abortDoc close it and put the page and position back to the start. The texts of successive jobs
 * pile up in one list, so the marked start is what tells jobs apart.
 */
#include "support/RecordingPrinter.h"

RecordingPrinter::RecordingPrinter(double printableHeight, double lineHeight, double printableWidth,
                                   double charWidth)
    : height_(printableHeight), lineHeight_(lineHeight), width_(printableWidth), charWidth_(charWidth) {}

RecordingPrinter::~RecordingPrinter() {
    // Runs before the members are destroyed, so the callback can still copy the record.
    if (onRelease) onRelease(*this);
}

void RecordingPrinter::print(const QString& text) {
    if (!jobStarted) {
        jobStarted = true;
        jobStart_ = printed.size();
    }
    printed.push_back({text, x_, y_, page_, bold_, underline_, colour_});
    x_ = 0;
    y_ += lineHeight_;
}

void RecordingPrinter::newPage() {
    if (!jobStarted) {
        jobStarted = true;
        jobStart_ = printed.size();
    }
    ++newPages;
    ++page_;
    x_ = y_ = 0;
}

bool RecordingPrinter::endDoc() {
    if (jobStarted) ++jobs;
    // With no new job begun, jobStart_ is unchanged and still points at the previous one.
    lastJobStart_ = jobStart_;
    jobStarted = false;
    page_ = 1;
    x_ = y_ = 0;
    return !failJobs;
}

void RecordingPrinter::abortDoc() {
    ++aborted;
    lastJobStart_ = jobStart_;
    jobStarted = false;
    page_ = 1;
    x_ = y_ = 0;
}

void RecordingPrinter::paintPicture(const QImage&, double, double, double, double) {
    if (onPicture) onPicture();
    if (!jobStarted) {
        jobStarted = true;
        jobStart_ = printed.size();
    }
    ++pictures;
}

void RecordingPrinter::fillPolygon(const QList<QPointF>& points, int bgr) {
    shapes.push_back({points, bgr, true, page_});
}

void RecordingPrinter::drawPolyline(const QList<QPointF>& points, int bgr, double) {
    shapes.push_back({points, bgr, false, page_});
}

QStringList RecordingPrinter::textsOnPage(int page) const {
    QStringList out;
    // Page numbers restart at 1 in a new job: if the first job printed three texts, the second is
    // searched from index 3.
    const size_t start = jobStarted ? jobStart_ : lastJobStart_;
    for (size_t i = start; i < printed.size(); ++i)
        if (printed[i].page == page) out << printed[i].text;
    return out;
}

QStringList RecordingPrinter::texts() const {
    QStringList out;
    for (const auto& p : printed)
        out << p.text;
    return out;
}

double RecordingPrinter::xOf(const QString& text) const {
    for (auto p = printed.rbegin(); p != printed.rend(); ++p)
        if (p->text == text) return p->x;
    return -1;
}
