// A fresh database file in a temporary folder for each test.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestDb {
  public:
    // A new, empty diary database (schema, queries, reading types; foods from the given CSV, or
    // the small fixture tests/data/foods_small.csv when none is given).
    explicit TestDb(const QString& foodsCsv = {});
    QString path() const { return path_; }
    QString dir() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
    QString path_;
};

QString testDataPath(const QString& name);
// Writes content to a file of that name in dir; returns its path.
QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content);
