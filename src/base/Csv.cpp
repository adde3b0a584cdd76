/*
 * Splits comma-separated text into fields, one line at a time or record by record over a whole
 * text. SplitLine and Reader::next both step through readField, which stops on the character that
 * ended the field and leaves it to its caller to step over. Reader keeps its position and line
 * count between calls, so records come out in order and once each. SplitViews knows nothing of
 * quotes.
 */
#include "base/Csv.h"

namespace csv {

namespace {

struct Field {
    QString text;
    bool quoted = false;
};

// The field at pos, which is left on what ended it: the separator, a line end (when lineEnds is
// true) or the end of the text. Line ends inside quotes are counted in newlines.
Field readField(QStringView text, qsizetype& pos, QChar separator, bool lineEnds, Fault& fault,
                int& newlines) {
    const qsizetype n = text.size();
    auto ends = [&](QChar c) { return c == separator || (lineEnds && (c == u'\r' || c == u'\n')); };
    Field f;
    if (pos < n && text[pos] == u'"') {
        f.quoted = true;
        ++pos;
        for (;;) {
            if (pos >= n) {
                fault = Fault::UnclosedQuote;
                return f;
            }
            const QChar c = text[pos];
            if (c == u'"') {
                if (pos + 1 < n && text[pos + 1] == u'"') {
                    f.text += c;
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            if (c == u'\n') ++newlines;
            f.text += c;
            ++pos;
        }
        // An earlier fault is kept, and the stray text joins the field below: "ab"c reads as abc.
        if (pos < n && !ends(text[pos]) && fault == Fault::None) fault = Fault::TextAfterQuote;
    }
    while (pos < n && !ends(text[pos]))
        f.text += text[pos++];
    return f;
}

} // namespace

QList<QStringView> SplitViews(QStringView line, QChar separator) {
    return line.split(separator);
}

QStringList SplitLine(QStringView line, QChar separator, Fault* fault) {
    QStringList fields;
    Fault found = Fault::None;
    int newlines = 0;
    qsizetype pos = 0;
    for (;;) {
        fields << readField(line, pos, separator, false, found, newlines).text;
        // The end is tested before stepping over a separator, so "a," still gives a second, empty
        // field, and an empty line gives one.
        if (pos >= line.size()) break;
        ++pos; // the separator
    }
    if (fault) *fault = found;
    return fields;
}

Reader::Reader(QString text) : text_(std::move(text)) {
    // Starting at 1 steps over the byte-order mark, which would otherwise become part of the first
    // field.
    if (text_.startsWith(QChar(0xFEFF))) pos_ = 1;
}

bool Reader::next(std::vector<std::optional<QString>>& fields, Fault& fault) {
    fields.clear();
    fault = Fault::None;
    const qsizetype n = text_.size();
    while (pos_ < n && (text_[pos_] == u'\n' || text_[pos_] == u'\r')) {
        if (text_[pos_] == u'\n') ++lineNo_;
        ++pos_;
    }
    if (pos_ >= n) return false;
    recordLine_ = lineNo_;
    for (;;) {
        Field f = readField(text_, pos_, u',', true, fault, lineNo_);
        // Quotes tell an empty text from Null: a,"",, gives a, an empty text, Null and Null.
        if (f.quoted || !f.text.isEmpty())
            fields.emplace_back(std::move(f.text));
        else
            fields.emplace_back(std::nullopt);
        if (pos_ < n && text_[pos_] == u',') {
            ++pos_;
            continue;
        }
        if (pos_ < n && text_[pos_] == u'\r') ++pos_;
        if (pos_ < n && text_[pos_] == u'\n') {
            ++pos_;
            ++lineNo_;
        }
        return true;
    }
}

} // namespace csv
