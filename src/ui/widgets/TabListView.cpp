#include "ui/widgets/TabListView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// A list box advances a tab to the first stop beyond the text so far; past the last stop, to
// the next multiple of the default spacing of 32 dialog units.
constexpr int DefaultTabSpacing = 32;
constexpr int LeftMargin = 2;

// Where each column of a line starts (pixels from the text's left edge); returns the line's width.
double LayOut(const QStringList& columns, const std::vector<int>& stops, double unit,
              const QFontMetricsF& metrics, std::vector<double>* starts) {
    double x = 0;
    size_t nextStop = 0;
    for (int c = 0; c < columns.size(); ++c) {
        if (c > 0) {
            while (nextStop < stops.size() && stops[nextStop] * unit <= x)
                ++nextStop;
            if (nextStop < stops.size()) {
                x = stops[nextStop++] * unit;
            } else {
                const double spacing = DefaultTabSpacing * unit;
                x = (std::floor(x / spacing) + 1) * spacing;
            }
        }
        if (starts) starts->push_back(x);
        x += metrics.horizontalAdvance(columns[c]);
    }
    return x;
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
        QFont font = opt.font;
        if (style.testFlag(LineStyle::Bold)) font.setBold(true);
        if (style.testFlag(LineStyle::Underline)) font.setUnderline(true);
        QColor colour = opt.palette.color(QPalette::Text);
        if (style.testFlag(LineStyle::Red)) colour = QColor(0xc0, 0, 0);
        if (style.testFlag(LineStyle::Blue)) colour = QColor(0, 0, 0xc0);
        if (style.testFlag(LineStyle::Green)) colour = QColor(0, 0x80, 0);
        if (opt.state & QStyle::State_Selected) colour = opt.palette.color(QPalette::HighlightedText);

        painter->save();
        painter->setFont(font);
        painter->setPen(colour);
        const QFontMetricsF metrics(font);
        const QStringList columns = text.split(QLatin1Char('\t'));
        std::vector<double> starts;
        const double width = LayOut(columns, view_->tabStops(), view_->dialogUnit(), metrics, &starts);
        const double left = opt.rect.left() + LeftMargin;
        for (int c = 0; c < columns.size(); ++c) {
            const QRectF cell(left + starts[size_t(c)], opt.rect.top(),
                              metrics.horizontalAdvance(columns[c]) + 1, opt.rect.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, columns[c]);
        }
        painter->restore();
        view_->noteLineWidth(width + 2 * LeftMargin);
    }

    // Every line takes the width of the widest line drawn so far, so the list scrolls sideways
    // to the end of any line it has shown (the list keeps one size for all lines, for speed).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QFont font = opt.font;
        font.setBold(true); // a bold line is the widest a line's text can draw
        const double width = LayOut(opt.text.split(QLatin1Char('\t')), view_->tabStops(), view_->dialogUnit(),
                                    QFontMetricsF(font), nullptr) +
                             2 * LeftMargin;
        const int height = QStyledItemDelegate::sizeHint(option, index).height();
        return {int(std::ceil(std::max(width, view_->widestLine()))), height};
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
    connect(model, &LineListModel::tabStopsChanged, this, [this] { forgetLineWidths(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { widest_ = 0; });
}

const std::vector<int>& TabListView::tabStops() const {
    static const std::vector<int> none;
    return model_ ? model_->tabStops() : none;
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

void TabListView::forgetLineWidths() {
    widest_ = 0;
    if (model_ && model_->count() > 0) emit itemDelegate()->sizeHintChanged(model_->index(0));
    viewport()->update();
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
    scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
}
