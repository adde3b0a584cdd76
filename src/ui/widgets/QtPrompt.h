// Message and input boxes as Qt dialogs, over the active window.
#pragma once

#include "base/Prompt.h"

class QtPrompt : public Prompt {
  public:
    void message(const QString& text, const QString& title, MsgIcon icon) override;
    QString input(const QString& prompt, const QString& title, const QString& defaultText) override;
    bool ask(const QString& question, const QString& title) override;
};

// The width a dialog needs for its title to show whole in the title bar (pixels).
int TitleRoom(const QString& title);
