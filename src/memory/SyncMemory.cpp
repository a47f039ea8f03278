/*
 * Keeps in one SQLite database the options of each profile, the state of an entry's files on both
 * sides as last recorded, and the steps of the last run. The connection is made on first use by
 * open(); the reading methods return defaults without creating the database when its file does not
 * exist. saveRun stores records and steps in one transaction, loadRecord hands the record back,
 * and lastRun followed by finishUndo serves an undo. A record lives either as one blob in
 * entries.record or as rows in files, and recordIsWhole decides which form counts. Failures come
 * back as MaybeFailure, and an empty one means success.
 */
#include "memory/SyncMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string_view>
#include <unordered_map>

namespace {

// Runs at each open, hence IF NOT EXISTS throughout. The id of entries is an INTEGER PRIMARY KEY
// and so the row's rowid, which the incremental blob calls need to find the record. No foreign
// keys are declared: whoever deletes runs must delete their steps too.
constexpr const char* Schema = R"(
CREATE TABLE IF NOT EXISTS profiles(
    id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,
    memory INTEGER NOT NULL DEFAULT 0, keep_days INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS entries(
    id INTEGER PRIMARY KEY, profile INTEGER NOT NULL, source BLOB NOT NULL, target BLOB NOT NULL,
    recorded INTEGER NOT NULL DEFAULT 0, file_count INTEGER NOT NULL DEFAULT 0,
    path_bytes INTEGER NOT NULL DEFAULT 0, source_disk BLOB, target_disk BLOB, source_mounts BLOB,
    target_mounts BLOB, record BLOB,
    UNIQUE(profile, source, target));
CREATE TABLE IF NOT EXISTS files(
    entry INTEGER NOT NULL, path BLOB NOT NULL,
    source_size INTEGER, source_time INTEGER, target_size INTEGER, target_time INTEGER,
    PRIMARY KEY(entry, path)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, profile INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS steps(
    run INTEGER NOT NULL, seq INTEGER NOT NULL, kind INTEGER NOT NULL, path BLOB NOT NULL,
    kept BLOB, size INTEGER, time INTEGER, root_length INTEGER,
    entry INTEGER, rel BLOB, had_record INTEGER,
    source_size INTEGER, source_time INTEGER, target_size INTEGER, target_time INTEGER,
    PRIMARY KEY(run, seq)) WITHOUT ROWID;
)";

// Paths and folder names go into BLOB columns. SQLite does not hold a blob equal to a text value,
// so lookups must bind these bytes just as the inserts did.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// An entry's record as one blob: a mark, the number of files, then per file
// the length of its path, the path, and its size and time on each side (-1
// for a side without it), little-endian.
constexpr char RecordMark[4] = {'V', 'R', 'C', '1'};
// 4 bytes of mark and 8 of count make 12.
constexpr size_t RecordHeaderBytes = sizeof(RecordMark) + 8;
// The length takes 4 bytes and the four numbers 32, so 36 in all: a file with a 5-byte path takes
// 41 bytes, and a blob holding just that file 53.
constexpr size_t FileFixedBytes = 4 + 4 * 8;
// Pieces a blob is written and read in.
constexpr size_t PieceBytes = 1 << 16;

// Writes 16 bytes at the given place, size first. An absent file becomes size -1 and time 0, so an
// empty file (size 0) stays distinct from a missing one.
void putState(char* at, const FileState& state)
{
    qToLittleEndian<qint64>(state.present() ? state.sizeBytes : -1, at);
    qToLittleEndian<qint64>(state.present() ? state.modifiedNs : 0, at + 8);
}

// The reverse of putState: a negative size means absent, and the time beside it is not read.
FileState stateAt(const char* at)
{
    const qint64 size = qFromLittleEndian<qint64>(at);
    if (size < 0)
        return {};
    return {size, qFromLittleEndian<qint64>(at + 8)};
}

} // namespace

// A prepared statement, finalised when it goes.
class SyncMemory::Statement
{
public:
    // A failed prepare leaves m_stmt null. SQLite answers binds and steps on a null statement with
    // an error instead of crashing, so callers may bind first and test ok() later.
    Statement(sqlite3* db, const char* sql)
    {
        m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_ok; }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bind(int index, const QByteArray& bytes)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries such as
        // utf8(profile), which are gone before the statement is stepped.
        sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    // A state as two columns: size and time, or two NULLs when the file is not there.
    void bind(int index, const FileState& state)
    {
        if (state.present()) {
            bind(index, state.sizeBytes);
            bind(index + 1, state.modifiedNs);
        } else {
            bindNull(index);
            bindNull(index + 1);
        }
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(m_stmt); }
    // For statements whose rows are of no interest. The reset lets a loop bind new values and run
    // the same statement again; it does not clear the old bindings, so each pass must set every
    // parameter it depends on.
    bool run()
    {
        const int result = step();
        sqlite3_reset(m_stmt);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    void reset() { sqlite3_reset(m_stmt); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const
    {
        // The blob pointer is asked for before the length, the order SQLite recommends. NULL and
        // an empty blob both give a null pointer and length 0, which becomes an empty array.
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column));
    }
    // Valid until the next step.
    std::string_view bytesView(int column) const
    {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return {static_cast<const char*>(data), size_t(sqlite3_column_bytes(m_stmt, column))};
    }
    // Reads two neighbouring columns, as bind() wrote them. NULL in the first is enough to mean
    // that the file was absent.
    FileState state(int column) const
    {
        if (isNull(column))
            return {};
        return {integer(column), integer(column + 1)};
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

// With XDG_STATE_HOME set to /data/state the result is /data/state/velmora/memory.sqlite; unset,
// or set to a relative path such as state, it is .local/state/velmora/memory.sqlite in the home
// folder.
QString SyncMemory::defaultFile()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules: a relative path is invalid and ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/velmora/memory.sqlite");
}

// Stores the path and nothing more, so making the object touches no file.
SyncMemory::SyncMemory(QString file) : m_file(std::move(file)) {}

SyncMemory::~SyncMemory()
{
    // Closing a null handle does nothing, so an object that was never opened needs no test. A
    // handle with live statements would refuse to close; here they are locals of the methods and
    // gone by now.
    sqlite3_close(m_db);
}

MaybeFailure SyncMemory::failure(const char* what) const
{
    // SQLite keeps just the message of the latest call on the connection, so this has to be called
    // before any other SQLite call, a rollback or close included.
    return failure(what, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

MaybeFailure SyncMemory::failure(const char* what, const QString& reason) const
{
    // The word in what is translated by itself and then put into the sentence. The three arguments
    // are replaced in one go, so a %2 inside the file's path is left as it is.
    return Failure::withText(
        QCoreApplication::translate("SyncMemory", "The sync memory %1 could not be %2 (%3)")
            .arg(m_file, QCoreApplication::translate("SyncMemory", what), reason));
}

MaybeFailure SyncMemory::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    return std::nullopt;
}

MaybeFailure SyncMemory::open()
{
    // The reading and writing methods call this before their first statement; once connected it
    // costs one test.
    if (m_db)
        return std::nullopt;
    // Only its owner reads what files a person keeps where.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // Restricting the folder also covers the -wal and -shm files that SQLite creates beside the
    // database.
    QFile::setPermissions(QFileInfo(m_file).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A connection is used by one thread only (a scan reads the record on a
    // thread of its own): no lock around each call.
    if (sqlite3_open_v2(QFile::encodeName(m_file).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // The text is built first because sqlite3_errmsg needs the handle that the next line
        // closes.
        MaybeFailure why = failure(QT_TRANSLATE_NOOP("SyncMemory", "opened"));
        // SQLite usually hands out a handle even when opening fails, and it has to be released.
        // Back at null, m_db lets a later call try again.
        sqlite3_close(m_db);
        m_db = nullptr;
        return why;
    }
    // The window and velmora-cli may use it at once: a writer waits its turn.
    sqlite3_busy_timeout(m_db, 10000);
    // The write-ahead log keeps the last transaction whole through a kill
    // and lets a scan read while another program writes.
    if (MaybeFailure why = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"))
        return why;
    if (MaybeFailure why = exec(Schema))
        return why;
    // A database made before the disks (or the mount points in the folders)
    // were recorded gains their columns; another program may add them at the
    // same moment.
    for (const char* column : {"source_disk", "target_disk", "source_mounts", "target_mounts", "record"}) {
        const QByteArray add = QByteArray("ALTER TABLE entries ADD COLUMN ") + column + " BLOB";
        // Of two programs that both find the column missing, the second gets an error from its
        // ALTER TABLE. The repeated hasColumn then finds the column in place and the loop goes on;
        // it is a failure only if the column is still absent.
        if (!hasColumn("entries", column) && exec(add.constData()) && !hasColumn("entries", column))
            return failure(QT_TRANSLATE_NOOP("SyncMemory", "opened"));
    }
    return std::nullopt;
}

bool SyncMemory::hasColumn(const char* table, const char* column)
{
    // Names of the program's own, never outside text.
    const QByteArray sql =
        QByteArray("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = '" + column + "'";
    // A query that cannot be prepared also answers false, as if the column were missing.
    Statement found(m_db, sql.constData());
    return found.ok() && found.step() == SQLITE_ROW;
}

// Finds the row of a profile, or adds it when create is set. No failure together with an id of -1
// means that no row was found and none was to be made; callers must test for that before using the
// id.
MaybeFailure SyncMemory::profileId(const QString& profile, bool create, qint64* id)
{
    *id = -1;
    Statement find(m_db, "SELECT id FROM profiles WHERE path = ?1");
    if (!find.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    find.bind(1, utf8(profile));
    if (find.step() == SQLITE_ROW) {
        *id = find.integer(0);
        return std::nullopt;
    }
    if (!create)
        return std::nullopt;
    // The options columns take their defaults of 0, meaning no memory and no versions kept. The id
    // column stands for the rowid, so the last insert's rowid is the new profile's id.
    Statement add(m_db, "INSERT INTO profiles(path) VALUES(?1)");
    add.bind(1, utf8(profile));
    if (!add.ok() || !add.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    *id = sqlite3_last_insert_rowid(m_db);
    return std::nullopt;
}

// Works as profileId does, with the same meaning of -1. Source and target count in their order:
// the folders A and B are another entry than B and A, with a record of its own.
MaybeFailure SyncMemory::entryId(qint64 profile, const EntryKey& entry, bool create, qint64* id)
{
    *id = -1;
    Statement find(m_db, "SELECT id FROM entries WHERE profile = ?1 AND source = ?2 AND target = ?3");
    if (!find.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    find.bind(1, profile);
    find.bind(2, utf8(entry.source));
    find.bind(3, utf8(entry.target));
    if (find.step() == SQLITE_ROW) {
        *id = find.integer(0);
        return std::nullopt;
    }
    if (!create)
        return std::nullopt;
    // The new entry starts with recorded at 0, so loadRecord reports it as not known until saveRun
    // has stored a record for it.
    Statement add(m_db, "INSERT INTO entries(profile, source, target) VALUES(?1, ?2, ?3)");
    add.bind(1, profile);
    add.bind(2, utf8(entry.source));
    add.bind(3, utf8(entry.target));
    if (!add.ok() || !add.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    *id = sqlite3_last_insert_rowid(m_db);
    return std::nullopt;
}

MaybeFailure SyncMemory::options(const QString& profile, ProfileOptions* options)
{
    *options = {};
    // Nothing was ever set: the defaults, and no database made for them.
    if (!m_db && !QFileInfo::exists(m_file))
        return std::nullopt;
    if (MaybeFailure why = open())
        return why;
    Statement find(m_db, "SELECT memory, keep_days FROM profiles WHERE path = ?1");
    if (!find.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    find.bind(1, utf8(profile));
    // A profile without a row keeps the defaults set at the start.
    if (find.step() == SQLITE_ROW) {
        options->memory = find.integer(0) != 0;
        // Clamped while still 64 bits wide, so that narrowing to int cannot wrap: a stored -3 is
        // read as 0 and 40000 as 36500.
        options->keepVersionsDays = int(std::clamp<qint64>(find.integer(1), 0, 36500));
    }
    return std::nullopt;
}

// Creates the database and the profile's row when they do not exist. No transaction spans the two
// writes, so if the update fails a newly added row stays, holding the defaults.
MaybeFailure SyncMemory::setOptions(const QString& profile, const ProfileOptions& options)
{
    if (MaybeFailure why = open())
        return why;
    qint64 id = -1;
    if (MaybeFailure why = profileId(profile, true, &id))
        return why;
    Statement set(m_db, "UPDATE profiles SET memory = ?2, keep_days = ?3 WHERE id = ?1");
    set.bind(1, id);
    set.bind(2, options.memory ? 1 : 0);
    // Stored as given; the range is enforced when options() reads it back.
    set.bind(3, options.keepVersionsDays);
    if (!set.ok() || !set.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    return std::nullopt;
}

// The same record as a plain list, built by way of a RecordTable.
MaybeFailure SyncMemory::loadRecord(const QString& profile, const EntryKey& entry,
                                    std::vector<RecordedFile>* files, bool* known)
{
    RecordTable table;
    MaybeFailure why = loadRecord(profile, entry, &table, known);
    // The list is replaced even when the load failed, and may then hold part of the record, so
    // callers must look at the result first.
    files->clear();
    files->reserve(table.size());
    for (size_t file = 0; file < table.size(); ++file)
        files->push_back(table.file(file));
    return why;
}

// Three outcomes are to be told apart: a failure, success with known false (no record was ever
// stored) and success with known true, where the record may still be empty. The disks are optional
// and may be null.
MaybeFailure SyncMemory::loadRecord(const QString& profile, const EntryKey& entry, RecordTable* files,
                                    bool* known, EntryDisks* disks)
{
    *files = RecordTable();
    *known = false;
    if (disks)
        *disks = {};
    // Without a database there is nothing to know, and a mere read should not create one.
    if (!m_db && !QFileInfo::exists(m_file))
        return std::nullopt;
    if (MaybeFailure why = open())
        return why;
    qint64 profileRow = -1;
    qint64 entryRow = -1;
    if (MaybeFailure why = profileId(profile, false, &profileRow))
        return why;
    if (profileRow < 0)
        return std::nullopt;
    if (MaybeFailure why = entryId(profileRow, entry, false, &entryRow))
        return why;
    if (entryRow < 0)
        return std::nullopt;
    // Left standing on its row until the method returns, this statement keeps a read transaction
    // open. The counts here and the record read below therefore come from the same state, even if
    // another program commits in between.
    Statement recorded(m_db,
                       "SELECT recorded, file_count, path_bytes, source_disk, target_disk, source_mounts, "
                       "target_mounts FROM entries WHERE id = ?1");
    recorded.bind(1, entryRow);
    if (recorded.ok() && recorded.step() == SQLITE_ROW) {
        *known = recorded.integer(0) != 0;
        // Columns that were never filled are NULL and give empty values.
        if (disks)
            *disks = {recorded.bytes(3), recorded.bytes(4), recorded.bytes(5), recorded.bytes(6)};
        // The sizes the last run wrote: a large record is read into its place without moving.
        files->reserve(size_t(std::max<qint64>(0, recorded.integer(1))),
                       size_t(std::max<qint64>(0, recorded.integer(2))));
    }
    // The choice between the two forms of a record. A damaged blob also goes this way, so that it
    // is reported and not taken for an empty record.
    if (recordIsWhole(entryRow))
        return readRecordBlob(entryRow, files);
    // A record written before records were kept whole: one row a file.
    Statement rows(m_db, "SELECT path, source_size, source_time, target_size, target_time FROM files "
                         "WHERE entry = ?1");
    if (!rows.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    rows.bind(1, entryRow);
    int result = SQLITE_ROW;
    while ((result = rows.step()) == SQLITE_ROW)
        files->add(rows.bytesView(0), rows.state(1), rows.state(3));
    // Any result but a row ends the loop, and only SQLITE_DONE means that all rows were seen;
    // after an error the table holds just a part.
    if (result != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    return std::nullopt;
}

// Stores the outcome of a run: a full new record for each entry given, then the steps. It is one
// transaction, so a failure leaves both as they were. With appendToLast the steps join the
// previous run and are undone together with it.
MaybeFailure SyncMemory::saveRun(const QString& profile, const std::vector<EntryRecord>& records,
                                 const std::vector<RunStep>& steps, bool appendToLast)
{
    if (MaybeFailure why = open())
        return why;
    // IMMEDIATE takes the write lock now, where the busy timeout can wait for it. A transaction
    // that began by reading could be refused when it came to its first write.
    if (MaybeFailure why = exec("BEGIN IMMEDIATE"))
        return why;
    // The failure is passed in ready-made, so its message was read before ROLLBACK could replace
    // it. ROLLBACK's own result is not needed.
    auto rollBack = [this](MaybeFailure why) {
        exec("ROLLBACK");
        return why;
    };
    qint64 profileRow = -1;
    if (MaybeFailure why = profileId(profile, true, &profileRow))
        return rollBack(why);

    // Rows of a record kept the older way go: the blob replaces them.
    Statement clear(m_db, "DELETE FROM files WHERE entry = ?1");
    // Setting recorded even for an entry with no files is what tells an empty record from none.
    Statement mark(m_db,
                   "UPDATE entries SET recorded = 1, source_disk = ?2, target_disk = ?3, source_mounts = ?4, "
                   "target_mounts = ?5 WHERE id = ?1");
    if (!clear.ok() || !mark.ok())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    for (const EntryRecord& record : records) {
        qint64 entryRow = -1;
        if (MaybeFailure why = entryId(profileRow, record.entry, true, &entryRow))
            return rollBack(why);
        // Required, not just tidying: recordIsWhole ignores the blob while a single row for the
        // entry is left in files.
        clear.bind(1, entryRow);
        mark.bind(1, entryRow);
        mark.bind(2, record.disks.source);
        mark.bind(3, record.disks.target);
        mark.bind(4, record.disks.sourceMounts);
        mark.bind(5, record.disks.targetMounts);
        if (!clear.run() || !mark.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
        if (MaybeFailure why = writeRecordBlob(entryRow, record.files))
            return rollBack(why);
    }

    // Stays -1 unless there is a run to append to, and then leads to a new one.
    qint64 run = -1;
    qint64 seq = 0;
    if (appendToLast) {
        Statement last(m_db, "SELECT r.id, (SELECT COUNT(*) FROM steps s WHERE s.run = r.id) FROM runs r "
                             "WHERE r.profile = ?1 ORDER BY r.id DESC LIMIT 1");
        last.bind(1, profileRow);
        // Numbering goes on where the run stopped: with 3 steps stored as 0 to 2, the count gives
        // 3 as the next number. When the profile has no run yet, a new one is begun although
        // appending was asked for.
        if (last.ok() && last.step() == SQLITE_ROW) {
            run = last.integer(0);
            seq = last.integer(1);
        }
    }
    if (run < 0) {
        // Only the last run can be undone: the ones before it are forgotten.
        Statement oldSteps(m_db, "DELETE FROM steps WHERE run IN (SELECT id FROM runs WHERE profile = ?1)");
        // The steps must go before the runs, because their DELETE finds them through the rows of
        // runs.
        Statement oldRuns(m_db, "DELETE FROM runs WHERE profile = ?1");
        Statement add(m_db, "INSERT INTO runs(profile) VALUES(?1)");
        oldSteps.bind(1, profileRow);
        oldRuns.bind(1, profileRow);
        add.bind(1, profileRow);
        if (!oldSteps.ok() || !oldRuns.ok() || !add.ok() || !oldSteps.run() || !oldRuns.run() || !add.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
        run = sqlite3_last_insert_rowid(m_db);
    }
    Statement addStep(m_db,
                      "INSERT INTO steps(run, seq, kind, path, kept, size, time, root_length, entry, rel, "
                      "had_record, source_size, source_time, target_size, target_time) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    if (!addStep.ok())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    for (const RunStep& step : steps) {
        addStep.bind(1, run);
        addStep.bind(2, seq++);
        // The number of the enumerator is what is stored, and lastRun casts it back. Renumbering
        // CopyStep::Kind would change the meaning of steps already in a database.
        addStep.bind(3, qint64(step.step.kind));
        addStep.bind(4, step.step.path);
        addStep.bind(5, step.step.keptAs);
        addStep.bind(6, step.step.sizeBytes);
        addStep.bind(7, step.step.modifiedNs);
        addStep.bind(8, qint64(step.step.rootLength));
        if (step.hasEntry) {
            qint64 entryRow = -1;
            // Created if need be, since a step may name an entry that is not among the records.
            if (MaybeFailure why = entryId(profileRow, step.entry, true, &entryRow))
                return rollBack(why);
            addStep.bind(9, entryRow);
            // What the record said of this file before the run; finishUndo puts it back once the
            // step is undone.
            addStep.bind(10, step.before.relPath);
            addStep.bind(11, step.hadRecord ? 1 : 0);
            // A state fills two parameters: the source takes 12 and 13, the target 14 and 15.
            addStep.bind(12, step.before.source);
            addStep.bind(14, step.before.target);
        } else {
            // Bindings outlive a reset, so without this a step with no entry would inherit the
            // entry and states of the step before it.
            for (int column = 9; column <= 15; ++column)
                addStep.bindNull(column);
        }
        if (!addStep.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    }
    // A failed COMMIT can leave the transaction open; rolling back ends it, so that the next BEGIN
    // is not refused.
    if (MaybeFailure why = exec("COMMIT"))
        return rollBack(why);
    return std::nullopt;
}

// Gives the steps of the profile's newest run in the order saveRun numbered them. An empty list
// without a failure means that there is nothing to undo.
MaybeFailure SyncMemory::lastRun(const QString& profile, std::vector<RunStep>* steps)
{
    steps->clear();
    if (!m_db && !QFileInfo::exists(m_file))
        return std::nullopt;
    if (MaybeFailure why = open())
        return why;
    qint64 profileRow = -1;
    if (MaybeFailure why = profileId(profile, false, &profileRow))
        return why;
    if (profileRow < 0)
        return std::nullopt;
    // The LEFT JOIN keeps steps that belong to no entry; an inner join would drop them and the
    // undo would miss their files.
    Statement rows(m_db, "SELECT s.kind, s.path, s.kept, s.size, s.time, s.root_length, s.entry, e.source, "
                         "e.target, s.rel, s.had_record, s.source_size, s.source_time, s.target_size, "
                         "s.target_time FROM steps s LEFT JOIN entries e ON e.id = s.entry "
                         "WHERE s.run = (SELECT MAX(id) FROM runs WHERE profile = ?1) ORDER BY s.seq");
    if (!rows.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    rows.bind(1, profileRow);
    int result = SQLITE_ROW;
    while ((result = rows.step()) == SQLITE_ROW) {
        RunStep step;
        step.step.kind = CopyStep::Kind(rows.integer(0));
        step.step.path = rows.bytes(1);
        step.step.keptAs = rows.bytes(2);
        step.step.sizeBytes = rows.integer(3);
        step.step.modifiedNs = rows.integer(4);
        step.step.rootLength = rows.integer(5);
        // Both are needed: the step names an entry, and that entry's row was found by the join.
        step.hasEntry = !rows.isNull(6) && !rows.isNull(7);
        if (step.hasEntry) {
            step.entry = {QString::fromUtf8(rows.bytes(7)), QString::fromUtf8(rows.bytes(8))};
            step.before.relPath = rows.bytes(9);
            step.hadRecord = rows.integer(10) != 0;
            step.before.source = rows.state(11);
            step.before.target = rows.state(13);
        }
        steps->push_back(std::move(step));
    }
    // After an error the list may be cut short, so it must not be taken for the whole run.
    if (result != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    return std::nullopt;
}

// Brings the records back in line with the disk after an undo, then forgets the run, both in one
// transaction. Just the files of the steps in undone change in the record, but the steps of the
// run are deleted whether or not they are in it, so it cannot be undone a second time.
MaybeFailure SyncMemory::finishUndo(const QString& profile, const std::vector<RunStep>& undone)
{
    if (MaybeFailure why = open())
        return why;
    if (MaybeFailure why = exec("BEGIN IMMEDIATE"))
        return why;
    auto rollBack = [this](MaybeFailure why) {
        exec("ROLLBACK");
        return why;
    };
    qint64 profileRow = -1;
    if (MaybeFailure why = profileId(profile, false, &profileRow))
        return rollBack(why);
    // An unknown profile has no run to forget; the transaction is ended and success returned.
    if (profileRow < 0)
        return rollBack(std::nullopt);
    Statement remove(m_db, "DELETE FROM files WHERE entry = ?1 AND path = ?2");
    // The primary key is entry and path, so REPLACE overwrites an existing row for the file.
    Statement insert(m_db, "INSERT OR REPLACE INTO files(entry, path, source_size, source_time, target_size, "
                           "target_time) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!remove.ok() || !insert.ok())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    // Records kept whole are changed in memory, entry by entry, and written once.
    struct WholeRecord
    {
        // Places must not shift while steps are applied, because placeOf refers to them by index.
        std::vector<RecordedFile> files;
        std::unordered_map<QByteArray, size_t> placeOf; // by path
    };
    std::map<qint64, WholeRecord> wholeRecords;
    // The steps are applied in the order given. If two name the same path, the later one decides
    // what the record says.
    for (const RunStep& step : undone) {
        if (!step.hasEntry)
            continue;
        qint64 entryRow = -1;
        if (MaybeFailure why = entryId(profileRow, step.entry, false, &entryRow))
            return rollBack(why);
        if (entryRow < 0)
            continue;
        // A record is loaded at its entry's first step only. Loading it again would throw away the
        // changes already made in memory.
        if (!wholeRecords.contains(entryRow) && recordIsWhole(entryRow)) {
            RecordTable table;
            if (MaybeFailure why = readRecordBlob(entryRow, &table))
                return rollBack(why);
            WholeRecord& whole = wholeRecords[entryRow];
            for (size_t i = 0; i < table.size(); ++i) {
                whole.files.push_back(table.file(i));
                // Both containers start empty, so i is also the file's index in whole.files.
                whole.placeOf.emplace(whole.files.back().relPath, i);
            }
        }
        if (const auto whole = wholeRecords.find(entryRow); whole != wholeRecords.end()) {
            std::vector<RecordedFile>& files = whole->second.files;
            std::unordered_map<QByteArray, size_t>& places = whole->second.placeOf;
            const auto place = places.find(step.before.relPath);
            // Four cases: a file that had a record is overwritten if listed and appended if not;
            // one that had none is removed if listed, and otherwise nothing needs doing.
            if (step.hadRecord && place != places.end()) {
                files[place->second] = step.before;
            } else if (step.hadRecord) {
                // The size before push_back is the index the new file will get, so these two lines
                // must keep their order.
                places.emplace(step.before.relPath, files.size());
                files.push_back(step.before);
            } else if (place != places.end()) {
                // Marked gone here, left out when written.
                files[place->second].relPath.clear();
                // A later step for the same path must not find the emptied slot; it appends a new
                // one.
                places.erase(place);
            }
            continue;
        }
        bool ok = true;
        // The same restoring for a record kept as rows, written straight to the table.
        if (step.hadRecord) {
            insert.bind(1, entryRow);
            insert.bind(2, step.before.relPath);
            insert.bind(3, step.before.source);
            insert.bind(5, step.before.target);
            ok = insert.run();
        } else {
            remove.bind(1, entryRow);
            remove.bind(2, step.before.relPath);
            ok = remove.run();
        }
        if (!ok)
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    }
    for (auto& [entryRow, whole] : wholeRecords) {
        // Removal waits until all steps are applied, when the indexes are no longer used.
        std::erase_if(whole.files, [](const RecordedFile& file) { return file.relPath.isEmpty(); });
        if (MaybeFailure why = writeRecordBlob(entryRow, whole.files))
            return rollBack(why);
    }
    Statement oldSteps(m_db, "DELETE FROM steps WHERE run IN (SELECT id FROM runs WHERE profile = ?1)");
    Statement oldRuns(m_db, "DELETE FROM runs WHERE profile = ?1");
    oldSteps.bind(1, profileRow);
    oldRuns.bind(1, profileRow);
    if (!oldSteps.ok() || !oldRuns.ok() || !oldSteps.run() || !oldRuns.run())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    if (MaybeFailure why = exec("COMMIT"))
        return rollBack(why);
    return std::nullopt;
}

// Tells whether the entry's record is to be read from its blob. That takes a blob, no rows in
// files for the entry, and a file count in the blob's header that agrees with file_count.
bool SyncMemory::recordIsWhole(qint64 entryRow)
{
    Statement whole(m_db, "SELECT record IS NOT NULL AND NOT EXISTS (SELECT 1 FROM files WHERE entry = ?1), "
                          "file_count FROM entries WHERE id = ?1");
    whole.bind(1, entryRow);
    if (!whole.ok() || whole.step() != SQLITE_ROW || whole.integer(0) == 0)
        return false;
    const qint64 fileCount = whole.integer(1);
    // A blob that cannot be read, or has no mark, is read as whole and told as damaged.
    sqlite3_blob* blob = nullptr;
    char header[RecordHeaderBytes];
    // The length is tested before reading, as fewer than 12 bytes cannot hold a header. Each test
    // runs only if the one before it held, so a handle that did not open is not used.
    const bool read = sqlite3_blob_open(m_db, "main", "entries", "record", entryRow, 0, &blob) == SQLITE_OK &&
                      sqlite3_blob_bytes(blob) >= int(RecordHeaderBytes) &&
                      sqlite3_blob_read(blob, header, int(RecordHeaderBytes), 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    if (!read || !std::equal(RecordMark, RecordMark + sizeof(RecordMark), header))
        return true;
    // The rows count instead when the numbers differ, even if there are none. With 40 in the
    // header and 0 in file_count, the blob is left from an earlier state and the record is really
    // empty.
    return qFromLittleEndian<quint64>(header + sizeof(RecordMark)) == quint64(fileCount);
}

// Replaces an entry's record by first reserving a blob of the exact size and then filling it piece
// by piece, so that no second full copy is built in memory. Callers must hold a transaction: until
// the last piece is written the blob is partly zeros.
MaybeFailure SyncMemory::writeRecordBlob(qint64 entryRow, const std::vector<RecordedFile>& files)
{
    qint64 pathBytes = 0;
    for (const RecordedFile& file : files)
        pathBytes += file.relPath.size();
    // For two files with paths of 5 and 7 bytes: 12 + 2 * 36 + 12 = 96.
    const qint64 total = qint64(RecordHeaderBytes) + qint64(FileFixedBytes * files.size()) + pathBytes;
    // A limit of -1 asks for the current value without changing it. The limit is an int, so a
    // total that passes also fits the int offsets used below.
    if (total > sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1))
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"),
                       QCoreApplication::translate("SyncMemory", "the record of this entry is too large"));
    // The counts go with the blob: they tell it from one an older version
    // left behind, and size the table a scan reads it into.
    Statement room(
        m_db, "UPDATE entries SET record = zeroblob(?2), file_count = ?3, path_bytes = ?4 WHERE id = ?1");
    room.bind(1, entryRow);
    room.bind(2, total);
    room.bind(3, qint64(files.size()));
    room.bind(4, pathBytes);
    if (!room.ok() || !room.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    sqlite3_blob* blob = nullptr;
    // Opened after the UPDATE on purpose: changing the row would make an open blob handle expire.
    if (sqlite3_blob_open(m_db, "main", "entries", "record", entryRow, 1, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    }
    std::string piece;
    // A piece is flushed after the file that fills it, so it can run past PieceBytes by about one
    // file. A longer path just makes the string grow.
    piece.reserve(PieceBytes + FileFixedBytes);
    int offset = 0;
    bool ok = true;
    // After a failed write nothing more is written, but the pieces are still emptied. The loop can
    // thus run to its end without tests, and ok tells the result afterwards.
    auto flush = [&] {
        if (ok && !piece.empty())
            ok = sqlite3_blob_write(blob, piece.data(), int(piece.size()), offset) == SQLITE_OK;
        offset += int(piece.size());
        piece.clear();
    };
    char fixed[FileFixedBytes];
    piece.append(RecordMark, sizeof(RecordMark));
    qToLittleEndian<quint64>(files.size(), fixed);
    piece.append(fixed, 8);
    for (const RecordedFile& file : files) {
        // fixed holds the length at 0, the source state at 4 and the target state at 20. The path
        // goes between the length and the states, which is why it is appended in two parts.
        qToLittleEndian<quint32>(quint32(file.relPath.size()), fixed);
        putState(fixed + 4, file.source);
        putState(fixed + 20, file.target);
        piece.append(fixed, 4);
        piece.append(file.relPath.constData(), size_t(file.relPath.size()));
        piece.append(fixed + 4, FileFixedBytes - 4);
        if (piece.size() >= PieceBytes)
            flush();
    }
    flush();
    // The close stands first so that it happens even when ok is already false; it can itself
    // report an error from the writes.
    ok = sqlite3_blob_close(blob) == SQLITE_OK && ok;
    return ok ? std::nullopt : failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
}

// Reads back what writeRecordBlob wrote, adding the files to the table as they come. Any mismatch
// between header, lengths and blob size is treated as damage and leaves the table empty.
MaybeFailure SyncMemory::readRecordBlob(qint64 entryRow, RecordTable* files)
{
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(m_db, "main", "entries", "record", entryRow, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    }
    const qint64 total = sqlite3_blob_bytes(blob);
    // Reads the next n bytes of the blob, a piece at a time, into a buffer
    // that is not cleared first: each piece is read over at once.
    std::unique_ptr<char[]> piece;
    size_t capacity = 0;
    size_t filled = 0;
    size_t used = 0;
    qint64 offset = 0;
    // Returns n bytes in one stretch, or null when the blob has fewer left or cannot be read. The
    // pointer holds until the next call, which may move or replace the buffer.
    auto take = [&](size_t n) -> const char* {
        if (filled - used < n) {
            const size_t kept = filled - used;
            const qint64 more = std::min<qint64>(total - offset, qint64(std::max(n, PieceBytes)));
            // With 10 bytes kept, 40 wanted and 20 left in the blob, 20 is less than the 30
            // missing: the blob ends too early.
            if (more < qint64(n - kept))
                return nullptr;
            const size_t needed = kept + size_t(more);
            if (needed > capacity) {
                // Replaced only when too small, for instance by a path longer than a piece. The
                // unread bytes are copied over before the old buffer is freed.
                std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(needed);
                if (kept > 0)
                    std::memcpy(larger.get(), piece.get() + used, kept);
                piece = std::move(larger);
                capacity = needed;
            } else if (kept > 0) {
                // memmove, because the unread bytes may overlap the place they move to.
                std::memmove(piece.get(), piece.get() + used, kept);
            }
            // The unread bytes now stand at the front, and the new ones are read in right behind
            // them.
            filled = kept;
            used = 0;
            if (sqlite3_blob_read(blob, piece.get() + filled, int(more), int(offset)) != SQLITE_OK)
                return nullptr;
            filled += size_t(more);
            offset += more;
        }
        const char* at = piece.get() + used;
        used += n;
        return at;
    };
    bool ok = false;
    if (const char* header = take(RecordHeaderBytes);
        header && std::equal(RecordMark, RecordMark + sizeof(RecordMark), header)) {
        const quint64 count = qFromLittleEndian<quint64>(header + sizeof(RecordMark));
        // Each file takes at least its fixed part: a count past that is damage.
        ok = count <= quint64(total) / FileFixedBytes;
        for (quint64 i = 0; ok && i < count; ++i) {
            const char* lengthAt = take(4);
            const size_t length = lengthAt ? qFromLittleEndian<quint32>(lengthAt) : 0;
            // The path and the states in one take: a later take may move the piece.
            const char* file = lengthAt ? take(length + FileFixedBytes - 4) : nullptr;
            // Also where a damaged length ends up: one that reaches past the blob's end makes take
            // return null.
            if (!file) {
                ok = false;
                break;
            }
            // After the path come 16 bytes for the source and 16 for the target.
            files->add(std::string_view(file, length), stateAt(file + length), stateAt(file + length + 16));
        }
        // The blob must be used up exactly: all of it read in, and all that was read taken. Bytes
        // left after the last file mean damage.
        ok = ok && offset == total && used == filled;
    }
    sqlite3_blob_close(blob);
    if (!ok) {
        *files = RecordTable();
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"),
                       QCoreApplication::translate("SyncMemory", "the record of this entry is damaged"));
    }
    return std::nullopt;
}

// Adds up the database and the two files SQLite keeps beside it in write-ahead mode, where recent
// changes may still be in -wal. A file that does not exist counts as 0, and no connection is
// opened for this.
qint64 SyncMemory::sizeOnDisk() const
{
    qint64 total = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        total += QFileInfo(m_file + QLatin1String(suffix)).size();
    return total;
}
