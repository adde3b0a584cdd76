// A list of report lines as a Qt item model, filled in bulk; the view draws it at its tab stops.
#pragma once

#include "base/ReportList.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QPointer>

class LineListModel : public QAbstractListModel, public ReportList {
    Q_OBJECT
  public:
    enum Roles { StyleRole = Qt::UserRole + 1, ItemDataRole };

    explicit LineListModel(QObject* parent = nullptr);

    // ReportList
    void clear() override;
    void addLine(const QString& text, LineStyles style = {}) override;
    void addLines(std::vector<ReportLine> lines) override;
    int count() const override { return int(lines_.size()); }
    const ReportLine& line(int index) const override { return lines_.at(size_t(index)); }
    // The list's own item data, beside the model's of the same name.
    qint32 itemData(int index) const { return ReportList::itemData(index); }
    using QAbstractListModel::itemData;
    void setStops(SharedStops stops) override;
    bool isSelected(int index) const override;

    // List box operations beyond a report's.
    // A line that keeps a number for the list's owner rather than a style.
    void addItem(const QString& text, qint32 itemData);
    void insertItem(int index, const QString& text, qint32 itemData);
    void removeLine(int index);
    void setText(int index, const QString& text);
    // The stops new lines get; a line's own are in its ReportLine.
    const std::vector<int>& tabStops() const;
    const SharedStops& currentStops() const { return stops_; }
    const std::vector<ReportLine>& lines() const { return lines_; }

    // How many times the list has been cleared, so a caller can tell a report replaced it.
    quint64 clears() const { return clears_; }

    // The view's selection, so printing "selected lines only" can ask the model.
    void setSelectionModel(QItemSelectionModel* selection) { selection_ = selection; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<ReportLine> lines_;
    SharedStops stops_;
    quint64 clears_ = 0;
    QPointer<QItemSelectionModel> selection_;
};
