// A push button found by its object name, as the dialogs' tests find it. Only the default button
// answers Enter; the others do not take it over when they have the focus.
#pragma once

#include <QPushButton>
#include <QString>

inline QPushButton* NamedButton(QWidget* parent, const QString& name, const QString& text,
                                bool isDefault = false) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    if (isDefault)
        button->setDefault(true);
    else
        button->setAutoDefault(false);
    return button;
}
