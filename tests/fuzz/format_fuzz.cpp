// Fuzzes the format patterns through every overload of Format (see FuzzChecks.h for the input).
#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzzchecks::CheckFormat(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
