// A list box of report lines: draws each tab-separated column at its line's tab stops (dialog
// units, a quarter of the font's average character width), keeps several lines selectable.
// A column too wide for its room is cut with an ellipsis, so it never moves the next one.
#pragma once

#include "base/LineListModel.h"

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
    // Where a column starts (pixels from the text's left edge) for the given stops.
    static double columnStart(int column, const std::vector<int>& stops, double unit);

    // A column as drawn, for tests that look at the layout.
    struct DrawnText {
        int row;
        int column;
        double x;     // pixels from the text's left edge
        double width; // of the text drawn, after any cut
        QString text;
    };
    void recordDrawing(std::vector<DrawnText>* into) { drawnColumns_ = into; }
    void noteDrawnColumn(DrawnText drawn) const;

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

    // While one lives, the first lines a report adds are drawn at once, at the top, before the
    // report has made the rest: a ten-year listing's first screen need not wait for its last line.
    class EarlyFirstScreen {
      public:
        explicit EarlyFirstScreen(TabListView& view);
        ~EarlyFirstScreen();
        EarlyFirstScreen(const EarlyFirstScreen&) = delete;
        EarlyFirstScreen& operator=(const EarlyFirstScreen&) = delete;

      private:
        TabListView& view_;
        QMetaObject::Connection inserted_, reset_;
        int first_;
    };

  private:
    LineListModel* model_ = nullptr;
    mutable double widest_ = 0;
    mutable bool relayoutPending_ = false;
    std::vector<DrawnText>* drawnColumns_ = nullptr;
};
