// Fuzzes one meter-file line through the parser the import uses.
#include "report/MeterImport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The import reads each line as Latin-1 text; UTF-8 is tried as well for other characters.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        const meterimport::MeterLine line = meterimport::ParseMeterLine(text);
        switch (line.kind) {
        case meterimport::MeterLine::Reading:
            // A stored reading needs a real time and a real number.
            if (!line.time.isValid() || line.time.timeSpec() != Qt::UTC) std::abort();
            if (!std::isfinite(line.level)) std::abort();
            break;
        case meterimport::MeterLine::Faulty:
            if (line.fault.isEmpty()) std::abort();
            break;
        case meterimport::MeterLine::Skipped:
            break;
        }
    }
    return 0;
}
