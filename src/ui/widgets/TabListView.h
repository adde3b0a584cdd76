// A list box of report lines: draws each tab-separated column at the model's tab stops (dialog
// units, a quarter of the font's average character width), keeps several lines selectable.
#pragma once

#include "ui/core/LineListModel.h"

#include <QListView>

class TabListView : public QListView {
    Q_OBJECT
  public:
    explicit TabListView(QWidget* parent = nullptr);

    // Sets the model and keeps it told of the selection.
    void setLineModel(LineListModel* model);
    LineListModel* lineModel() const { return model_; }

    // Pixels of one horizontal dialog unit in the list's font.
    double dialogUnit() const;
    const std::vector<int>& tabStops() const;

    // The widest line drawn since the list was filled or its stops changed (pixels).
    double widestLine() const { return widest_; }
    void noteLineWidth(double width) const;

    int currentLine() const;
    void setCurrentLine(int row);
    // Adds the line to the selection without clearing it.
    void selectLine(int row, bool selected = true);
    int selectedCount() const;
    int topIndex() const;
    void setTopIndex(int row);

  private:
    LineListModel* model_ = nullptr;
    mutable double widest_ = 0;
    mutable bool relayoutPending_ = false;

    void forgetLineWidths();
};
