/*
 * Turns a device's bytes into numbered lines of text, one block at a time. The constructor reads
 * the first block and settles the encoding from it; next() then looks for a line end from pos_ on
 * and calls fill() while the buffer cannot tell where the line stops. They share buffer_, pos_ and
 * atEnd_, and fill() moves the buffered text, so a line handed out is valid only until the next
 * call. Excerpt() makes pieces of such text fit for messages.
 */
#include "exchange/MeterText.h"

#include "exchange/MeterImport.h"

#include <algorithm>

namespace meterimport {
namespace {

constexpr qint64 BlockSize = 64 * 1024;

bool isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r';
}

// Plain ASCII text in UTF-16 has a zero in every other byte: in the odd places for little-endian,
// in the even ones for big-endian. Single-byte text and binary data have few zeros, or scattered.
bool looksLikeUtf16(const char* bytes, qint64 size) {
    const qint64 pairs = std::min<qint64>(size, 4096) / 2;
    if (pairs < 2) return false;
    qint64 evenZeros = 0, oddZeros = 0;
    for (qint64 i = 0; i < pairs; ++i) {
        evenZeros += bytes[2 * i] == 0;
        oddZeros += bytes[2 * i + 1] == 0;
    }
    // A full sample of 4096 bytes has 2048 pairs: "most" then needs at least 1536 zeros and "few"
    // allows at most 204.
    const auto most = [&](qint64 n) { return n * 4 >= pairs * 3; };
    const auto few = [&](qint64 n) { return n * 10 < pairs; };
    return (most(oddZeros) && few(evenZeros)) || (most(evenZeros) && few(oddZeros));
}

} // namespace

MeterLines::MeterLines(QIODevice& device) : device_(device) {
    char start[BlockSize];
    const qint64 n = device_.read(start, BlockSize);
    if (n < 0)
        throw std::runtime_error(
            QStringLiteral("The file cannot be read: %1").arg(device_.errorString()).toStdString());
    bytes_ = n;
    atEnd_ = n == 0;
    const QByteArrayView first(start, n);
    // The mark is looked for before the zero test below, which could otherwise refuse marked
    // UTF-16 too. The decoder is kept because it carries a character split between two blocks over
    // to the next call.
    if (first.startsWith("\xFF\xFE") || first.startsWith("\xFE\xFF")) {
        utf16_.emplace(first.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        buffer_ = (*utf16_)(first.sliced(2));
        return;
    }
    if (looksLikeUtf16(start, n))
        throw ImportRefused(0, NotMeterExportMessage(QStringLiteral(
                                   "it is UTF-16 text without a byte-order mark. Save it as UTF-8, or as "
                                   "UTF-16 with a byte-order mark, and import it again.")));
    // The meter's own files are single-byte text; a UTF-8 mark is dropped.
    buffer_ = QString::fromLatin1(first.startsWith("\xEF\xBB\xBF") ? first.sliced(3) : first);
}

bool MeterLines::fill() {
    buffer_.remove(0, pos_);
    pos_ = 0;
    if (atEnd_) return false;
    char block[BlockSize];
    const qint64 n = device_.read(block, BlockSize);
    if (n < 0)
        throw std::runtime_error(
            QStringLiteral("The file cannot be read: %1").arg(device_.errorString()).toStdString());
    bytes_ += n;
    // Only a read of no bytes counts as the end; a short block does not.
    atEnd_ = n == 0;
    if (utf16_)
        buffer_ += (*utf16_)(QByteArrayView(block, n));
    else
        buffer_ += QLatin1StringView(block, n);
    return true;
}

bool MeterLines::next(QStringView& line) {
    for (;;) {
        const QChar* data = buffer_.constData();
        const qsizetype size = buffer_.size();
        qsizetype end = pos_;
        while (end < size && !isLineEnd(data[end]))
            ++end;
        // Tested whether or not a line end was found, so a file without any is refused once past
        // the cap instead of being gathered whole.
        if (end - pos_ > MaxLineLength)
            throw ImportRefused(number_ + 1, QStringLiteral("the line is longer than %1 characters (\"%2\")")
                                                 .arg(MaxLineLength)
                                                 .arg(Excerpt(QStringView(data + pos_, end - pos_))));
        const bool found = end < size;
        // A two-character line end may be split between blocks: its second half is looked at first.
        if (found ? end + 1 < size || atEnd_ : atEnd_) {
            // A closing line end gives no extra empty line: "a\n" and "a" are both one line.
            if (!found && pos_ == size) return false;
            line = QStringView(data + pos_, end - pos_);
            pos_ = end;
            if (found) {
                const QChar first = data[pos_++];
                // Only two different characters pair up: "\r\n" is one line end, "\n\n" is two
                // with an empty line between them.
                if (pos_ < size && isLineEnd(data[pos_]) && data[pos_] != first) ++pos_;
            }
            ++number_;
            return true;
        }
        fill();
    }
}

QString Excerpt(QStringView text) {
    constexpr qsizetype shown = 60;
    QString out;
    for (qsizetype i = 0; i < text.size() && i < shown; ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0)
            out += u"\\0";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\t')
            out += u"\\t";
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            out += text[i];
    }
    // The cap counts characters of the text, not of the result: 60 escapes such as \x1b make 240
    // characters before the dots.
    if (text.size() > shown) out += u"...";
    return out;
}

} // namespace meterimport
