// A test SQLite VFS over the default one that fails the Nth xWrite or xSync (counted over every
// file the engine writes: the database, its WAL and journals) with an I/O error, so a test can
// break a command part way through.
#pragma once

#include <QString>

struct sqlite3_vfs;

namespace faultvfs {

enum class Op { Write, Sync };

// The VFS registered under this name (on first use of anything here).
inline constexpr const char* kName = "glymora-fault";
sqlite3_vfs* Vfs();

// From now on, the nth call of op (1-based, counted from this call) fails; with sticky, every
// call of op after it fails too (a full or dead disk), otherwise only that one.
void Arm(Op op, int nth, bool sticky = false);
void Disarm();
// Calls of each op since the last Arm or Disarm, and whether a call was failed.
int Writes();
int Syncs();
bool Fired();

// Makes the fault VFS the default for the scope, so the store's plain sqlite3_open_v2 goes
// through it; restores the previous default and disarms on leaving. Connections opened inside
// must be closed before the scope ends.
class DefaultScope {
  public:
    DefaultScope();
    ~DefaultScope();
    DefaultScope(const DefaultScope&) = delete;
    DefaultScope& operator=(const DefaultScope&) = delete;

  private:
    sqlite3_vfs* previous_;
};

// What a fault test looks at afterwards, through the plain default VFS (so it is never broken):
// "ok" or the engine's findings, and the first column of the first row of a query.
QString IntegrityCheck(const QString& databasePath);
qint64 CountOf(const QString& databasePath, const char* sql);

// A meter export of `readings` five-minute readings from 01/01/2010 00:00, header lines first.
void WriteMeterFile(const QString& filePath, int readings);

} // namespace faultvfs
