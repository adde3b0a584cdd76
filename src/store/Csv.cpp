/*
 * Reads records from one byte buffer in a single forward pass, each next() resuming where the last
 * stopped. Separators are sought in the raw bytes and a field is decoded only once complete, which
 * works because UTF-8 never uses those byte values inside a longer character. Errors name the line
 * where the record began.
 */
#include "store/Csv.h"

#include "store/Database.h"

namespace store::detail {

CsvReader::CsvReader(QByteArray data) : data_(std::move(data)) {
    // Left in place, the byte order mark would join the first field and hide its opening quote.
    if (data_.startsWith("\xEF\xBB\xBF")) pos_ = 3;
}

bool CsvReader::next(std::vector<std::optional<QString>>& fields) {
    fields.clear();
    const qsizetype n = data_.size();
    // Blank lines between records are skipped.
    while (pos_ < n && (data_[pos_] == '\n' || data_[pos_] == '\r')) {
        if (data_[pos_] == '\n') ++lineNo_;
        ++pos_;
    }
    if (pos_ >= n) return false;
    recordLine_ = lineNo_;
    for (;;) {
        QByteArray field;
        bool quoted = false;
        if (pos_ < n && data_[pos_] == '"') {
            quoted = true;
            ++pos_;
            for (;;) {
                if (pos_ >= n)
                    throw DbError(QStringLiteral("line %1: a quoted field is not closed").arg(recordLine_));
                const char c = data_[pos_];
                if (c == '"') {
                    // A doubled quote stands for one: "a""b" yields a"b.
                    if (pos_ + 1 < n && data_[pos_ + 1] == '"') {
                        field += '"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c == '\n') ++lineNo_;
                field += c;
                ++pos_;
            }
            if (pos_ < n && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n')
                throw DbError(QStringLiteral("line %1: text after a closing quote").arg(recordLine_));
        } else {
            while (pos_ < n && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n')
                field += data_[pos_++];
        }
        // The record a,,"" yields a, Null and an empty text.
        if (quoted || !field.isEmpty())
            fields.emplace_back(QString::fromUtf8(field));
        else
            fields.emplace_back(std::nullopt);
        // A comma promises another field, so a record ending in one gets a final Null.
        if (pos_ < n && data_[pos_] == ',') {
            ++pos_;
            continue;
        }
        // CR LF ends one record; a lone CR does too, but leaves the line count as it was.
        if (pos_ < n && data_[pos_] == '\r') ++pos_;
        if (pos_ < n && data_[pos_] == '\n') {
            ++pos_;
            ++lineNo_;
        }
        return true;
    }
}

} // namespace store::detail
