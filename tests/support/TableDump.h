// The diary's rows exactly as stored, for checks that an undo gives back the very same bytes.
#pragma once

#include <QByteArray>
#include <QString>

// Every row of the readings, meals and meal contents tables, in rowid order: the rowid and each
// column's storage class and bytes. Read straight from SQLite, not through the store.
QByteArray DumpDiaryRows(const QString& databasePath);
// Every row of the seed's tables and the dose log, their own columns only (not the ids, change
// times, offsets and sources that a later open adds): what an upgrade must leave as it was.
QByteArray DumpSeedRows(const QString& databasePath);
