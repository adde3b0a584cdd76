// A list of report lines as a Qt item model, filled in bulk; the view draws it at its tab stops.
#pragma once

#include "ui/core/ReportList.h"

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
    QString text(int index) const override { return lines_.at(size_t(index)).text; }
    LineStyles style(int index) const override { return lines_.at(size_t(index)).style; }
    qint32 itemData(int index) const override { return lines_.at(size_t(index)).itemData; }
    void setTabStops(const std::vector<int>& stops) override;
    bool isSelected(int index) const override;

    // List box operations beyond a report's.
    // A line that keeps a number for the list's owner rather than a style.
    void addItem(const QString& text, qint32 itemData);
    void insertItem(int index, const QString& text, qint32 itemData);
    void removeLine(int index);
    void setText(int index, const QString& text);
    const std::vector<int>& tabStops() const { return tabStops_; }
    const std::vector<ReportLine>& lines() const { return lines_; }

    // The view's selection, so printing "selected lines only" can ask the model.
    void setSelectionModel(QItemSelectionModel* selection) { selection_ = selection; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    void tabStopsChanged();

private:
    std::vector<ReportLine> lines_;
    std::vector<int> tabStops_;
    QPointer<QItemSelectionModel> selection_;
};
