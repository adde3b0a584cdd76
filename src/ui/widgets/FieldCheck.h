// Text boxes checked as they lose focus, as the entry dialogs check them: leaving a box whose text
// cannot be stored is allowed, and a label under the boxes says why until the text is mended;
// gaining focus selects the whole text, so typing replaces it.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <functional>
#include <vector>

class FieldCheck : public QObject {
  public:
    // Why the box's text cannot be stored, or "" when it can.
    using Problem = std::function<QString(const QLineEdit*)>;
    FieldCheck(QWidget* dialog, Problem problem, QLabel* why);
    void watch(QLineEdit* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The box left last whose text is still refused is the one the label speaks of.
    void showWhy();

    QWidget* dialog_;
    Problem problem_;
    QLabel* why_;
    std::vector<QLineEdit*> refused_; // in the order they were left
};
