// Fuzzes the format patterns: a pattern, then after a zero byte the value (a number's bits after
// 'N', otherwise a text), through every overload of Format.
#include "ui/core/Values.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const size_t patternSize = zero ? size_t(static_cast<const char*>(zero) - bytes) : size;
    const QString pattern = QString::fromUtf8(bytes, qsizetype(patternSize));
    const char* rest = bytes + patternSize + (zero ? 1 : 0);
    const size_t restSize = size - patternSize - (zero ? 1 : 0);

    if (restSize >= 1 + sizeof(double) && rest[0] == 'N') {
        double value;
        std::memcpy(&value, rest + 1, sizeof value);
        (void)values::Format(value, pattern);
        const QDateTime date = values::DoubleToDate(value);
        if (date.isValid()) (void)values::Format(date, pattern);
        (void)values::Format(QVariant(value), pattern);
        (void)values::Format(QVariant(date), pattern);
    } else {
        const QString text = QString::fromUtf8(rest, qsizetype(restSize));
        (void)values::Format(text, pattern);
        (void)values::Format(QVariant(text), pattern);
    }
    (void)values::Format(QVariant(), pattern);
    return 0;
}
