// A reader of comma-separated text with RFC 4180 quoting; an empty unquoted field is Null.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace store::detail {

class CsvReader {
  public:
    explicit CsvReader(QByteArray data);
    // The next record's fields, or false at the end. Throws DbError on an unclosed quote.
    bool next(std::vector<std::optional<QString>>& fields);
    int line() const { return recordLine_; }

  private:
    QByteArray data_;
    qsizetype pos_ = 0;
    int lineNo_ = 1;
    int recordLine_ = 0;
};

} // namespace store::detail
