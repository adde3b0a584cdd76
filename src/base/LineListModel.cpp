#include "base/LineListModel.h"

LineListModel::LineListModel(QObject* parent) : QAbstractListModel(parent) {}

void LineListModel::clear() {
    beginResetModel();
    lines_.clear();
    ++clears_;
    endResetModel();
}

void LineListModel::addLine(const QString& text, LineStyles style) {
    const int row = count();
    beginInsertRows({}, row, row);
    lines_.push_back({text, style, 0, stops_});
    endInsertRows();
}

void LineListModel::addItem(const QString& text, qint32 itemData) {
    insertItem(count(), text, itemData);
}

void LineListModel::addLines(std::vector<ReportLine> lines) {
    if (lines.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    for (ReportLine& l : lines)
        if (!l.stops) l.stops = stops_;
    if (lines_.empty()) {
        lines_ = std::move(lines);
    } else {
        lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
    }
    endInsertRows();
}

void LineListModel::setStops(SharedStops stops) {
    stops_ = std::move(stops);
}

const std::vector<int>& LineListModel::tabStops() const {
    static const std::vector<int> none;
    return stops_ ? stops_->list : none;
}

bool LineListModel::isSelected(int row) const {
    return selection_ && selection_->isSelected(index(row));
}

void LineListModel::insertItem(int row, const QString& text, qint32 itemData) {
    beginInsertRows({}, row, row);
    lines_.insert(lines_.begin() + row, ReportLine{text, {}, itemData, stops_});
    endInsertRows();
}

void LineListModel::removeLine(int row) {
    beginRemoveRows({}, row, row);
    lines_.erase(lines_.begin() + row);
    endRemoveRows();
}

void LineListModel::setText(int row, const QString& text) {
    lines_.at(size_t(row)).text = text;
    emit dataChanged(index(row), index(row));
}

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant LineListModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.row() >= count()) return {};
    const ReportLine& line = lines_[size_t(idx.row())];
    switch (role) {
    case Qt::DisplayRole:
        return line.text;
    case StyleRole:
        return line.style.toInt();
    case ItemDataRole:
        return line.itemData;
    default:
        return {};
    }
}
