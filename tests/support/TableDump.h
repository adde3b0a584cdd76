// The diary's rows exactly as stored, for checks that an undo gives back the very same bytes.
#pragma once

#include <QByteArray>
#include <QString>

// Every row of the readings, meals and meal contents tables, in rowid order: the rowid and each
// column's storage class and bytes. Read straight from SQLite, not through the store.
QByteArray DumpDiaryRows(const QString& databasePath);
