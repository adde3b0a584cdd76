// A data control: a caption between first / previous and next / last buttons.
#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>

class RecordNavigator : public QWidget {
    Q_OBJECT
  public:
    explicit RecordNavigator(const QString& caption, QWidget* parent = nullptr);
    QString caption() const;

    QToolButton* firstButton;
    QToolButton* previousButton;
    QToolButton* nextButton;
    QToolButton* lastButton;

  signals:
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();

  private:
    QLabel* label_;
};
