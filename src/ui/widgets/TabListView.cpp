#include "ui/widgets/TabListView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// A list box advances a tab to the first stop beyond the text so far; past the last stop, to
// the next multiple of the default spacing of 32 dialog units.
constexpr int DefaultTabSpacing = 32;

class TabDelegate : public QStyledItemDelegate {
public:
    explicit TabDelegate(TabListView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const qint32 style = view_->drawStyles() ? index.data(LineListModel::StyleRole).toInt() : 0;
        QFont font = opt.font;
        if (style & 1) font.setBold(true);
        if (style & 2) font.setUnderline(true);
        QColor colour = opt.palette.color(QPalette::Text);
        if (style & 4) colour = QColor(0xc0, 0, 0);
        if (style & 8) colour = QColor(0, 0, 0xc0);
        if (style & 16) colour = QColor(0, 0x80, 0);
        if (opt.state & QStyle::State_Selected) colour = opt.palette.color(QPalette::HighlightedText);

        painter->save();
        painter->setFont(font);
        painter->setPen(colour);
        const QFontMetricsF metrics(font);
        const double unit = view_->dialogUnit();
        const auto* lines = view_->lineModel();
        const std::vector<int> noStops;
        const std::vector<int>& stops = lines ? lines->tabStops() : noStops;
        const double left = opt.rect.left() + 2;
        double x = 0;
        size_t nextStop = 0;
        const QStringList columns = text.split(QLatin1Char('\t'));
        for (int c = 0; c < columns.size(); ++c) {
            if (c > 0) {
                while (nextStop < stops.size() && stops[nextStop] * unit <= x) ++nextStop;
                if (nextStop < stops.size()) {
                    x = stops[nextStop++] * unit;
                } else {
                    const double spacing = DefaultTabSpacing * unit;
                    x = (std::floor(x / spacing) + 1) * spacing;
                }
            }
            const QRectF cell(left + x, opt.rect.top(), metrics.horizontalAdvance(columns[c]) + 1,
                              opt.rect.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, columns[c]);
            x += metrics.horizontalAdvance(columns[c]);
        }
        painter->restore();
    }

private:
    TabListView* view_;
};
} // namespace

TabListView::TabListView(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new TabDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLayoutMode(QListView::SinglePass);
}

void TabListView::setLineModel(LineListModel* model)
{
    model_ = model;
    setModel(model);
    model->setSelectionModel(selectionModel());
    connect(model, &LineListModel::tabStopsChanged, viewport(), qOverload<>(&QWidget::update));
}

void TabListView::setDrawStyles(bool on)
{
    drawStyles_ = on;
    viewport()->update();
}

double TabListView::dialogUnit() const { return QFontMetricsF(font()).averageCharWidth() / 4.0; }

int TabListView::currentLine() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TabListView::setCurrentLine(int row)
{
    if (!model_ || row < 0 || row >= model_->count()) return;
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
}

void TabListView::selectLine(int row, bool selected)
{
    if (!model_ || row < 0 || row >= model_->count()) return;
    selectionModel()->select(model_->index(row),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TabListView::selectedCount() const { return int(selectionModel()->selectedRows().size()); }

int TabListView::topIndex() const
{
    const QModelIndex top = indexAt(QPoint(2, 2));
    return top.isValid() ? top.row() : 0;
}

void TabListView::setTopIndex(int row)
{
    if (!model_ || model_->count() == 0) return;
    row = std::clamp(row, 0, model_->count() - 1);
    scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
}
