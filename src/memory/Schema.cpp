#include "memory/SqlStatement.h"
#include "memory/SyncMemory.h"

#include <QCoreApplication>

#include <vector>

namespace {

// The tables as this version keeps them. PRAGMA user_version tells which
// version of them a database holds: a change of the tables is a step of
// upgradeSchema from the version before.
constexpr int SchemaVersion = 4;

constexpr const char* Tables = R"(
CREATE TABLE IF NOT EXISTS profiles(
    id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,
    memory INTEGER NOT NULL DEFAULT 0, keep_days INTEGER NOT NULL DEFAULT 0,
    keep_links INTEGER NOT NULL DEFAULT 0, empty_folders INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS entries(
    id INTEGER PRIMARY KEY, profile INTEGER NOT NULL, source BLOB NOT NULL, target BLOB NOT NULL,
    recorded INTEGER NOT NULL DEFAULT 0, file_count INTEGER NOT NULL DEFAULT 0,
    path_bytes INTEGER NOT NULL DEFAULT 0, source_disk BLOB, target_disk BLOB, source_mounts BLOB,
    target_mounts BLOB, record BLOB, source_mark BLOB, target_mark BLOB,
    UNIQUE(profile, source, target));
CREATE TABLE IF NOT EXISTS runs(
    id INTEGER PRIMARY KEY, profile INTEGER NOT NULL,
    started INTEGER NOT NULL DEFAULT 0, complete INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS steps(
    run INTEGER NOT NULL, seq INTEGER NOT NULL, kind INTEGER NOT NULL, path BLOB NOT NULL,
    kept BLOB, size INTEGER, time INTEGER, root_length INTEGER,
    entry INTEGER, rel BLOB, had_record INTEGER,
    source_size INTEGER, source_time INTEGER, target_size INTEGER, target_time INTEGER,
    PRIMARY KEY(run, seq)) WITHOUT ROWID;
)";

} // namespace

MaybeFailure SyncMemory::upgradeToRunsThatEnd()
{
    // A run of an older version was recorded whole, or not at all.
    for (const char* column : {"started INTEGER NOT NULL DEFAULT 0", "complete INTEGER NOT NULL DEFAULT 1"}) {
        const QByteArray name = QByteArray(column).split(' ').first();
        const QByteArray add = QByteArray("ALTER TABLE runs ADD COLUMN ") + column;
        if (!hasColumn("runs", name.constData()) && exec(add.constData()))
            return failure(QT_TRANSLATE_NOOP("SyncMemory", "opened"));
    }
    return std::nullopt;
}

int SyncMemory::schemaVersion()
{
    SqlStatement version(m_db, "PRAGMA user_version");
    return version.ok() && version.step() == SQLITE_ROW ? int(version.integer(0)) : -1;
}

MaybeFailure SyncMemory::upgradeSchema()
{
    int version = schemaVersion();
    if (version == SchemaVersion)
        return std::nullopt;
    if (version > SchemaVersion)
        return failure(
            QT_TRANSLATE_NOOP("SyncMemory", "opened"),
            QCoreApplication::translate("SyncMemory", "it was written by a newer version of Velmora Backup"));
    // One program upgrades; another that opens it meanwhile waits, then finds it done.
    if (MaybeFailure why = exec("BEGIN IMMEDIATE"))
        return why;
    auto rollBack = [this](MaybeFailure why) {
        exec("ROLLBACK");
        return why;
    };
    version = schemaVersion();
    if (version < 0)
        return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "opened")));
    if (version < 1) {
        if (MaybeFailure why = upgradeToWholeRecords())
            return rollBack(why);
    }
    if (version < 2) {
        if (MaybeFailure why = upgradeToRunsThatEnd())
            return rollBack(why);
    }
    // Version 3: the marks at the top of folders whose file system has no UUID.
    for (const char* column : {"source_mark", "target_mark"}) {
        const QByteArray add = QByteArray("ALTER TABLE entries ADD COLUMN ") + column + " BLOB";
        if (version < 3 && !hasColumn("entries", column) && exec(add.constData()))
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "opened")));
    }
    // Version 4: how links and empty folders travel, off for every profile there is.
    for (const char* column : {"keep_links", "empty_folders"}) {
        const QByteArray add =
            QByteArray("ALTER TABLE profiles ADD COLUMN ") + column + " INTEGER NOT NULL DEFAULT 0";
        if (version < 4 && !hasColumn("profiles", column) && exec(add.constData()))
            return rollBack(failure(QT_TRANSLATE_NOOP("SyncMemory", "opened")));
    }
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(SchemaVersion);
    if (MaybeFailure why = exec(setVersion.constData()))
        return rollBack(why);
    if (MaybeFailure why = exec("COMMIT"))
        return rollBack(why);
    return std::nullopt;
}

MaybeFailure SyncMemory::upgradeToWholeRecords()
{
    if (MaybeFailure why = exec(Tables))
        return why;
    // A database made before the disks (or the mount points in the folders)
    // were recorded gains their columns.
    for (const char* column : {"source_disk", "target_disk", "source_mounts", "target_mounts", "record"}) {
        const QByteArray add = QByteArray("ALTER TABLE entries ADD COLUMN ") + column + " BLOB";
        if (!hasColumn("entries", column) && exec(add.constData()))
            return failure(QT_TRANSLATE_NOOP("SyncMemory", "opened"));
    }
    if (!hasColumn("files", "path"))
        return std::nullopt;
    // Versions before records were kept whole kept one row a file, and went
    // on doing so, with their own count beside a whole record, where they
    // ran after a version that kept it whole: an entry's rows, or a count
    // that is not its whole record's, are its record. Kept whole from here on.
    SqlStatement entries(m_db, "SELECT id, record IS NULL, file_count, "
                               "EXISTS (SELECT 1 FROM files f WHERE f.entry = e.id) FROM entries e");
    SqlStatement rows(m_db, "SELECT path, source_size, source_time, target_size, target_time FROM files "
                            "WHERE entry = ?1");
    if (!entries.ok() || !rows.ok())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    struct Upgrade
    {
        qint64 entry;
        std::vector<RecordedFile> files;
    };
    std::vector<Upgrade> upgrades;
    int result = SQLITE_ROW;
    while ((result = entries.step()) == SQLITE_ROW) {
        const qint64 entry = entries.integer(0);
        const bool noBlob = entries.integer(1) != 0;
        const bool hasRows = entries.integer(3) != 0;
        quint64 count = 0;
        // A blob that cannot be read, or has no mark, stays: it is told as damaged when read.
        if (!hasRows && (noBlob || !readRecordCount(entry, &count) || count == quint64(entries.integer(2))))
            continue;
        Upgrade upgrade{entry, {}};
        rows.bind(1, entry);
        int row = SQLITE_ROW;
        while ((row = rows.step()) == SQLITE_ROW)
            upgrade.files.push_back({rows.bytes(0), rows.state(1), rows.state(3)});
        rows.reset();
        if (row != SQLITE_DONE)
            return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
        upgrades.push_back(std::move(upgrade));
    }
    entries.reset();
    if (result != SQLITE_DONE)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    for (const Upgrade& upgrade : upgrades) {
        if (MaybeFailure why = writeRecordBlob(upgrade.entry, upgrade.files))
            return why;
    }
    return exec("DROP TABLE files");
}

bool SyncMemory::hasColumn(const char* table, const char* column)
{
    // Names of the program's own, never outside text.
    const QByteArray sql =
        QByteArray("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = '" + column + "'";
    SqlStatement found(m_db, sql.constData());
    return found.ok() && found.step() == SQLITE_ROW;
}
