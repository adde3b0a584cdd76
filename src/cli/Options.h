// Reading a glymora-cli command's words with QCommandLineParser: options anywhere among them,
// a value after a space or '=', and the refused word named as the program's messages name it.
#pragma once

#include "base/DateRange.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

// Parses the words with the given options. Returns the first word that could not be taken (an
// unknown option, a switch given a value, an option without its value), or none when all were.
std::optional<QString> ParseWords(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                                  const QStringList& words);

// The option's value into value, when it is given; false when it is given more than once or
// empty.
bool SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option, QString& value);

// --from DD/MM/YYYY --to DD/MM/YYYY as every command reads them: both or neither (all data), and
// --to is the first day left out. Each refusal is worded here, once.
class RangeOptions {
  public:
    const QCommandLineOption from{QStringLiteral("from"), QString(), QStringLiteral("date")};
    const QCommandLineOption to{QStringLiteral("to"), QString(), QStringLiteral("date")};

    // "--from needs one date" when ParseWords refused one of the two, else none.
    static std::optional<QString> RefusedWord(const QString& word);
    // The range given, or all data when neither option is (unless required). Otherwise none,
    // and why says what was wrong.
    std::optional<DateRange> read(const QCommandLineParser& parser, bool required, QString& why) const;
};
