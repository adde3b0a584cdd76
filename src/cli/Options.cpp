/*
 * Parses a command's words, finds the word to blame when that fails, and turns --from and --to
 * into a DateRange. ParseWords has to come first, because it registers the options and fills the
 * parser that SingleValue and RangeOptions::read then question. Nothing is printed here: refusals
 * go back as a word or a reason, and the caller adds its own prefix and exit code.
 */
#include "cli/Options.h"

#include <QDate>

namespace {

// A date as the command line takes it: DD/MM/YYYY; an impossible day gives an invalid date.
QDate DayFirstDate(const QString& text) {
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

} // namespace

std::optional<QString> ParseWords(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                                  const QStringList& words) {
    // Makes -from mean the same as --from. By default Qt would read it as the four short options
    // f, r, o and m.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    // The parser skips the first element as the program's name, so one is put in front; otherwise
    // the first real word would be lost.
    if (parser.parse(QStringList{QStringLiteral("glymora-cli")} + words)) return std::nullopt;

    // The parser's own error text is for people and may be translated; find the word instead.
    const auto find = [&](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption& option : options)
            if (option.names().contains(name)) return &option;
        return nullptr;
    };
    const QStringList unknown = parser.unknownOptionNames();
    for (const QString& word : words) {
        // Words after a bare -- are positional, so none of them can be the refused one.
        if (word == QLatin1String("--")) break;
        // A lone "-" is an ordinary word to the parser, and so is anything that does not start
        // with a dash.
        if (word.size() < 2 || !word.startsWith(QLatin1Char('-'))) continue;
        // Strips one or two dashes and whatever follows the first '=': "--url=x" and "-url" both
        // give "url".
        const QString name =
            word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        const QCommandLineOption* option = find(name);
        if (!option && unknown.contains(name)) return word;
        // An option without a value name is a switch. For "--all=1" the name "all" is known, but
        // the '=' gives it a value it cannot take, so the whole word is returned.
        if (option && option->valueName().isEmpty() && word.contains(QLatin1Char('='))) return word;
    }
    // What is left is an option at the end that needs a value.
    return words.isEmpty() ? QString() : words.back();
}

bool SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option, QString& value) {
    const QStringList values = parser.values(option);
    // An option that was not given is a success and leaves value untouched. Callers that need the
    // option must test for an empty value themselves.
    if (values.isEmpty()) return true;
    // Set even when the result is false, so a caller can quote the first value in its message.
    value = values.front();
    return values.size() == 1 && !value.isEmpty();
}

std::optional<QString> RangeOptions::RefusedWord(const QString& word) {
    if (word == QLatin1String("--from") || word == QLatin1String("--to"))
        return word + QStringLiteral(" needs one date");
    return std::nullopt;
}

std::optional<DateRange> RangeOptions::read(const QCommandLineParser& parser, bool required,
                                            QString& why) const {
    QString fromText, toText;
    if (!SingleValue(parser, from, fromText)) {
        // The dereference holds because RefusedWord has an answer for exactly these two words.
        why = *RefusedWord(QStringLiteral("--from"));
        return std::nullopt;
    }
    if (!SingleValue(parser, to, toText)) {
        why = *RefusedWord(QStringLiteral("--to"));
        return std::nullopt;
    }
    if (fromText.isEmpty() && toText.isEmpty()) {
        // A default DateRange stands for all data.
        if (!required) return DateRange();
        why = QStringLiteral("a range is needed: --from and --to");
        return std::nullopt;
    }
    if (fromText.isEmpty() || toText.isEmpty()) {
        why = QStringLiteral("--from and --to go together");
        return std::nullopt;
    }
    // Checks --from before --to, so with two bad dates the message names --from.
    for (const auto& [name, text] : {std::pair{"--from", &fromText}, std::pair{"--to", &toText}}) {
        if (!DayFirstDate(*text).isValid()) {
            why = QStringLiteral("%1 \"%2\" is not a DD/MM/YYYY date").arg(QLatin1String(name), *text);
            return std::nullopt;
        }
    }
    const DateRange range(DayFirstDate(fromText), DayFirstDate(toText));
    // The end day is not part of the range: from the 1st to the 2nd holds one day, from the 1st to
    // the 1st holds none and is refused, as is an end before the start.
    if (range.empty()) {
        why = QStringLiteral("--from %1 --to %2 holds no day: --to is the first day left out")
                  .arg(fromText, toText);
        return std::nullopt;
    }
    return range;
}
