// A prompt that records every message and answers input boxes from a script the test gives.
#pragma once

#include "base/Prompt.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

struct PromptCall {
    QString text;
    QString title;
    QString defaultText; // input boxes only
    bool isInput = false;
};

class FakePrompt : public Prompt {
  public:
    // Installs itself for the lifetime of the object.
    FakePrompt() { Prompt::setInstance(this); }
    ~FakePrompt() override { Prompt::setInstance(nullptr); }

    void message(const QString& text, const QString& title, MsgIcon) override {
        calls.push_back({text, title, {}, false});
        if (onMessage) onMessage(text);
    }
    QString input(const QString& prompt, const QString& title, const QString& defaultText) override {
        calls.push_back({prompt, title, defaultText, true});
        if (answers.empty()) return {};
        QString a = answers.front();
        answers.pop_front();
        return a;
    }

    // Questions are recorded apart from messages and answered from yesNo (No when it is empty).
    bool ask(const QString& question, const QString&) override {
        questions << question;
        if (yesNo.empty()) return false;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }

    QStringList messages() const {
        QStringList out;
        for (const auto& c : calls)
            if (!c.isInput) out << c.text;
        return out;
    }

    std::vector<PromptCall> calls;
    std::deque<QString> answers;
    std::deque<bool> yesNo;
    QStringList questions;
    std::function<void(const QString&)> onMessage; // called as each message is shown
};
