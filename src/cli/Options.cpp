#include "cli/Options.h"

#include <QDate>

std::optional<QString> ParseWords(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                                  const QStringList& words) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    if (parser.parse(QStringList{QStringLiteral("glymora-cli")} + words)) return std::nullopt;

    // The parser's own error text is for people and may be translated; find the word instead.
    const auto find = [&](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption& option : options)
            if (option.names().contains(name)) return &option;
        return nullptr;
    };
    const QStringList unknown = parser.unknownOptionNames();
    for (const QString& word : words) {
        if (word == QLatin1String("--")) break;
        if (word.size() < 2 || !word.startsWith(QLatin1Char('-'))) continue;
        const QString name =
            word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        const QCommandLineOption* option = find(name);
        if (!option && unknown.contains(name)) return word;
        if (option && option->valueName().isEmpty() && word.contains(QLatin1Char('='))) return word;
    }
    // What is left is an option at the end that needs a value.
    return words.isEmpty() ? QString() : words.back();
}

bool SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option, QString& value) {
    const QStringList values = parser.values(option);
    if (values.isEmpty()) return true;
    value = values.front();
    return values.size() == 1 && !value.isEmpty();
}

bool IsDayFirstDate(const QString& text) {
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid();
}
