// A list of report lines as a Qt item model, filled in bulk; the view draws it at its tab stops.
// A line is kept as 16 bytes and its text in an arena of UTF-8 blocks: a sensor's ten-year
// diary is a million lines, and only the few on screen ever become a QString.
#pragma once

#include "base/ReportList.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <string>

class LineListModel : public QAbstractListModel, public ReportList {
    Q_OBJECT
  public:
    enum Roles { StyleRole = Qt::UserRole + 1, ItemDataRole };

    explicit LineListModel(QObject* parent = nullptr);

    // ReportSink
    void clear() override;
    void addLine(const QString& text, LineStyles style = {}) override;
    void addLines(std::vector<ReportLine> lines) override;
    void setStops(SharedStops stops) override;

    // ReportList
    int count() const override { return int(rows_.size()); }
    QString text(int index) const override;
    LineStyles style(int index) const override;
    // The list's own item data, beside the model's of the same name.
    qint32 itemData(int index) const override;
    using QAbstractListModel::itemData;
    SharedStops stops(int index) const override;
    bool keepWithNext(int index) const override;
    bool isSelected(int index) const override;

    // The line's stops as the list keeps them, nullptr for none; valid until the list is cleared.
    const ColumnStops* stopsOf(int index) const;

    // List box operations beyond a report's.
    // A line that keeps a number for the list's owner rather than a style.
    void addItem(const QString& text, qint32 itemData);
    void insertItem(int index, const QString& text, qint32 itemData);
    void removeLine(int index);
    void setText(int index, const QString& text);
    // The stops new lines get; a line's own are in its ReportLine.
    const std::vector<int>& tabStops() const;
    const SharedStops& currentStops() const { return stops_; }
    // A copy of every line, for tests and small lists.
    std::vector<ReportLine> lines() const;

    // How many times the list has been cleared, so a caller can tell a report replaced it.
    quint64 clears() const { return clears_; }

    // The view's selection, so printing "selected lines only" can ask the model.
    void setSelectionModel(QItemSelectionModel* selection) { selection_ = selection; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    struct Row {
        quint32 block;  // of the arena
        quint32 offset; // in the block
        quint32 length; // bytes of UTF-8
        qint32 itemData;
        quint16 stops; // into stopsTable_, 0 for none
        quint8 style;
        quint8 flags;
    };
    enum RowFlag : quint8 { KeepWithNext = 1, Ascii = 2 };
    Row makeRow(const QString& text, LineStyles style, qint32 itemData, quint16 stops, bool keepWithNext);
    quint16 stopsIndex(const SharedStops& stops);
    const Row& row(int index) const { return rows_.at(size_t(index)); }

    std::vector<Row> rows_;
    std::vector<std::string> blocks_;
    std::vector<SharedStops> stopsTable_;
    SharedStops stops_;
    quint64 clears_ = 0;
    QPointer<QItemSelectionModel> selection_;
};
