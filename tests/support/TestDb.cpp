#include "support/TestDb.h"

#include "store/Schema.h"

QString testDataPath(const QString& name) { return QStringLiteral(GLYMORA_TEST_DATA "/") + name; }

TestDb::TestDb(const QString& foodsCsv)
{
    path_ = dir_.filePath("Nutrition.mdb");
    store::CreateDatabase(path_, foodsCsv.isEmpty() ? testDataPath("foods_small.csv") : foodsCsv);
}
