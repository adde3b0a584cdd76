#include "ui/widgets/TabListView.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <limits>

namespace {
// Past the last stop a column starts every default spacing of 32 dialog units further, as a
// list box's tabs do.
constexpr int DefaultTabSpacing = 32;
constexpr int LeftMargin = 2;
// The room a cut column leaves before the next one, in dialog units.
constexpr double ColumnGap = 2;

const std::vector<int>& StopsOf(const QModelIndex& index) {
    static const std::vector<int> none;
    const auto* model = qobject_cast<const LineListModel*>(index.model());
    if (!model) return none;
    const ColumnStops* stops = model->stopsOf(index.row());
    return stops ? stops->list : none;
}

// One column as drawn: where it starts, and its text, cut to the room before the next column.
struct DrawnColumn {
    double x = 0;
    QString text;
    bool cut = false;
};

std::vector<DrawnColumn> LayOut(const QString& line, const std::vector<int>& stops, double unit,
                                const QFontMetricsF& metrics) {
    const QStringList columns = line.split(QLatin1Char('\t'));
    std::vector<DrawnColumn> drawn;
    drawn.reserve(size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c)
        drawn.push_back({TabListView::columnStart(c, stops, unit), columns[c], false});
    for (size_t c = 0; c + 1 < drawn.size(); ++c) {
        const double room = drawn[c + 1].x - drawn[c].x - ColumnGap * unit;
        if (metrics.horizontalAdvance(drawn[c].text) <= room) continue;
        drawn[c].text = metrics.elidedText(drawn[c].text, Qt::ElideRight, std::max(0.0, room));
        drawn[c].cut = true;
    }
    return drawn;
}

double Width(const std::vector<DrawnColumn>& drawn, const QFontMetricsF& metrics) {
    return drawn.empty() ? 0 : drawn.back().x + metrics.horizontalAdvance(drawn.back().text);
}

QFont LineFont(const QStyleOptionViewItem& opt, LineStyles style) {
    QFont font = opt.font;
    if (style.testFlag(LineStyle::Bold)) font.setBold(true);
    if (style.testFlag(LineStyle::Underline)) font.setUnderline(true);
    return font;
}

class TabDelegate : public QStyledItemDelegate {
  public:
    explicit TabDelegate(TabListView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const auto style = LineStyles::fromInt(index.data(LineListModel::StyleRole).toInt());
        const QFont font = LineFont(opt, style);
        QColor colour = opt.palette.color(QPalette::Text);
        if (style.testFlag(LineStyle::Red)) colour = QColor(0xc0, 0, 0);
        if (style.testFlag(LineStyle::Blue)) colour = QColor(0, 0, 0xc0);
        if (style.testFlag(LineStyle::Green)) colour = QColor(0, 0x80, 0);
        if (opt.state & QStyle::State_Selected) colour = opt.palette.color(QPalette::HighlightedText);

        painter->save();
        painter->setFont(font);
        painter->setPen(colour);
        const QFontMetricsF metrics(font);
        const auto drawn = LayOut(text, StopsOf(index), view_->dialogUnit(), metrics);
        const double left = opt.rect.left() + LeftMargin;
        for (const DrawnColumn& column : drawn) {
            const QRectF cell(left + column.x, opt.rect.top(), metrics.horizontalAdvance(column.text) + 1,
                              opt.rect.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, column.text);
            view_->noteDrawnColumn({index.row(), int(&column - drawn.data()), column.x,
                                    metrics.horizontalAdvance(column.text), column.text});
        }
        painter->restore();
        view_->noteLineWidth(Width(drawn, metrics) + 2 * LeftMargin);
    }

    // Every line takes the width of the widest line drawn so far, so the list scrolls sideways
    // to the end of any line it has shown (the list keeps one size for all lines, for speed).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QFont font = opt.font;
        font.setBold(true); // a bold line is the widest a line's text can draw
        const QFontMetricsF metrics(font);
        const double width =
            Width(LayOut(opt.text, StopsOf(index), view_->dialogUnit(), metrics), metrics) + 2 * LeftMargin;
        const int height = QStyledItemDelegate::sizeHint(option, index).height();
        return {int(std::ceil(std::max(width, view_->widestLine()))), height};
    }

    // Over a column cut short, the tooltip shows its whole text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (!event || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const auto style = LineStyles::fromInt(index.data(LineListModel::StyleRole).toInt());
        const QFontMetricsF metrics(LineFont(opt, style));
        const QString full = index.data(Qt::DisplayRole).toString();
        const QStringList columns = full.split(QLatin1Char('\t'));
        const auto drawn = LayOut(full, StopsOf(index), view_->dialogUnit(), metrics);
        const double x = event->pos().x() - opt.rect.left() - LeftMargin;
        for (size_t c = 0; c < drawn.size(); ++c) {
            const double end = c + 1 < drawn.size() ? drawn[c + 1].x : std::numeric_limits<double>::max();
            if (x >= drawn[c].x && x < end && drawn[c].cut) {
                QToolTip::showText(event->globalPos(), columns[int(c)], view);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }

  private:
    TabListView* view_;
};
} // namespace

TabListView::TabListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new TabDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLayoutMode(QListView::SinglePass);
}

void TabListView::setLineModel(LineListModel* model) {
    model_ = model;
    setModel(model);
    model->setSelectionModel(selectionModel());
    connect(model, &QAbstractItemModel::modelReset, this, [this] { widest_ = 0; });
}

double TabListView::columnStart(int column, const std::vector<int>& stops, double unit) {
    if (column <= 0) return 0;
    if (size_t(column) <= stops.size()) return stops[size_t(column) - 1] * unit;
    const double last = stops.empty() ? 0 : stops.back();
    return (last + DefaultTabSpacing * double(column - int(stops.size()))) * unit;
}

void TabListView::noteDrawnColumn(DrawnText drawn) const {
    if (drawnColumns_) drawnColumns_->push_back(std::move(drawn));
}

void TabListView::noteLineWidth(double width) const {
    if (width <= widest_ + 0.5) return;
    widest_ = width;
    if (relayoutPending_) return;
    relayoutPending_ = true;
    // Not from inside a paint: the new width lays the lines out again once painting is done.
    QMetaObject::invokeMethod(
        const_cast<TabListView*>(this),
        [this] {
            relayoutPending_ = false;
            if (model_ && model_->count() > 0) emit itemDelegate()->sizeHintChanged(model_->index(0));
        },
        Qt::QueuedConnection);
}

// The average character width of a dialog unit is the mean width of the 52 letters, not the
// font's own average (which digits exceed in most fonts, so a date would run past its stop).
double TabListView::dialogUnit() const {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font()).horizontalAdvance(letters) / double(letters.size()) / 4.0;
}

int TabListView::currentLine() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TabListView::setCurrentLine(int row) {
    if (!model_ || row < 0 || row >= model_->count()) return;
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
}

void TabListView::selectLine(int row, bool selected) {
    if (!model_ || row < 0 || row >= model_->count()) return;
    selectionModel()->select(model_->index(row),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TabListView::selectedCount() const {
    return int(selectionModel()->selectedRows().size());
}

int TabListView::topIndex() const {
    const QModelIndex top = indexAt(QPoint(2, 2));
    return top.isValid() ? top.row() : 0;
}

void TabListView::setTopIndex(int row) {
    if (!model_ || model_->count() == 0) return;
    row = std::clamp(row, 0, model_->count() - 1);
    // Lines just added are laid out first, or the scroll would stop short of them.
    executeDelayedItemsLayout();
    scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
}

TabListView::EarlyFirstScreen::EarlyFirstScreen(TabListView& view)
    : view_(view), first_(view.model_ ? view.model_->count() : 0) {
    if (!view.model_) return;
    // A report that replaces the list starts again from its top.
    reset_ = connect(view.model_, &QAbstractItemModel::modelReset, &view, [this] { first_ = 0; });
    inserted_ = connect(view.model_, &QAbstractItemModel::rowsInserted, &view,
                        [this](const QModelIndex&, int from, int) {
                            if (from != first_ || !view_.isVisible()) return;
                            disconnect(inserted_);
                            view_.setCurrentLine(first_);
                            view_.setTopIndex(first_);
                            view_.viewport()->repaint();
                        });
}

TabListView::EarlyFirstScreen::~EarlyFirstScreen() {
    disconnect(inserted_);
    disconnect(reset_);
}
