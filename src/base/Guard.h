// The boundary of every command: an error of the store (or any other) is shown in a message box
// titled "Glymora" and the program goes on.
#pragma once

#include "base/Prompt.h"

#include <exception>
#include <utility>

template <class Command> bool RunGuarded(Command&& command) {
    try {
        std::forward<Command>(command)();
        return true;
    } catch (const std::exception& error) {
        MsgBox(QString::fromUtf8(error.what()), AppTitle, MsgIcon::Critical);
    } catch (...) {
        MsgBox(QStringLiteral("An unexpected error ended the command."), AppTitle, MsgIcon::Critical);
    }
    return false;
}
