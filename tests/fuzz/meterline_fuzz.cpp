// Fuzzes one meter-file line through the parser the import uses.
#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault =
        fuzzchecks::CheckMeterLine(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!fault.empty()) {
        std::fprintf(stderr, "meter line: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
