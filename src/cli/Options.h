// Reading a glymora-cli command's words with QCommandLineParser: options anywhere among them,
// a value after a space or '=', and the refused word named as the program's messages name it.
#pragma once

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

// A date as the command line takes it: DD/MM/YYYY, an impossible day refused.
bool IsDayFirstDate(const QString& text);
