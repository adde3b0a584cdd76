// The diary's schema: tables, saved queries (views) and reading types, and first-run seeding.
#pragma once

#include <QString>

namespace store {

// Creates a new diary database at path (which must not exist), with the food table read from
// foodsCsv. Throws DbError on failure, leaving no file behind.
void CreateDatabase(const QString& path, const QString& foodsCsv);
// The same when path is missing; false, touching nothing, when a file of that name exists or
// another program made it meanwhile.
bool CreateDatabaseIfMissing(const QString& path, const QString& foodsCsv);

// The food table shipped with the program.
QString DefaultFoodsCsv();

} // namespace store
