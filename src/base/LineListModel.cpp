/*
 * Packs each added line into a fixed-size row and puts its characters in a shared arena, then
 * builds a QString again only when a caller asks for the text. An added line goes through
 * stopsIndex and makeRow into rows_, between the begin and end calls that keep attached views in
 * step. The arena is only appended to, so a row's block and offset stay good when other rows move
 * or go; clear alone gives the space back.
 */
#include "base/LineListModel.h"

#include <stdexcept>

namespace {

// A block of the arena; a new one starts when a line does not fit, so no line is split.
constexpr size_t BlockBytes = size_t(1) << 20;

bool SameStops(const ColumnStops& a, const ColumnStops& b) {
    return a.list == b.list && a.print == b.print && a.heading == b.heading;
}

} // namespace

LineListModel::LineListModel(QObject* parent) : QAbstractListModel(parent) {
    // Entry 0 is the null pointer, so a row without stops is looked up like any other.
    stopsTable_.push_back({});
}

quint16 LineListModel::stopsIndex(const SharedStops& stops) {
    if (!stops) return 0;
    // Reports share a few stops among all their lines: the last one used is nearly always it.
    for (size_t i = stopsTable_.size(); i-- > 1;)
        if (stopsTable_[i] == stops) return quint16(i);
    // Equal stops may arrive under another pointer; they share the entry already there.
    for (size_t i = 1; i < stopsTable_.size(); ++i)
        if (SameStops(*stopsTable_[i], *stops)) return quint16(i);
    // A row has 16 bits for the index: 65536 entries end at index 65535, and one more would wrap
    // to 0, which means no stops.
    if (stopsTable_.size() > 0xffff) throw std::length_error("too many different tab stops in one list");
    stopsTable_.push_back(stops);
    return quint16(stopsTable_.size() - 1);
}

LineListModel::Row LineListModel::makeRow(const QString& text, LineStyles style, qint32 itemData,
                                          quint16 stops, bool keepWithNext) {
    Row r{};
    r.itemData = itemData;
    r.stops = stops;
    r.style = quint8(style.toInt());
    r.flags = keepWithNext ? KeepWithNext : 0;

    // Report lines are nearly always ASCII: copied a byte a character in one pass, which also
    // tells whether they were; any other goes in again as UTF-8.
    const qsizetype n = text.size();
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    // A UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair needs 4 for its two units),
    // so 3n is room enough for either pass and the block does not reallocate while it is filled. A
    // line needing more than BlockBytes gets a block of its own larger size.
    if (blocks_.empty() || blocks_.back().size() + size_t(n) * 3 > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(BlockBytes, size_t(n) * 3));
    }
    std::string& block = blocks_.back();
    r.block = quint32(blocks_.size() - 1);
    r.offset = quint32(block.size());
    block.resize(block.size() + size_t(n));
    char* to = block.data() + r.offset;
    char16_t bits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // The OR of all units shows whether one reached 0x80: "A" and "é" give 0x41 | 0xE9 = 0xE9,
        // so not ASCII.
        bits |= from[i];
        to[i] = char(from[i]);
    }
    if (bits < 0x80) {
        r.flags |= Ascii;
        r.length = quint32(n);
    } else {
        // Takes back the bytes of the first pass, so the UTF-8 starts at the same offset: "5 µg"
        // is 4 characters but 5 bytes.
        block.resize(r.offset);
        const QByteArray utf8 = text.toUtf8();
        block.append(utf8.constData(), size_t(utf8.size()));
        r.length = quint32(utf8.size());
    }
    return r;
}

void LineListModel::clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    // Keeps entry 0. stops_ is left alone, so lines added after a clear still get the current
    // stops.
    stopsTable_.resize(1);
    ++clears_;
    endResetModel();
}

void LineListModel::addLine(const QString& text, LineStyles style) {
    const int at = count();
    beginInsertRows({}, at, at);
    rows_.push_back(makeRow(text, style, 0, stopsIndex(stops_), false));
    endInsertRows();
}

void LineListModel::addItem(const QString& text, qint32 itemData) {
    insertItem(count(), text, itemData);
}

void LineListModel::addLines(std::vector<ReportLine> lines) {
    // With no lines, the range announced below would end before it starts.
    if (lines.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + int(lines.size()) - 1);
    for (const ReportLine& l : lines)
        rows_.push_back(
            makeRow(l.text, l.style, l.itemData, stopsIndex(l.stops ? l.stops : stops_), l.keepWithNext));
    endInsertRows();
}

void LineListModel::setStops(SharedStops stops) {
    stops_ = std::move(stops);
}

const std::vector<int>& LineListModel::tabStops() const {
    static const std::vector<int> none;
    return stops_ ? stops_->list : none;
}

QString LineListModel::text(int index) const {
    const Row& r = row(index);
    const char* bytes = blocks_[r.block].data() + r.offset;
    // Latin-1 and UTF-8 agree below 0x80, so these lines skip the UTF-8 decoding.
    if (r.flags & Ascii) return QString::fromLatin1(bytes, qsizetype(r.length));
    return QString::fromUtf8(bytes, qsizetype(r.length));
}

LineStyles LineListModel::style(int index) const {
    return LineStyles::fromInt(row(index).style);
}

qint32 LineListModel::itemData(int index) const {
    return row(index).itemData;
}

SharedStops LineListModel::stops(int index) const {
    return stopsTable_[row(index).stops];
}

const ColumnStops* LineListModel::stopsOf(int index) const {
    return stopsTable_[row(index).stops].get();
}

bool LineListModel::keepWithNext(int index) const {
    return row(index).flags & KeepWithNext;
}

bool LineListModel::isSelected(int index) const {
    // The QPointer turns null when the selection model is destroyed; without one, no line counts
    // as selected.
    return selection_ && selection_->isSelected(this->index(index));
}

std::vector<ReportLine> LineListModel::lines() const {
    std::vector<ReportLine> out;
    out.reserve(rows_.size());
    for (int i = 0; i < count(); ++i)
        out.push_back(line(i));
    return out;
}

void LineListModel::insertItem(int index, const QString& text, qint32 itemData) {
    beginInsertRows({}, index, index);
    const Row r = makeRow(text, {}, itemData, stopsIndex(stops_), false);
    rows_.insert(rows_.begin() + index, r);
    endInsertRows();
}

void LineListModel::removeLine(int index) {
    beginRemoveRows({}, index, index);
    rows_.erase(rows_.begin() + index);
    endRemoveRows();
}

void LineListModel::setText(int index, const QString& text) {
    // makeRow changes the arena but not rows_, so this reference still holds when the new row is
    // written through it.
    Row& r = rows_.at(size_t(index));
    // The old text stays in the arena: only small lists (the meal worksheet) are edited.
    const Row made = makeRow(text, LineStyles::fromInt(r.style), r.itemData, r.stops, r.flags & KeepWithNext);
    r = made;
    emit dataChanged(this->index(index), this->index(index));
}

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant LineListModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.row() >= count()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(idx.row());
    case StyleRole:
        return style(idx.row()).toInt();
    case ItemDataRole:
        return itemData(idx.row());
    default:
        return {};
    }
}
