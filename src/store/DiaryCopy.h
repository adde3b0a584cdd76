// A whole copy of a diary through SQLite's online backup, for moving it to a new place.
#pragma once

#include <QString>

namespace store {

// Copies the diary at from into a new file at to. Throws DbError when from is not there, when
// anything is at to already (it is never replaced), or when the engine fails; then no file is
// left at to.
void CopyDiary(const QString& from, const QString& to);

} // namespace store
