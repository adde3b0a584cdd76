// Message and input boxes behind one interface: Qt dialogs in the program, a scripted fake in tests.
#pragma once

#include <QString>

enum class MsgIcon { None, Critical, Information };

class Prompt {
  public:
    virtual ~Prompt() = default;
    virtual void message(const QString& text, const QString& title, MsgIcon icon) = 0;
    // Returns the text typed, or "" on Cancel.
    virtual QString input(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // A question answered Yes (true) or No (false); No is the default, so Escape and Enter refuse.
    virtual bool ask(const QString& question, const QString& title) = 0;

    // The prompt in use; the program installs its Qt one at start-up.
    static Prompt& instance();
    static void setInstance(Prompt* prompt);
};

inline const QString AppTitle = QStringLiteral("Glymora");

inline void MsgBox(const QString& text, const QString& title = AppTitle, MsgIcon icon = MsgIcon::None) {
    Prompt::instance().message(text, title, icon);
}

inline bool AskYesNo(const QString& question, const QString& title = AppTitle) {
    return Prompt::instance().ask(question, title);
}

inline QString InputBox(const QString& prompt, const QString& title = AppTitle,
                        const QString& defaultText = {}) {
    return Prompt::instance().input(prompt, title, defaultText);
}
