/*
 * Lays a finished GlucoseProfile out on a single printer page, from top to bottom.
 * PrintGlucoseProfile reads the profile, words its range, fetches the doses for the days shown and
 * ends the job; DrawGlucoseProfilePage calls the section functions in turn. A section takes a y
 * position in twips, draws from there and returns the y below itself, so one that grows pushes
 * down those after it. Drawing goes through Page, and the charts turn times and glucose levels
 * into positions through Plot. Later shapes cover earlier ones, so shades come first, then grid
 * lines, then curves and marks.
 */
#include "diary/GlucoseProfilePage.h"

#include "base/Clock.h"
#include "base/Values.h"

#include <algorithm>
#include <cmath>

namespace diary {

namespace {

// Red goes into the lowest byte and blue into the third, the order Windows uses for its colour
// values: Rgb(220, 40, 40) is 0x2828DC.
constexpr int Rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// The consensus colours of the five bands, lowest first.
constexpr int BandColour[BandCount] = {Rgb(139, 0, 0), Rgb(220, 40, 40), Rgb(40, 160, 70), Rgb(245, 180, 0),
                                       Rgb(240, 110, 20)};
constexpr int Black = 0;
constexpr int Grey = Rgb(110, 110, 110);
constexpr int Rule = Rgb(170, 170, 170);
constexpr int WarningRed = Rgb(200, 0, 0);
constexpr int TargetShade = Rgb(220, 240, 220);
constexpr int OuterBand = Rgb(190, 210, 240);
constexpr int InnerBand = Rgb(110, 150, 215);
constexpr int Median = Rgb(10, 40, 110);
constexpr int MealMarkColour = Rgb(150, 90, 20);
// The glucose chart's insulin colours.
constexpr int RapidDoseColour = Rgb(0x30, 0x40, 0xb0);
constexpr int LongActingDoseColour = Rgb(0x70, 0x30, 0x90);
constexpr int MixedDoseColour = Rgb(0x20, 0x80, 0x90);

// There is no default case, so a compiler with switch warnings on points out a DoseGroup added
// later; a value outside the cases still gets the rapid colour.
int DoseColour(int kind) {
    switch (GroupOf(kind)) {
    case DoseGroup::LongActing:
        return LongActingDoseColour;
    case DoseGroup::Mixed:
        return MixedDoseColour;
    case DoseGroup::Rapid:
        break;
    }
    return RapidDoseColour;
}

// Both charts run from 0 to 22.2 mmol/L (400 mg/dL): the consensus page's scale.
constexpr double ChartTop = 22.2;
// A longer gap between readings breaks a day's curve.
constexpr qint64 CurveGapMs = 30 * 60 * 1000;

const QString One = QStringLiteral("#0.0");

// Takes a percentage, not a fraction: 36 gives "36.0%". A missing value gives "n/a", which keeps
// "not known" apart from a true 0.0%.
QString Percent(const std::optional<double>& value) {
    return value ? values::Format(*value, One) + QLatin1Char('%') : QStringLiteral("n/a");
}

QString GroupName(TargetGroup group) {
    switch (group) {
    case TargetGroup::OlderOrHighRisk:
        return QStringLiteral("older or high-risk people");
    case TargetGroup::PregnancyType1:
        return QStringLiteral("pregnancy with type 1 diabetes");
    case TargetGroup::Type1And2:
        break;
    }
    return QStringLiteral("type 1 and type 2 diabetes");
}

// Pen, text and shapes at page positions (twips).
class Page {
  public:
    // The line height is measured once, here, so the font in effect at this moment sets the
    // spacing of the whole page.
    explicit Page(Printer& printer) : p_(printer), line_(printer.textHeight(QStringLiteral("I"))) {}

    double line() const { return line_; }
    double width() const { return p_.scaleWidth(); }
    double height() const { return p_.scaleHeight(); }
    // Measures in the font in effect. As text() turns bold off again, that is the regular weight,
    // and a bold text can be wider than the figure returned.
    double textWidth(const QString& text) const { return p_.textWidth(text); }

    // Puts the printer back to regular black afterwards; the measuring in textWidth and the
    // default colour of the other calls count on that.
    void text(double x, double y, const QString& text, int colour = Black, bool bold = false) {
        p_.setCurrentX(x);
        p_.setCurrentY(y);
        p_.setBold(bold);
        p_.setForeColor(colour);
        p_.print(text);
        p_.setBold(false);
        p_.setForeColor(Black);
    }
    void rightText(double right, double y, const QString& t, int colour = Black) {
        text(right - textWidth(t), y, t, colour);
    }
    void centredText(double centre, double y, const QString& t, int colour = Black) {
        text(centre - textWidth(t) / 2, y, t, colour);
    }
    // A band with a share of 0 has no height and must leave no mark, so empty shapes are dropped
    // here and callers need not test for them.
    void rect(double x, double y, double w, double h, int colour) {
        if (w <= 0 || h <= 0) return;
        p_.fillPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, colour);
    }
    void line(double x1, double y1, double x2, double y2, int colour, double width = 10) {
        p_.drawPolyline({{x1, y1}, {x2, y2}}, colour, width);
    }
    // One point makes no line. DailyPanels leans on this: it passes a single reading here too,
    // after marking it with a Dot.
    void polyline(const QList<QPointF>& points, int colour, double width) {
        if (points.size() > 1) p_.drawPolyline(points, colour, width);
    }
    void polygon(const QList<QPointF>& points, int colour) {
        if (points.size() > 2) p_.fillPolygon(points, colour);
    }

  private:
    // Borrowed, not owned: the printer has to outlive the Page.
    Printer& p_;
    double line_;
};

// A chart's plot area: minutes of the day across, mmol/L up.
struct Plot {
    // The left and top edges, then the size, in twips; y grows down the page, so the foot of the
    // plot is y + h.
    double x, y, w, h;
    // Minute 720, noon, lands at x + w / 2; minute 1440 is the right edge.
    double xOfMinute(double minute) const { return x + w * minute / (24 * 60); }
    // Turned over, because higher levels belong nearer the top: 11.1 is halfway up. Clamping holds
    // a reading of 25 on the top edge, where it would otherwise be drawn over the text above the
    // plot.
    double yOf(double mmol) const { return y + h - h * std::clamp(mmol, 0.0, ChartTop) / ChartTop; }
};

// Seconds count as a fraction: 13:45:30 gives 825.5.
double MinuteOfDay(const QDateTime& when) {
    const QTime t = when.time();
    return t.hour() * 60 + t.minute() + t.second() / 60.0;
}

// Draws a square with sides of 2 * r around c, in the colour of the median curve.
void Dot(Page& page, const QPointF& c, double r) {
    page.polygon(
        {{c.x() - r, c.y() - r}, {c.x() + r, c.y() - r}, {c.x() + r, c.y() + r}, {c.x() - r, c.y() + r}},
        Median);
}

// The upper limit has the smaller y, so the rectangle starts there and its height is low minus
// high. Call it before the axis and the curves, or it covers them.
void DrawTargetShade(Page& page, const Plot& plot, const GlucoseRange& range) {
    page.rect(plot.x, plot.yOf(range.high), plot.w, plot.yOf(range.low) - plot.yOf(range.high), TargetShade);
}

// Name and title share the first line, range and figures the second; warnings add lines below only
// when there are some. The y returned therefore varies and has to be used by the sections that
// follow.
double Header(Page& page, const GlucoseProfile& p, const GlucoseOptions& options, const QString& rangeText) {
    const double lh = page.line();
    page.text(0, 0, QStringLiteral("Glucose Profile"), Black, true);
    if (!options.name.isEmpty()) page.rightText(page.width(), 0, options.name);
    const QString data = p.dataPercent
                             ? values::Format(*p.dataPercent, One) + QStringLiteral("% of time with data")
                             : QStringLiteral("no readings");
    page.text(0, lh, rangeText + QStringLiteral("     ") + DaysText(p.days) + QStringLiteral("     ") + data);
    double y = 2 * lh;
    if (!p.warning.isEmpty()) {
        page.text(0, y, p.warning, WarningRed, true);
        y += lh;
    }
    // The reason in the summary's words; its two halves on lines of their own when it is too wide.
    if (const QString why = GmiAbsence(p.figures); !why.isEmpty()) {
        // The first half keeps its semicolon (half + 1) and the second starts after the blank
        // (half + 2). A reason without "; " stays whole, even when it is too wide.
        const qsizetype half = why.indexOf(QStringLiteral("; "));
        const QStringList parts = page.textWidth(why) <= page.width() || half < 0
                                      ? QStringList{why}
                                      : QStringList{why.left(half + 1), why.mid(half + 2)};
        for (const QString& part : parts) {
            page.text(0, y, part, WarningRed);
            y += lh;
        }
    }
    y += lh * 0.3;
    page.line(0, y, page.width(), y, Rule);
    return y + lh * 0.4;
}

// Left column: the statistics, then each target of the group beside what the range holds.
double Statistics(Page& page, const GlucoseProfile& p, const GlucoseOptions& options, double y) {
    const double lh = page.line();
    // Where the value column starts, in twips. The target rows below place their two columns
    // relative to it, so moving it moves them as well.
    const double valueX = 2700;
    const GlucoseFigures& f = p.figures;
    page.text(0, y, QStringLiteral("Statistics"), Black, true);
    y += lh;
    // Prints one row and steps y on, so the order of the calls is the order on the page. The note
    // follows its value two blanks on, in red.
    const auto row = [&](const QString& label, const QString& value, const QString& note = {}) {
        page.text(0, y, label);
        page.text(valueX, y, value);
        if (!note.isEmpty())
            page.text(valueX + page.textWidth(value + QStringLiteral("  ")), y, note, WarningRed);
        y += lh;
    };
    // The two units are printed together or not at all: one missing figure makes the whole entry
    // "n/a".
    const auto withMol = [](const std::optional<double>& percent, const std::optional<double>& mol) {
        if (!percent || !mol) return QStringLiteral("n/a");
        return values::Format(*percent, One) + QStringLiteral("% (") +
               values::Format(*mol, QStringLiteral("#0")) + QStringLiteral(" mmol/mol)");
    };
    row(QStringLiteral("Readings"), QString::number(f.readings));
    row(QStringLiteral("Mean glucose"), GlucoseText(f.mean, options.units));
    row(QStringLiteral("GMI"), withMol(p.gmiPercent, p.gmiMmolMol));
    row(QStringLiteral("Coefficient of variation"), Percent(f.cv),
        p.unstable ? QStringLiteral("above 36%: unstable") : QString());
    row(QStringLiteral("Standard deviation"), GlucoseText(f.sd, options.units));
    row(QStringLiteral("Estimated A1c"), withMol(f.a1cPercent, f.a1cMmolMol));

    y += lh * 0.5;
    page.text(0, y, QStringLiteral("Targets for ") + GroupName(options.targets), Black, true);
    y += lh;
    for (const BandTarget& t : TargetsOf(options.targets)) {
        // A target covers the bands from t.from to t.to. The label names the normal range, a
        // single band, or everything below or above the range; the third test works because a run
        // of bands that ends at Low lies wholly under the range.
        QString label;
        if (t.from == InRange)
            label = QStringLiteral("In range ") + BandLabel(InRange, p.range, options.units);
        else if (t.from == t.to)
            label = BandLabel(t.from, p.range, options.units);
        else if (t.to == Low)
            label = QStringLiteral("Below ") + RangeEdgeText(p.range, false, options.units);
        else
            label = QStringLiteral("Above ") + RangeEdgeText(p.range, true, options.units);
        // Stays empty until one of the bands has a share, so a profile without readings shows
        // "n/a", not 0.0%. Shares of 4 and 1 for the two low bands add up to 5.
        std::optional<double> share;
        for (int b = t.from; b <= t.to; ++b)
            if (const auto& s = p.groupShare[size_t(b)]) share = share.value_or(0) + *s;
        // The comparison is strict in both directions: with a target of more than 70%, a share of
        // exactly 70 is not met.
        const bool met = share && (t.over ? *share > t.percent : *share < t.percent);
        page.text(0, y, label);
        page.text(valueX - 900, y, TargetText(t));
        // Red needs a known share that misses its target; "n/a" stays black.
        page.text(valueX + 400, y, Percent(share), share && !met ? WarningRed : Black);
        y += lh;
    }
    return y;
}

// Right column: the stacked bar, highest band on top, with each band's share and time per day.
double TimeInRanges(Page& page, const GlucoseProfile& p, const GlucoseOptions& options, double x, double y) {
    const double lh = page.line();
    page.text(x, y, QStringLiteral("Time in ranges"), Black, true);
    y += lh * 1.3;
    const double barW = 550;
    const double barH = lh * 10;
    // The bands are scaled by this sum, not by 100, so they fill the bar exactly even when
    // rounding or a missing share leaves the sum off 100. With a sum of 98, a share of 49 takes
    // half the bar.
    double shareTotal = 0;
    for (const auto& s : p.groupShare)
        shareTotal += s.value_or(0);
    double top = y;
    // Counts down because the bar is drawn from the top, where the highest band belongs. The band
    // is also the index into BandColour and groupShare, so all three have to keep the same order,
    // lowest first.
    for (int b = VeryHigh; b >= VeryLow; --b) {
        const double h = shareTotal > 0 ? barH * p.groupShare[size_t(b)].value_or(0) / shareTotal : 0;
        page.rect(x, top, barW, h, BandColour[b]);
        top += h;
    }
    // With nothing to stack, a plain grey bar keeps the place.
    if (shareTotal == 0) page.rect(x, y, barW, barH, Rule);

    // The labels stand evenly beside the bar, so a thin band's label still has its line.
    const double labelX = x + barW + 250;
    // Ten lines shared by five bands give two lines to each, so a label, centred in its step,
    // starts half a line below the step's top.
    const double step = barH / double(BandCount);
    std::vector<BandTarget> targets = TargetsOf(options.targets);
    for (int b = VeryHigh; b >= VeryLow; --b) {
        const double rowY = y + step * (VeryHigh - b) + (step - lh) / 2;
        page.rect(labelX, rowY + lh * 0.2, lh * 0.6, lh * 0.6, BandColour[b]);
        page.text(labelX + lh, rowY, BandLabel(GlucoseBand(b), p.range, options.units));
        const auto& share = p.groupShare[size_t(b)];
        const QString value =
            share ? Percent(share) + QStringLiteral(" = ") + MinutesPerDay(*share) : QStringLiteral("n/a");
        page.text(labelX + lh + 1500, rowY, value, Black, b == InRange);
        // Only a target about this one band fits beside it; those that span several bands appear
        // in the Statistics column.
        for (const BandTarget& t : targets)
            if (t.from == b && t.to == b) page.text(labelX + lh + 3500, rowY, TargetText(t), Grey);
    }
    page.text(labelX, y + barH + lh * 0.2,
              options.units == GlucoseUnit::MgPerDl ? QStringLiteral("mg/dL") : QStringLiteral("mmol/L"),
              Grey);
    // The extra 1.4 lines leave room for the unit printed under the labels.
    return y + barH + lh * 1.4;
}

// Draws the two axes and a rule across the plot at each tick. The small daily panels pass labels =
// false, as there is no margin beside them for numbers.
void YAxis(Page& page, const Plot& plot, const GlucoseRange& range, const GlucoseOptions& options,
           bool labels) {
    const double lh = page.line();
    page.line(plot.x, plot.y, plot.x, plot.y + plot.h, Grey);
    page.line(plot.x, plot.y + plot.h, plot.x + plot.w, plot.y + plot.h, Grey);
    const bool mg = options.units == GlucoseUnit::MgPerDl;
    // Each level carries its mg/dL number along instead of having it converted, so the axis shows
    // round figures such as 250 where 13.9 times 18 would give 250.2.
    struct Tick {
        double mmol;
        int mgdl;
    };
    for (const Tick t : {Tick{range.low, range.lowMg}, Tick{range.high, range.highMg}, Tick{13.9, 250},
                         Tick{ChartTop, 400}}) {
        page.line(plot.x, plot.yOf(t.mmol), plot.x + plot.w, plot.yOf(t.mmol), Rule, 6);
        if (labels)
            page.rightText(plot.x - 80, plot.yOf(t.mmol) - lh / 2,
                           mg ? QString::number(t.mgdl) : values::Format(t.mmol, One));
    }
    // This rule has no number: on the 20-line chart, 3.0 and a lower limit of 3.9 are only about
    // 0.8 of a line apart, and their labels would overlap.
    page.line(plot.x, plot.yOf(3.0), plot.x + plot.w, plot.yOf(3.0), Rule, 6);
}

double Profile(Page& page, const GlucoseProfile& p, const GlucoseOptions& options, double y) {
    const double lh = page.line();
    page.text(0, y, QStringLiteral("24-hour profile"), Black, true);
    const QString note =
        p.fingerstick
            ? QStringLiteral("Too few readings in each quarter hour for percentile bands: the readings are "
                             "shown as points.")
            : QStringLiteral("Median, 25-75% and 5-95% of each quarter hour over %1 days").arg(p.days);
    // The heading is bold but measured in the regular weight; the four blanks at its end make up
    // for the difference and set the note apart.
    page.text(page.textWidth(QStringLiteral("24-hour profile    ")), y, note,
              p.fingerstick ? WarningRed : Grey);
    y += lh * 1.5;
    // 700 twips on the left hold the level labels, and the remaining 300 on the right leave room
    // for half of "24:00".
    const Plot plot{700, y, page.width() - 1000, lh * 20};
    DrawTargetShade(page, plot, p.range);
    YAxis(page, plot, p.range, options, true);

    // A slot is drawn at its middle: with slots of 15 minutes, slot 0 stands at minute 7.5 and
    // slot 1 at 22.5.
    const auto slotX = [&](size_t i) { return plot.xOfMinute((double(i) + 0.5) * ProfileSlotMinutes); };
    if (p.fingerstick) {
        // The milliseconds are read as UTC so that no time zone offset is applied; local time
        // would shift the points along the axis.
        for (const GlucosePoint& s : p.points)
            Dot(page,
                {plot.xOfMinute(MinuteOfDay(QDateTime::fromMSecsSinceEpoch(s.ms, Qt::UTC))),
                 plot.yOf(s.mmol)},
                28);
    } else {
        // Each run of quarters that hold readings is drawn as one band; an empty slot breaks it.
        const auto band = [&](size_t from, size_t to, size_t lowP, size_t highP, int colour) {
            // The outline runs along the upper percentile from left to right and back along the
            // lower one, which closes the shape without crossing itself.
            QList<QPointF> shape;
            for (size_t i = from; i < to; ++i)
                shape << QPointF(slotX(i), plot.yOf(p.quarters[i].p[highP]));
            // Tests before it decrements, so the unsigned index can reach 0 without wrapping
            // round.
            for (size_t i = to; i-- > from;)
                shape << QPointF(slotX(i), plot.yOf(p.quarters[i].p[lowP]));
            page.polygon(shape, colour);
        };
        // Each pass either skips one empty slot or handles a whole run and jumps to its end, so i
        // moves on every time.
        for (size_t i = 0; i < p.quarters.size();) {
            if (p.quarters[i].count == 0) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < p.quarters.size() && p.quarters[end].count > 0)
                ++end;
            // p holds the 5, 25, 50, 75 and 95% values in that order. The wide band goes first,
            // the narrow one over it and the median last, as each would hide the one before if the
            // order were turned round.
            band(i, end, 0, 4, OuterBand);
            band(i, end, 1, 3, InnerBand);
            QList<QPointF> median;
            for (size_t k = i; k < end; ++k)
                median << QPointF(slotX(k), plot.yOf(p.quarters[k].p[2]));
            page.polyline(median, Median, 35);
            i = end;
        }
    }
    // Includes 24, so the right edge is marked too; the hour is padded to two digits, as in
    // "03:00".
    for (int hour = 0; hour <= 24; hour += 3) {
        const double x = plot.xOfMinute(hour * 60);
        page.line(x, plot.y + plot.h, x, plot.y + plot.h + 60, Grey);
        page.centredText(x, plot.y + plot.h + 60, QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    }
    return plot.y + plot.h + lh * 1.6;
}

double DailyPanels(Page& page, const GlucoseProfile& p, const GlucoseOptions& options,
                   const std::vector<ChartDose>& doses, double y) {
    const double lh = page.line();
    page.text(0, y, QStringLiteral("Daily profiles"), Black, true);
    page.text(page.textWidth(QStringLiteral("Daily profiles    ")), y,
              QStringLiteral("the last %1 days; meals below, with the day's carbs; insulin above: rapid "
                             "blue, long-acting purple")
                  .arg(ProfileDays),
              Grey);
    y += lh * 1.3;
    const int perRow = 7;
    const double gap = 80;
    // Seven panels and the six gaps between them fill the width exactly.
    const double w = (page.width() - gap * (perRow - 1)) / perRow;
    const double plotH = lh * 6.5;
    const double panelH = plotH + lh * 1.4;
    for (size_t d = 0; d < p.lastDays.size(); ++d) {
        const ProfileDay& day = p.lastDays[d];
        // Panels fill a row before starting the next: index 9 is column 2 of row 1, both counted
        // from 0.
        const double x = double(d % perRow) * (w + gap);
        const double top = y + double(d / perRow) * panelH;
        double carbs = 0;
        for (const MealMark& m : day.meals)
            carbs += m.carbs;
        QString label = values::Format(QDateTime(day.date, QTime(0, 0)), QStringLiteral("ddd dd/mm"));
        if (!day.meals.empty())
            label +=
                QStringLiteral("  ") + values::Format(carbs, QStringLiteral("#0")) + QStringLiteral(" g");
        page.text(x, top, label);
        const Plot plot{x, top + lh * 1.1, w, plotH};
        DrawTargetShade(page, plot, p.range);
        YAxis(page, plot, p.range, options, false);
        // Marks 6, 12 and 18 o'clock; the panel's own edges stand for midnight.
        for (int hour = 6; hour < 24; hour += 6) {
            const double tx = plot.xOfMinute(hour * 60);
            page.line(tx, plot.y + plot.h - 50, tx, plot.y + plot.h, Grey);
        }
        // A reading with no neighbour within the gap stands alone as a dot.
        QList<QPointF> curve;
        // Draws the run gathered so far and empties it. One reading becomes a dot, two or more a
        // line, and an empty run draws nothing, so calling it once too often does no harm.
        const auto flush = [&] {
            if (curve.size() == 1) Dot(page, curve.front(), 25);
            page.polyline(curve, Median, 18);
            curve.clear();
        };
        for (size_t i = 0; i < day.readings.size(); ++i) {
            const GlucoseSample& s = day.readings[i];
            // Tested before the reading is added, so it opens the new run. Readings exactly 30
            // minutes apart are still joined.
            if (i > 0 && day.readings[i - 1].when.msecsTo(s.when) > CurveGapMs) flush();
            curve << QPointF(plot.xOfMinute(MinuteOfDay(s.when)), plot.yOf(s.mmol));
        }
        // The last run has no gap after it to end it; without this call it would never be drawn.
        flush();
        for (const MealMark& m : day.meals) {
            const double mx = plot.xOfMinute(MinuteOfDay(m.when));
            const double base = plot.y + plot.h;
            // Points up from the foot of the panel; the dose marks below hang from its top, so a
            // meal and its insulin at the same time do not cover each other.
            page.polygon({{mx - 45, base}, {mx + 45, base}, {mx, base - 110}}, MealMarkColour);
        }
        // A binary search for the day's first dose, so doses has to be sorted by time. The loop
        // stops at the first dose of another day; in an unsorted list, marks would go missing.
        const auto first =
            std::lower_bound(doses.begin(), doses.end(), day.date,
                             [](const ChartDose& d, const QDate& date) { return d.when.date() < date; });
        for (auto d = first; d != doses.end() && d->when.date() == day.date; ++d) {
            const double dx = plot.xOfMinute(MinuteOfDay(d->when));
            page.polygon({{dx - 45, plot.y}, {dx + 45, plot.y}, {dx, plot.y + 110}}, DoseColour(d->kind));
        }
    }
    // Rounds up: 14 days need 2 rows, 15 need 3. With no days, one row is still left free under
    // the heading.
    const size_t rows = (p.lastDays.size() + perRow - 1) / perRow;
    return y + double(std::max<size_t>(rows, 1)) * panelH + lh * 0.3;
}

// Four cells of equal width, each with a name, a value and a short meaning on three lines. The
// factor 3.4 is the height of those lines with their margin, used for the dividers and the closing
// rule alike.
double Variability(Page& page, const GlucoseProfile& p, const GlucoseOptions& options, double y) {
    const double lh = page.line();
    page.text(0, y, QStringLiteral("Variability"), Black, true);
    y += lh * 1.2;
    const struct {
        QString name;
        QString value;
        QString meaning;
    } cells[] = {
        {QStringLiteral("LBGI"),
         p.lbgi ? values::Format(*p.lbgi, QStringLiteral("#0.00")) : QStringLiteral("n/a"),
         QStringLiteral("risk of lows")},
        {QStringLiteral("HBGI"),
         p.hbgi ? values::Format(*p.hbgi, QStringLiteral("#0.00")) : QStringLiteral("n/a"),
         QStringLiteral("risk of highs")},
        {QStringLiteral("J-index"), p.jIndex ? values::Format(*p.jIndex, One) : QStringLiteral("n/a"),
         QStringLiteral("mean and spread")},
        {QStringLiteral("MODD"), GlucoseText(p.modd, options.units), QStringLiteral("day-to-day change")},
    };
    // Has to match the number of cells above: a fifth would start at the right edge of the page.
    const double cellW = page.width() / 4;
    page.line(0, y, page.width(), y, Rule);
    for (size_t i = 0; i < std::size(cells); ++i) {
        const double x = double(i) * cellW + 100;
        page.text(x, y + lh * 0.2, cells[i].name, Black, true);
        page.text(x, y + lh * 1.2, cells[i].value);
        page.text(x, y + lh * 2.2, cells[i].meaning, Grey);
        if (i > 0) page.line(double(i) * cellW, y, double(i) * cellW, y + lh * 3.4, Rule);
    }
    y += lh * 3.4;
    page.line(0, y, page.width(), y, Rule);
    return y;
}

} // namespace

// One percent of a day is 14.4 minutes: 70.5 gives 1015.2, rounded to 1015, hence "16 h 55 min".
QString MinutesPerDay(double percent) {
    // Rounded before the test for an hour, so 4.15% (59.76 minutes) reads "1 h 0 min" and not "60
    // min".
    const int minutes = int(std::lround(percent / 100 * 24 * 60));
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

void DrawGlucoseProfilePage(Printer& printer, const GlucoseProfile& profile, const GlucoseOptions& options,
                            const QString& rangeText, const std::vector<ChartDose>& doses) {
    Page page(printer);
    double y = Header(page, profile, options, rangeText);
    // Both columns start at the same y, and what follows goes under the longer one.
    const double statsEnd = Statistics(page, profile, options, y);
    const double barEnd = TimeInRanges(page, profile, options, page.width() * 0.47, y);
    y = std::max(statsEnd, barEnd) + page.line() * 0.5;
    y = Profile(page, profile, options, y);
    y = DailyPanels(page, profile, options, doses, y);
    Variability(page, profile, options, y);
    // The footer is placed from the bottom of the page, so it does not depend on where the table
    // above ends.
    page.text(0, page.height() - page.line(),
              QStringLiteral("Printed ") + values::Format(Clock::now(), QStringLiteral("dd/mm/yyyy hh:mm")),
              Grey);
}

bool PrintGlucoseProfile(const ReportContext& context, Printer& printer) {
    const GlucoseProfile profile = ReadGlucoseProfile(context);
    QString range;
    // A filter is shown as its own text. Without one, the header gives the first and last day of
    // the profile; lastDay is read once firstDay is known, so the two have to be set together.
    if (!context.range.all())
        range = RangeText(context.range);
    else if (profile.firstDay)
        range = values::Format(QDateTime(*profile.firstDay, QTime(0, 0)), QStringLiteral("dd/mm/yyyy")) +
                QStringLiteral(" to ") +
                values::Format(QDateTime(*profile.lastDay, QTime(0, 0)), QStringLiteral("dd/mm/yyyy"));
    else
        range = QStringLiteral("All readings");
    // The panels run from the oldest day at the front to the newest at the back. The end is the
    // day after the last, so that day's doses are covered up to midnight. With no days, front()
    // would not be valid, and nothing is read.
    std::vector<ChartDose> doses;
    if (!profile.lastDays.empty())
        doses = ReadEvents(context.databasePath,
                           DateRange(profile.lastDays.front().date, profile.lastDays.back().date.addDays(1)))
                    .doses;
    DrawGlucoseProfilePage(printer, profile, context.glucose, range, doses);
    return printer.endDoc();
}

} // namespace diary
