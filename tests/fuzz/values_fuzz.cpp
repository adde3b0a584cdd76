// Fuzzes the numeric and date tests and conversions: on texts, and on the numbers they give.
#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault =
        fuzzchecks::CheckValues(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!fault.empty()) {
        std::fprintf(stderr, "values: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
