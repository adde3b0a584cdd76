// A zipped export (xDrip+ shares its CSV so): the one CSV inside, read whole with libzip.
#include "base/OutputFile.h"
#include "exchange/MeterFormats.h"

#include <memory>
#include <zip.h>

namespace meterimport {
namespace {

// More than any export holds: a bound on what an archive can make the import hold in memory.
constexpr zip_uint64_t MaxUnzipped = 256ull * 1024 * 1024;

QString zipFault(const QString& what) {
    return NotMeterExportMessage(QStringLiteral("it is a zip archive, but %1.").arg(what));
}

} // namespace

QByteArray UnzippedExport(const QString& path) {
    int error = 0;
    const std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(output::NativeName(path).constData(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive) throw ImportRefused(0, zipFault(QStringLiteral("it cannot be opened")));
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            continue;
        if (!QString::fromUtf8(st.name).endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) continue;
        if (st.size > MaxUnzipped)
            throw ImportRefused(0, zipFault(QStringLiteral("the CSV in it is larger than 256 MB")));
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0), &zip_fclose);
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        if (!entry || zip_fread(entry.get(), bytes.data(), st.size) != zip_int64_t(st.size))
            throw ImportRefused(0, zipFault(QStringLiteral("the CSV in it cannot be read")));
        return bytes;
    }
    throw ImportRefused(0, zipFault(QStringLiteral("it holds no CSV export")));
}

} // namespace meterimport
