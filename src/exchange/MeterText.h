// A meter file read as a stream of lines: its encoding from the byte-order mark, any line end
// (CR LF, LF, LF CR or a bare CR), and a cap on the length of a line, so no file makes the import
// hold more than a few blocks of it.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <optional>

namespace meterimport {

// No meter writes lines near this long; a longer one is a sign of a file that is no export.
inline constexpr qsizetype MaxLineLength = 64 * 1024;

class MeterLines {
  public:
    // Reads from the device's current place, which should be the file's start. Throws
    // ImportRefused for UTF-16 text without a byte-order mark.
    explicit MeterLines(QIODevice& device);
    // The next line without its line end, valid until the next call; false at the end. Throws
    // ImportRefused for a line longer than MaxLineLength, std::runtime_error when reading fails.
    bool next(QStringView& line);
    // The number of the line next() gave last, from 1.
    qint64 lineNumber() const { return number_; }
    qint64 bytesRead() const { return bytes_; }

  private:
    bool fill();
    QIODevice& device_;
    std::optional<QStringDecoder> utf16_; // none: single-byte text
    QString buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
    qint64 number_ = 0;
    qint64 bytes_ = 0;
};

// A field as a message quotes it: at most about 60 characters, with control characters written
// out (\0, \r, \x1b), so a message stays one readable line.
QString Excerpt(QStringView text);

} // namespace meterimport
