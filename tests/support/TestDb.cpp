/*
 * Builds a test's diary database in a temporary folder that lives as long as the TestDb, and
 * locates or writes fixture files.
 */
#include "support/TestDb.h"

#include "store/Schema.h"

#include <QFile>

QString testDataPath(const QString& name) {
    return QStringLiteral(GLYMORA_TEST_DATA "/") + name;
}

QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    // The QFile's destructor closes the file, so the content is flushed before the caller uses the
    // path.
    return path;
}

TestDb::TestDb(const QString& foodsCsv) {
    path_ = dir_.filePath("Nutrition.mdb");
    store::CreateDatabase(path_, foodsCsv.isEmpty() ? testDataPath("foods_small.csv") : foodsCsv);
}
