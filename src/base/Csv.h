// Comma-separated fields as RFC 4180 quotes them: a field that starts with a quote runs to its
// closing quote, and "" inside it is one quote. The store's food table and the import's layouts
// both read their fields here.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace csv {

// What was wrong with a record; a lenient reader takes the fields as read all the same (the rest
// of the text for an unclosed quote, the text after a closing quote added to its field).
enum class Fault { None, UnclosedQuote, TextAfterQuote };

// The fields of one line (without its line end) at each separator.
QStringList SplitLine(QStringView line, QChar separator = u',', Fault* fault = nullptr);

// The fields of a line split at every separator, quotes and all, as views into the line.
QList<QStringView> SplitViews(QStringView line, QChar separator = u',');

// Records of a whole text, whose quoted fields may hold line ends. Blank lines between records are
// skipped, a byte-order mark is dropped, and an empty unquoted field is Null.
class Reader {
  public:
    explicit Reader(QString text);
    // The next record's fields, or false at the end.
    bool next(std::vector<std::optional<QString>>& fields, Fault& fault);
    // The line the last record started on, from 1.
    int line() const { return recordLine_; }

  private:
    QString text_;
    qsizetype pos_ = 0;
    int lineNo_ = 1;
    int recordLine_ = 0;
};

} // namespace csv
