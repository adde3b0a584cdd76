/*
 * Wraps SQLite's default VFS in one that passes calls on and can make a chosen write or sync
 * return an I/O error. Registered() sets up the wrapper once; Open then gives each file the
 * kMethods table, whose Write and Sync ask Fails() before they forward. Arm, Disarm and the
 * counters work on atomics shared by all connections through this VFS, so one test arms a fault at
 * a time. DefaultScope routes plain opens through the wrapper. The second half holds helpers that
 * inspect a database through the real VFS and write a sample meter file.
 */
#include "support/FaultVfs.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <sqlite3.h>
#include <stdexcept>

namespace faultvfs {
namespace {

// Holds an Op as an int. The settings are atomics so that a test can arm and read them while
// connections work on other threads.
std::atomic<int> armedOp{-1}; // -1: disarmed
std::atomic<int> failAt{0};
std::atomic<bool> stickyFault{false};
std::atomic<int> writes{0};
std::atomic<int> syncs{0};
std::atomic<bool> fired{false};

// Set by Registered() before the wrapper is registered, so the VFS functions below can use it
// without a check.
sqlite3_vfs* real = nullptr;

// Counts the call and says whether it is to fail.
bool Fails(Op op, std::atomic<int>& counter) {
    // Counted even when nothing is armed or the other op is, so Writes() and Syncs() report both.
    // With failAt 2, call 1 passes and call 2 fails; call 3 fails only if sticky.
    const int n = ++counter;
    if (armedOp.load() != int(op)) return false;
    const int at = failAt.load();
    if (n == at || (stickyFault.load() && n > at)) {
        fired = true;
        return true;
    }
    return false;
}

// SQLite hands back a sqlite3_file pointer that is cast to this struct, so base must stay the
// first member. The real file lives in the same allocation, right behind it.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* R(sqlite3_file* f) {
    return reinterpret_cast<FaultFile*>(f)->real;
}

int Close(sqlite3_file* f) {
    return R(f)->pMethods->xClose(R(f));
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return R(f)->pMethods->xRead(R(f), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    // Fails before forwarding, so nothing of this write reaches the real file.
    if (Fails(Op::Write, writes)) return SQLITE_IOERR_WRITE;
    return R(f)->pMethods->xWrite(R(f), buf, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return R(f)->pMethods->xTruncate(R(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    if (Fails(Op::Sync, syncs)) return SQLITE_IOERR_FSYNC;
    return R(f)->pMethods->xSync(R(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return R(f)->pMethods->xFileSize(R(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return R(f)->pMethods->xLock(R(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return R(f)->pMethods->xUnlock(R(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return R(f)->pMethods->xCheckReservedLock(R(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return R(f)->pMethods->xFileControl(R(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return R(f)->pMethods->xSectorSize(R(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return R(f)->pMethods->xDeviceCharacteristics(R(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return R(f)->pMethods->xShmMap(R(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return R(f)->pMethods->xShmLock(R(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    R(f)->pMethods->xShmBarrier(R(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return R(f)->pMethods->xShmUnmap(R(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    const sqlite3_io_methods* m = R(f)->pMethods;
    // kMethods declares version 3, so SQLite may call this even when the real file has no xFetch.
    // A null pointer with SQLITE_OK makes it fall back to xRead.
    if (m->iVersion < 3 || !m->xFetch) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return m->xFetch(R(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    const sqlite3_io_methods* m = R(f)->pMethods;
    if (m->iVersion < 3 || !m->xUnfetch) return SQLITE_OK;
    return m->xUnfetch(R(f), offset, p);
}

// Filled by position, so the order must follow sqlite3_io_methods. The leading 3 is the version
// that includes Fetch and Unfetch.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ff = reinterpret_cast<FaultFile*>(file);
    // Points just past the FaultFile, into the extra room that szOsFile asks SQLite to allocate.
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    // Cleared first because a failing xOpen may leave it unset, and the test after the call would
    // then read whatever the memory held.
    ff->real->pMethods = nullptr;
    const int rc = real->xOpen(real, name, ff->real, flags, outFlags);
    // The engine closes a file whose methods are set, even when the open failed.
    ff->base.pMethods = ff->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return real->xDelete(real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return real->xAccess(real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return real->xFullPathname(real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return real->xDlOpen(real, name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
    real->xDlError(real, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return real->xDlSym(real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    real->xDlClose(real, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return real->xRandomness(real, size, out);
}
int Sleep(sqlite3_vfs*, int micros) {
    return real->xSleep(real, micros);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return real->xCurrentTime(real, out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return real->xGetLastError ? real->xGetLastError(real, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return real->xCurrentTimeInt64(real, out);
}

sqlite3_vfs* Registered() {
    static sqlite3_vfs* vfs = [] {
        // Looked up before v is registered, so the wrapper forwards to the default of that moment
        // and not to itself. The static initialiser runs this once.
        real = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs v{};
        v.iVersion = 2;
        // Room for both structs: with a 16-byte FaultFile and a real file of 120 bytes, SQLite
        // allocates 136.
        v.szOsFile = int(sizeof(FaultFile)) + real->szOsFile;
        v.mxPathname = real->mxPathname;
        v.zName = kName;
        v.xOpen = Open;
        v.xDelete = Delete;
        v.xAccess = Access;
        v.xFullPathname = FullPathname;
        v.xDlOpen = DlOpen;
        v.xDlError = DlError;
        v.xDlSym = DlSym;
        v.xDlClose = DlClose;
        v.xRandomness = Randomness;
        v.xSleep = Sleep;
        v.xCurrentTime = CurrentTime;
        v.xGetLastError = GetLastError;
        v.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 0 leaves the default VFS as it is; only opens that name kName, or run inside a
        // DefaultScope, come through here.
        sqlite3_vfs_register(&v, 0);
        return &v;
    }();
    return vfs;
}

} // namespace

sqlite3_vfs* Vfs() {
    return Registered();
}

void Arm(Op op, int nth, bool sticky) {
    Registered();
    // Disarmed while the counters and settings change, and armed last, so a call on another thread
    // does not meet a half-set fault. Arm(Op::Sync, 2) lets one sync pass and fails the next.
    armedOp = -1;
    writes = 0;
    syncs = 0;
    fired = false;
    failAt = nth;
    stickyFault = sticky;
    armedOp = int(op);
}

// Also clears the counts and the fired flag, so a test must read Writes(), Syncs() and Fired()
// before this, or before its DefaultScope ends.
void Disarm() {
    armedOp = -1;
    writes = 0;
    syncs = 0;
    fired = false;
}

int Writes() {
    return writes;
}
int Syncs() {
    return syncs;
}
bool Fired() {
    return fired;
}

// Remembers the current default before the body replaces it.
DefaultScope::DefaultScope() : previous_(sqlite3_vfs_find(nullptr)) {
    sqlite3_vfs_register(Registered(), 1);
}

DefaultScope::~DefaultScope() {
    Disarm();
    // Registering the old default again makes it the default; ours stays findable by name.
    sqlite3_vfs_register(previous_, 1);
}

} // namespace faultvfs

namespace faultvfs {
namespace {

// Opens without SQLITE_OPEN_CREATE, so a wrong path throws instead of leaving a new empty
// database. The caller closes the returned connection.
sqlite3* OpenPlain(const QString& databasePath) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(databasePath);
    // By name of the real default, whatever the default is at the moment.
    const char* vfs = sqlite3_vfs_find("unix") ? "unix" : nullptr;
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, vfs) != SQLITE_OK) {
        // Copied before the close, because the text belongs to the connection. SQLite usually
        // returns a handle even when the open fails, and that handle still has to be closed.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + databasePath.toStdString() + ": " + message);
    }
    // Waits up to five seconds for a lock held by another connection before reporting busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace

// A failure to prepare or step is added as a finding, so it shows up in the text rather than as an
// exception; only a failed open throws.
QString IntegrityCheck(const QString& databasePath) {
    sqlite3* db = OpenPlain(databasePath);
    sqlite3_stmt* stmt = nullptr;
    QStringList findings;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        findings << QString::fromUtf8(sqlite3_errmsg(db));
    int rc;
    while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        findings << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // rc is set only when there is a statement, hence the test of stmt first.
    if (stmt && rc != SQLITE_DONE) findings << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return findings.join(QLatin1Char('\n'));
}

// Uses -1 to mark a failed query or one without a row, and throws for it. The SQL must therefore
// be one whose answer cannot be negative, such as a count. A NULL result reads as 0.
qint64 CountOf(const QString& databasePath, const char* sql) {
    sqlite3* db = OpenPlain(databasePath);
    sqlite3_stmt* stmt = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    // Taken before the finalize and close, after which the connection's message is gone.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (value < 0) throw std::runtime_error(std::string(sql) + ": " + message);
    return value;
}

void WriteMeterFile(const QString& filePath, int readings) {
    QByteArray text = "\"Glucose meter export\"\r\n\"Date\",\"Time\",\"mmol/L\"\r\n";
    // A reading takes 29 or 30 bytes with its line end, so 32 each avoids growing the buffer.
    text.reserve(text.size() + qsizetype(readings) * 32);
    // UTC has no clock changes, so the five-minute steps leave no gap and repeat no time.
    QDateTime t(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < readings; ++i, t = t.addSecs(300)) {
        text += t.toString(QStringLiteral("\"dd/MM/yyyy\",\"hh:mm:ss\",")).toLatin1();
        // Values climb from 4.0 to 11.9 in steps of 0.1 and start again after 80 readings. Reading
        // 1 is written as "01/01/2010","00:05:00",4.1.
        text += QByteArray::number(4.0 + (i % 80) / 10.0, 'f', 1);
        text += "\r\n";
    }
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + filePath.toStdString());
}

} // namespace faultvfs
