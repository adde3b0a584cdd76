#include "base/Prompt.h"

#include <cstdio>

namespace {
// Until a window installs its own, prompts go to standard error (command line, early start-up).
class StderrPrompt : public Prompt {
  public:
    void message(const QString& text, const QString& title, MsgIcon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    QString input(const QString&, const QString&, const QString&) override { return {}; }
    // Nobody to answer: the cautious answer.
    bool ask(const QString& question, const QString& title) override {
        std::fprintf(stderr, "%s: %s No\n", qPrintable(title), qPrintable(question));
        return false;
    }
};

StderrPrompt fallback;
Prompt* current = &fallback;
} // namespace

Prompt& Prompt::instance() {
    return *current;
}

void Prompt::setInstance(Prompt* prompt) {
    current = prompt ? prompt : &fallback;
}
