// Text boxes checked as they lose focus, as the entry dialogs check them: a text that is not
// acceptable keeps the focus, without a message; gaining focus selects the whole text, so typing
// replaces it.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <functional>

class FieldCheck : public QObject {
  public:
    using Acceptable = std::function<bool(const QLineEdit*)>;
    FieldCheck(QWidget* dialog, Acceptable acceptable);
    void watch(QLineEdit* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* dialog_;
    Acceptable acceptable_;
};
