/*
 * Keeps in one SQLite database the options of profiles, the files recorded for each pair of source
 * and target, and the steps of the last run, so that it can be undone. The methods that load or
 * save open the connection on first use, turn the profile's path into a row id and work by that
 * id. A run passes through beginRun, which commits a row marked incomplete, and then saveRun,
 * which stores records and steps in one transaction and marks the row complete. finishUndo puts
 * the recorded states back and makes the Undo the last run. An empty MaybeFailure means success.
 */
#include "memory/SyncMemory.h"

#include "memory/SqlStatement.h"
#include "platform/PrivateFolder.h"
#include "platform/ProfilePath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace {

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

QString SyncMemory::defaultFile()
{
    return ProgramStateFolder() + QStringLiteral("/memory.sqlite");
}

SyncMemory::SyncMemory(QString file) : m_file(std::move(file)) {}

// sqlite3_close accepts null, so an object that was never opened needs no case of its own. The
// statements are locals of the methods here and are finalised before the connection goes.
SyncMemory::~SyncMemory()
{
    sqlite3_close(m_db);
}

// Reads the connection's latest error, so it must be called before another SQLite call replaces
// the message. In rollBack(failure(...)) the argument is evaluated first, so the text is that of
// the failed statement and not of the ROLLBACK.
MaybeFailure SyncMemory::failure(const char* what) const
{
    return failure(what, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

MaybeFailure SyncMemory::failure(const char* what, const QString& reason) const
{
    // The three values go in with one call of arg, so a file name that itself contains %2 is not
    // taken for a place to fill.
    return Failure::withText(
        QCoreApplication::translate("SyncMemory", "The sync memory %1 could not be %2 (%3)")
            .arg(m_file, QCoreApplication::translate("SyncMemory", what), reason));
}

MaybeFailure SyncMemory::notOwn(const Failure& why) const
{
    return Failure::withText(
        QCoreApplication::translate("SyncMemory", "The sync memory %1 is not used: %2").arg(m_file, why.text),
        why.error);
}

MaybeFailure SyncMemory::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    return std::nullopt;
}

// The order matters: the folder and the files are checked before SQLite touches them, and the wait
// is set before the first statement that could meet another program's lock. The tables are brought
// up to date before the integrity check, which is the last step.
MaybeFailure SyncMemory::open()
{
    if (m_db)
        return std::nullopt;
    // Only its owner reads what files a person keeps where, and only a
    // folder and a database of the user's own are believed.
    if (MaybeFailure unsafe = MakePrivateFolder(QFileInfo(m_file).absolutePath()))
        return notOwn(*unsafe);
    // The log and its index lie beside the database and hold parts of its content, so they are
    // held to the same check as the file itself.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (MaybeFailure unsafe = CheckPrivateFile(m_file + QLatin1String(suffix)))
            return notOwn(*unsafe);
    }
    // A connection is used by one thread only (a scan reads the record on a
    // thread of its own): no lock around each call.
    if (sqlite3_open_v2(QFile::encodeName(m_file).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                            SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails, and the message is read from
        // it, so the failure is built before the close. The null pointer then lets a later call
        // try again and keeps the destructor from closing twice.
        MaybeFailure why = failure(QT_TRANSLATE_NOOP("SyncMemory", "opened"));
        sqlite3_close(m_db);
        m_db = nullptr;
        return why;
    }
    // The window and velmora-cli may use it at once: a writer waits its turn,
    // 10 s unless VELMORA_MEMORY_WAIT_MS says otherwise.
    bool given = false;
    const int waitMs = qEnvironmentVariableIntValue("VELMORA_MEMORY_WAIT_MS", &given);
    // A value of 250 waits 250 ms and 0 does not wait at all. A negative value, or text that is
    // not a number, falls back to 10000.
    sqlite3_busy_timeout(m_db, given && waitMs >= 0 ? waitMs : 10000);
    // The write-ahead log keeps the last transaction whole through a kill
    // and lets a scan read while another program writes.
    if (MaybeFailure why = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"))
        return why;
    if (MaybeFailure why = upgradeSchema())
        return why;
    return checkIntegrity();
}

// Builds a key from the path and the present state of the database and its log, and skips the
// check if this process has already passed that key. Otherwise quick_check runs and the key is
// kept only when the verdict is ok, so a damaged database is checked and reported again on the
// next connection.
MaybeFailure SyncMemory::checkIntegrity()
{
    // quick_check reads every page once: worth it once a process for each
    // state of the files, not for every connection of a scan.
    static std::mutex guard;
    static std::set<QByteArray> checked;
    QByteArray state = QFile::encodeName(m_file);
    for (const char* suffix : {"", "-wal"}) {
        struct stat st
        {
        };
        // A file with inode 7, 8192 bytes long and changed at 5 s and 20 ns adds " 7 8192 5.20" to
        // the key. A log that does not exist adds nothing, so its appearance changes the key too.
        if (::stat((QFile::encodeName(m_file) + suffix).constData(), &st) == 0)
            state += ' ' + QByteArray::number(qint64(st.st_ino)) + ' ' +
                     QByteArray::number(qint64(st.st_size)) + ' ' +
                     QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                     QByteArray::number(qint64(st.st_mtim.tv_nsec));
    }
    {
        // Held only for the lookup, not for the check, which can take long. Two threads may then
        // both check the same state, which costs time but gives the same answer.
        const std::lock_guard<std::mutex> lock(guard);
        if (checked.count(state))
            return std::nullopt;
    }
    SqlStatement check(m_db, "PRAGMA quick_check");
    if (!check.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    const int result = check.step();
    if (result != SQLITE_ROW)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    // A sound database gives the single row "ok". Otherwise the rows describe the damage, and the
    // first of them goes into the message.
    const QByteArray verdict = check.bytes(0);
    if (verdict != "ok")
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"),
                       QCoreApplication::translate("SyncMemory", "the database is damaged: %1")
                           .arg(QString::fromUtf8(verdict)));
    const std::lock_guard<std::mutex> lock(guard);
    // The key describes the files as they were before the check. If they have changed since, the
    // next connection builds another key and checks again.
    checked.insert(state);
    return std::nullopt;
}

// Looks for the canonical path first, then for a row kept under another spelling of it, and adds a
// row only if both fail and create is set. An unknown profile without create is no failure: it
// leaves the id at -1, which callers test for.
MaybeFailure SyncMemory::profileId(const QString& profile, bool create, qint64* id)
{
    *id = -1;
    const QString key = CanonicalProfilePath(profile);
    SqlStatement find(m_db, "SELECT id FROM profiles WHERE path = ?1");
    if (!find.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    find.bind(1, utf8(key));
    const int found = find.step();
    if (found == SQLITE_ROW) {
        *id = find.integer(0);
        return std::nullopt;
    }
    // SQLITE_DONE means there is no such row. Anything else is an error and must not pass for an
    // unknown profile, or a second row could be added for it.
    if (found != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    if (MaybeFailure why = adoptOtherSpelling(key, id))
        return why;
    if (*id >= 0 || !create)
        return std::nullopt;
    // Only the path is given: the options of the new row take the defaults of the table, which are
    // 0.
    SqlStatement add(m_db, "INSERT INTO profiles(path) VALUES(?1)");
    add.bind(1, utf8(key));
    if (!add.ok() || !add.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    *id = sqlite3_last_insert_rowid(m_db);
    return std::nullopt;
}

// Called once profileId has found no row under key. The stored paths have to be resolved one by
// one here, since SQL cannot follow links. With profile 1 last run as run 9, profile 2 as run 4
// and profile 3 without runs, they are tried in the order 1, 2, 3, and the first that resolves to
// key is taken.
MaybeFailure SyncMemory::adoptOtherSpelling(const QString& key, qint64* id)
{
    // Older versions kept a profile by the path it was opened by: a link's
    // spelling is the same profile. The one last run is taken where several are.
    SqlStatement all(m_db,
                     "SELECT p.id, p.path FROM profiles p ORDER BY "
                     "(SELECT MAX(r.id) FROM runs r WHERE r.profile = p.id) DESC NULLS LAST, p.id DESC");
    if (!all.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    int result = SQLITE_ROW;
    QString spelling;
    while ((result = all.step()) == SQLITE_ROW) {
        const QString path = QString::fromUtf8(all.bytes(1));
        if (path != key && CanonicalProfilePath(path) == key) {
            *id = all.integer(0);
            spelling = path;
            break;
        }
    }
    // Leaving the loop at a match keeps SQLITE_ROW, and running out of rows gives SQLITE_DONE:
    // both are regular ends.
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    if (*id < 0)
        return std::nullopt;
    // Kept by its one spelling from now on, where the database may be written.
    SqlStatement rename(m_db, "UPDATE profiles SET path = ?2 WHERE id = ?1");
    rename.bind(1, *id);
    rename.bind(2, utf8(key));
    // The outcome is not looked at, because the id found is good either way. If the path could not
    // be changed, the next lookup comes through here again. The new path cannot collide with the
    // UNIQUE column, as the caller has just found no row that has it.
    if (rename.ok())
        rename.run();
    m_otherSpelling = spelling;
    return std::nullopt;
}

// Finds the row of a source and target pair within a profile, or adds it when create is set;
// otherwise an unknown pair leaves the id at -1. The paths are compared byte for byte, so a
// spelling with a slash at its end is another entry.
MaybeFailure SyncMemory::entryId(qint64 profile, const EntryKey& entry, bool create, qint64* id)
{
    *id = -1;
    SqlStatement find(m_db, "SELECT id FROM entries WHERE profile = ?1 AND source = ?2 AND target = ?3");
    if (!find.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    find.bind(1, profile);
    find.bind(2, utf8(entry.source));
    find.bind(3, utf8(entry.target));
    const int found = find.step();
    if (found == SQLITE_ROW) {
        *id = find.integer(0);
        return std::nullopt;
    }
    if (found != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    if (!create)
        return std::nullopt;
    // The new row has recorded = 0 and no record until saveRun writes them, so an entry that only
    // a step names is not taken for a recorded one.
    SqlStatement add(m_db, "INSERT INTO entries(profile, source, target) VALUES(?1, ?2, ?3)");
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
    // The file exists from here on, but opening it may still upgrade its tables, so even reading
    // the options can write to the database.
    if (MaybeFailure why = open())
        return why;
    qint64 profileRow = -1;
    if (MaybeFailure why = profileId(profile, false, &profileRow))
        return why;
    // A profile without a row has never had options set: the defaults assigned at the top stand.
    if (profileRow < 0)
        return std::nullopt;
    SqlStatement find(m_db,
                      "SELECT memory, keep_days, keep_links, empty_folders FROM profiles WHERE id = ?1");
    if (!find.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    find.bind(1, profileRow);
    const int found = find.step();
    if (found == SQLITE_ROW) {
        options->memory = find.integer(0) != 0;
        // Limited while still 64 bits wide, before the cast to int could cut it: -5 becomes 0 and
        // 40000 becomes 36500.
        options->keepVersionsDays = int(std::clamp<qint64>(find.integer(1), 0, 36500));
        options->keepLinks = find.integer(2) != 0;
        options->emptyFolders = find.integer(3) != 0;
    } else if (found != SQLITE_DONE) {
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    }
    return std::nullopt;
}

// Unlike options, this makes the database and the profile's row where they are missing. All the
// options are written together, so a caller that changes one has to pass the others as they are.
MaybeFailure SyncMemory::setOptions(const QString& profile, const ProfileOptions& options)
{
    if (MaybeFailure why = open())
        return why;
    qint64 id = -1;
    if (MaybeFailure why = profileId(profile, true, &id))
        return why;
    SqlStatement set(m_db, "UPDATE profiles SET memory = ?2, keep_days = ?3, keep_links = ?4, "
                           "empty_folders = ?5 WHERE id = ?1");
    set.bind(1, id);
    set.bind(2, options.memory ? 1 : 0);
    set.bind(3, options.keepVersionsDays);
    set.bind(4, options.keepLinks ? 1 : 0);
    set.bind(5, options.emptyFolders ? 1 : 0);
    if (!set.ok() || !set.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    return std::nullopt;
}

// Copies the table into separate files for callers that want a vector. A failed load leaves the
// table empty, so files is then empty too and not filled in part.
MaybeFailure SyncMemory::loadRecord(const QString& profile, const EntryKey& entry,
                                    std::vector<RecordedFile>* files, bool* known)
{
    RecordTable table;
    MaybeFailure why = loadRecord(profile, entry, &table, known);
    files->clear();
    files->reserve(table.size());
    for (size_t file = 0; file < table.size(); ++file)
        files->push_back(table.file(file));
    return why;
}

// Results are cleared first, so each early return gives an empty record with known false: no
// database, no such profile or no such entry. None of these is a failure, and no rows are made for
// them.
MaybeFailure SyncMemory::loadRecord(const QString& profile, const EntryKey& entry, RecordTable* files,
                                    bool* known, EntryDisks* disks)
{
    *files = RecordTable();
    *known = false;
    if (disks)
        *disks = {};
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
    // The row can exist with recorded = 0 when only a step has named the entry. That is why known
    // comes from the column and not from the row being found.
    SqlStatement recorded(m_db,
                          "SELECT recorded, file_count, path_bytes, source_disk, target_disk, source_mounts, "
                          "target_mounts, source_mark, target_mark FROM entries WHERE id = ?1");
    recorded.bind(1, entryRow);
    if (!recorded.ok() || recorded.step() != SQLITE_ROW)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    {
        *known = recorded.integer(0) != 0;
        // The values go in by position, so the columns of the SELECT have to stay in the order of
        // the members of EntryDisks.
        if (disks)
            *disks = {recorded.bytes(3), recorded.bytes(4), recorded.bytes(5),
                      recorded.bytes(6), recorded.bytes(7), recorded.bytes(8)};
        // The sizes the last run wrote: a large record is read into its place without moving.
        files->reserve(size_t(std::max<qint64>(0, recorded.integer(1))),
                       size_t(std::max<qint64>(0, recorded.integer(2))));
    }
    // The counts read above only reserve room. How many files there are is decided by the blob
    // itself, and an entry without a blob gives an empty table.
    return readRecordBlob(entryRow, files);
}

// Opens a run in a transaction of its own and hands back its id for saveRun. Since the row is
// committed with complete = 0 before saveRun starts, it stays behind as the sign of an unfinished
// run if saveRun does not get to commit.
MaybeFailure SyncMemory::beginRun(const QString& profile, bool appendToLast, qint64* run)
{
    *run = -1;
    if (MaybeFailure why = open())
        return why;
    // IMMEDIATE takes the write lock at once, so no other program can add a run between the lookup
    // of the last one and the change made here.
    if (MaybeFailure why = exec("BEGIN IMMEDIATE"))
        return why;
    auto rollBack = [this](MaybeFailure why) {
        exec("ROLLBACK");
        return why;
    };
    qint64 profileRow = -1;
    if (MaybeFailure why = profileId(profile, true, &profileRow))
        return rollBack(why);
    // Continues the profile's newest run instead of starting one. If it has none, run stays at -1
    // and a new row is added below.
    if (appendToLast) {
        SqlStatement last(m_db, "SELECT id FROM runs WHERE profile = ?1 ORDER BY id DESC LIMIT 1");
        last.bind(1, profileRow);
        const int found = last.ok() ? last.step() : SQLITE_ERROR;
        if (found == SQLITE_ROW)
            *run = last.integer(0);
        else if (found != SQLITE_DONE)
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "read")));
    }
    // Open until its end is recorded: a run killed, or whose end could not be
    // written, is the last one and has no complete record.
    if (*run >= 0) {
        // The start time is left as it was: a continued run keeps the time it first began.
        SqlStatement reopen(m_db, "UPDATE runs SET complete = 0 WHERE id = ?1");
        reopen.bind(1, *run);
        if (!reopen.ok() || !reopen.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    } else {
        SqlStatement add(m_db, "INSERT INTO runs(profile, started, complete) VALUES(?1, ?2, 0)");
        add.bind(1, profileRow);
        add.bind(2, QDateTime::currentMSecsSinceEpoch());
        if (!add.ok() || !add.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
        *run = sqlite3_last_insert_rowid(m_db);
    }
    if (MaybeFailure why = exec("COMMIT"))
        return rollBack(why);
    return std::nullopt;
}

// Does both halves in one call, but in two transactions: if the second fails, the run opened by
// the first stays marked incomplete.
MaybeFailure SyncMemory::saveRun(const QString& profile, const std::vector<EntryRecord>& records,
                                 const std::vector<RunStep>& steps, bool appendToLast)
{
    qint64 run = -1;
    if (MaybeFailure why = beginRun(profile, appendToLast, &run))
        return why;
    return saveRun(profile, run, records, steps);
}

// Writes the records, drops the older runs, marks this run complete and adds its steps, all in one
// transaction. A failure at any point rolls back the whole, so the records cannot move ahead of
// the steps that would undo them.
MaybeFailure SyncMemory::saveRun(const QString& profile, qint64 run, const std::vector<EntryRecord>& records,
                                 const std::vector<RunStep>& steps)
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
    if (MaybeFailure why = profileId(profile, true, &profileRow))
        return rollBack(why);

    // Prepared once and used for each record. Bindings outlive a run of the statement, so all
    // seven are set anew every time.
    SqlStatement mark(
        m_db, "UPDATE entries SET recorded = 1, source_disk = ?2, target_disk = ?3, source_mounts = ?4, "
              "target_mounts = ?5, source_mark = ?6, target_mark = ?7 WHERE id = ?1");
    if (!mark.ok())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    // An entry seen for the first time gets its row here; for a known one the disks and the whole
    // blob are replaced, not merged.
    for (const EntryRecord& record : records) {
        qint64 entryRow = -1;
        if (MaybeFailure why = entryId(profileRow, record.entry, true, &entryRow))
            return rollBack(why);
        mark.bind(1, entryRow);
        mark.bind(2, record.disks.source);
        mark.bind(3, record.disks.target);
        mark.bind(4, record.disks.sourceMounts);
        mark.bind(5, record.disks.targetMounts);
        mark.bind(6, record.disks.sourceMark);
        mark.bind(7, record.disks.targetMark);
        if (!mark.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
        if (MaybeFailure why = writeRecordBlob(entryRow, record.files))
            return rollBack(why);
    }

    // Steps are numbered from 0 without gaps, so their count is the next free number: with 3 steps
    // stored, the new ones start at 3. This lets a continued run add to its steps without breaking
    // the key of run and seq.
    SqlStatement count(m_db, "SELECT COUNT(*) FROM steps WHERE run = ?1");
    count.bind(1, run);
    if (!count.ok() || count.step() != SQLITE_ROW)
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "read")));
    qint64 seq = count.integer(0);
    count.reset();
    // The records written above are still committed: only the row of the run goes. A continued run
    // that already has steps does not come here, as its seq is above 0.
    if (seq == 0 && steps.empty()) {
        // A run that changed nothing is none to undo: the one before stays the last.
        SqlStatement none(m_db, "DELETE FROM runs WHERE id = ?1");
        none.bind(1, run);
        if (!none.ok() || !none.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
        if (MaybeFailure why = exec("COMMIT"))
            return rollBack(why);
        return std::nullopt;
    }
    // Only the last run can be undone: the ones before it are forgotten.
    SqlStatement oldSteps(m_db, "DELETE FROM steps WHERE run IN (SELECT id FROM runs WHERE profile = ?1 AND "
                                "id <> ?2)");
    SqlStatement oldRuns(m_db, "DELETE FROM runs WHERE profile = ?1 AND id <> ?2");
    SqlStatement done(m_db, "UPDATE runs SET complete = 1 WHERE id = ?1");
    oldSteps.bind(1, profileRow);
    oldSteps.bind(2, run);
    oldRuns.bind(1, profileRow);
    oldRuns.bind(2, run);
    done.bind(1, run);
    // Nothing runs unless all three were prepared. They then run from left to right, and the old
    // steps must go before the old runs: their DELETE finds them through the rows in runs, and
    // without these they would stay behind.
    if (!oldSteps.ok() || !oldRuns.ok() || !done.ok() || !oldSteps.run() || !oldRuns.run() || !done.run())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    if (MaybeFailure why = addSteps(profileRow, run, seq, steps))
        return rollBack(why);
    if (MaybeFailure why = exec("COMMIT"))
        return rollBack(why);
    return std::nullopt;
}

// Numbers the steps upward from seq in the order given. It neither begins nor ends a transaction:
// both callers hold one open and roll it back if this fails.
MaybeFailure SyncMemory::addSteps(qint64 profileRow, qint64 run, qint64 seq,
                                  const std::vector<RunStep>& steps)
{
    SqlStatement addStep(m_db,
                         "INSERT INTO steps(run, seq, kind, path, kept, size, time, root_length, entry, rel, "
                         "had_record, source_size, source_time, target_size, target_time) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    if (!addStep.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    // The steps of one entry follow one another: its row is looked up once for them.
    const EntryKey* lastEntry = nullptr;
    qint64 lastEntryRow = -1;
    for (const RunStep& step : steps) {
        addStep.bind(1, run);
        addStep.bind(2, seq++);
        addStep.bind(3, qint64(step.step.kind));
        addStep.bind(4, step.step.path);
        addStep.bind(5, step.step.keptAs);
        addStep.bind(6, step.step.sizeBytes);
        addStep.bind(7, step.step.modifiedNs);
        addStep.bind(8, qint64(step.step.rootLength));
        if (step.hasEntry) {
            // Compared by value, so steps that carry equal copies of an entry share one lookup.
            // Should an entry come back later in the list, it is looked up again, which costs time
            // but gives the same row.
            if (!lastEntry || lastEntry->source != step.entry.source ||
                lastEntry->target != step.entry.target) {
                if (MaybeFailure why = entryId(profileRow, step.entry, true, &lastEntryRow))
                    return why;
                lastEntry = &step.entry;
            }
            addStep.bind(9, lastEntryRow);
            addStep.bind(10, step.before.relPath);
            // Bit 1: the record knew the file; bit 2: by names that differ in case.
            addStep.bind(11, qint64(step.hadRecord ? 1 : 0) | (step.before.namesDiffer ? 2 : 0));
            // Each of these fills two columns, size and time: 12 and 13 for the source, 14 and 15
            // for the target. The inode is not among them.
            addStep.bind(12, step.before.source);
            addStep.bind(14, step.before.target);
        } else {
            // Cleared by hand, since the statement keeps its bindings: after a step with an entry,
            // one without would otherwise be stored with that entry's row and states.
            for (int column = 9; column <= 15; ++column)
                addStep.bindNull(column);
        }
        if (!addStep.run())
            return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    }
    return std::nullopt;
}

// Gives the steps of the profile's newest run in the order they were made. On failure steps may
// already hold the rows read so far, so a caller has to go by the returned value.
MaybeFailure SyncMemory::lastRun(const QString& profile, std::vector<RunStep>* steps, RunInfo* info)
{
    steps->clear();
    if (info)
        *info = {};
    if (!m_db && !QFileInfo::exists(m_file))
        return std::nullopt;
    if (MaybeFailure why = open())
        return why;
    qint64 profileRow = -1;
    if (MaybeFailure why = profileId(profile, false, &profileRow))
        return why;
    if (profileRow < 0)
        return std::nullopt;
    // Asked apart from the steps, so a run that was begun but has no steps stored yet still shows
    // up, with its complete flag false.
    if (info) {
        SqlStatement last(
            m_db, "SELECT id, started, complete FROM runs WHERE profile = ?1 ORDER BY id DESC LIMIT 1");
        last.bind(1, profileRow);
        const int found = last.ok() ? last.step() : SQLITE_ERROR;
        if (found == SQLITE_ROW)
            *info = {last.integer(0), last.integer(1), last.integer(2) != 0};
        else if (found != SQLITE_DONE)
            return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    }
    // The LEFT JOIN keeps steps that have no entry, which an inner join would drop from the list.
    SqlStatement rows(m_db,
                      "SELECT s.kind, s.path, s.kept, s.size, s.time, s.root_length, s.entry, e.source, "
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
        // Both must be there: column 6 is the id stored with the step, column 7 the source from
        // the joined row. An id whose row does not exist makes a step without an entry.
        step.hasEntry = !rows.isNull(6) && !rows.isNull(7);
        if (step.hasEntry) {
            step.entry = {QString::fromUtf8(rows.bytes(7)), QString::fromUtf8(rows.bytes(8))};
            step.before.relPath = rows.bytes(9);
            // Takes apart what addSteps packed into one number: 3 gives both flags, 1 only the
            // record, 0 neither.
            step.hadRecord = (rows.integer(10) & 1) != 0;
            step.before.namesDiffer = (rows.integer(10) & 2) != 0;
            step.before.source = rows.state(11);
            step.before.target = rows.state(13);
        }
        steps->push_back(std::move(step));
    }
    if (result != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    return std::nullopt;
}

// Takes the steps that were undone and those the Undo itself made. In one transaction it sets the
// records back to what they were before the undone steps, forgets the profile's runs and stores
// the Undo as the new last run.
MaybeFailure SyncMemory::finishUndo(const QString& profile, const std::vector<RunStep>& undone,
                                    const std::vector<RunStep>& undoSteps)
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
    // Without a row for the profile there is nothing to set back. The rollback only ends the
    // transaction, and the empty value passed through it reports success.
    if (profileRow < 0)
        return rollBack(std::nullopt);
    // Each entry's record is changed in memory and written once.
    struct EntryFiles
    {
        std::vector<RecordedFile> files;
        // Holds positions in files, so nothing may be removed from that vector while steps are
        // still being applied.
        std::unordered_map<QByteArray, size_t> placeOf; // by path
    };
    std::map<qint64, EntryFiles> records;
    // Steps are applied in the order given. Where several name the same path, the last one decides
    // what its record becomes.
    for (const RunStep& step : undone) {
        if (!step.hasEntry)
            continue;
        qint64 entryRow = -1;
        if (MaybeFailure why = entryId(profileRow, step.entry, false, &entryRow))
            return rollBack(why);
        if (entryRow < 0)
            continue;
        auto record = records.find(entryRow);
        // The blob is read at the first step that names the entry; later steps work on the copy in
        // memory and build on each other's changes.
        if (record == records.end()) {
            RecordTable table;
            if (MaybeFailure why = readRecordBlob(entryRow, &table))
                return rollBack(why);
            record = records.emplace(entryRow, EntryFiles()).first;
            for (size_t i = 0; i < table.size(); ++i) {
                record->second.files.push_back(table.file(i));
                record->second.placeOf.emplace(record->second.files.back().relPath, i);
            }
        }
        std::vector<RecordedFile>& files = record->second.files;
        std::unordered_map<QByteArray, size_t>& places = record->second.placeOf;
        const auto place = places.find(step.before.relPath);
        // If the record knew the file before the step, that state replaces the present one or is
        // added again. If it did not, the file is taken out. With a, b and c recorded and b new in
        // the undone run, b is emptied at position 1 and c keeps position 2.
        if (step.hadRecord && place != places.end()) {
            files[place->second] = step.before;
        } else if (step.hadRecord) {
            // The size before the push is the position the file is about to get, so the two lines
            // must stay in this order.
            places.emplace(step.before.relPath, files.size());
            files.push_back(step.before);
        } else if (place != places.end()) {
            // Marked gone here, left out when written.
            files[place->second].relPath.clear();
            // Forgotten here as well, so that a later step with the same path adds a new file at
            // the end instead of filling the emptied place.
            places.erase(place);
        }
    }
    for (auto& [entryRow, record] : records) {
        // Done only now that the positions are no longer needed. An empty path is the mark of a
        // file taken out.
        std::erase_if(record.files, [](const RecordedFile& file) { return file.relPath.isEmpty(); });
        if (MaybeFailure why = writeRecordBlob(entryRow, record.files))
            return rollBack(why);
    }
    // As in saveRun, the steps go first, because they are found through the rows in runs. This
    // time no run is spared.
    SqlStatement oldSteps(m_db, "DELETE FROM steps WHERE run IN (SELECT id FROM runs WHERE profile = ?1)");
    SqlStatement oldRuns(m_db, "DELETE FROM runs WHERE profile = ?1");
    oldSteps.bind(1, profileRow);
    oldRuns.bind(1, profileRow);
    if (!oldSteps.ok() || !oldRuns.ok() || !oldSteps.run() || !oldRuns.run())
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
    // The Undo is the last run now: undoing it puts back what it undid.
    if (!undoSteps.empty()) {
        // Stored as complete from the start, since the Undo's steps are written in this same
        // transaction. If the Undo made no steps, the profile is left without a last run.
        SqlStatement add(m_db, "INSERT INTO runs(profile, started, complete) VALUES(?1, ?2, 1)");
        add.bind(1, profileRow);
        add.bind(2, QDateTime::currentMSecsSinceEpoch());
        if (!add.ok() || !add.run())
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "written")));
        // The id is read right after the INSERT and passed on by value, so rows that addSteps may
        // add to entries do not disturb it.
        if (MaybeFailure why = addSteps(profileRow, sqlite3_last_insert_rowid(m_db), 0, undoSteps))
            return rollBack(why);
    }
    if (MaybeFailure why = exec("COMMIT"))
        return rollBack(why);
    return std::nullopt;
}
