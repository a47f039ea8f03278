// Sync memory, versions and Undo against the world as people meet it: folders
// whose files cannot be examined, one-way backups that lost a file, edits
// within one second, a damaged or locked record, and more. Each scenario runs
// the real velmora-cli on real folders, and checks that no file is lost or
// misplaced, that nothing outside the pair changes, and that the exit code
// tells the truth.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "PairTree.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "memory/SyncMemory.h"
#include "platform/Versions.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

constexpr PairFile::On Both = PairFile::On::Both;

QStringList texts(const QJsonObject& result, const char* list, const char* field)
{
    QStringList found;
    for (const QJsonValue& value : result.value(QLatin1String(list)).toArray())
        found.append(field ? value.toObject().value(QLatin1String(field)).toString() : value.toString());
    return found;
}

// What makes the record untrustworthy.
enum class RecordFault {
    Damaged,  // a page of the database overwritten
    Locked,   // another program holds it for longer than the wait
    ReadOnly, // its folder may not be written
    Full,     // its file system has no room left
};

// The content of every version kept below a side's versions folder.
QStringList versionsKept(const QString& side)
{
    QStringList kept;
    QDirIterator it(side + QLatin1Char('/') + QLatin1String(VersionsFolderName), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            kept.append(it.fileName() + QLatin1Char('=') + QString::fromUtf8(file.readAll()));
    }
    kept.sort();
    return kept;
}

// The paths of everything kept below a side's versions folder, below its run folders.
QStringList pathsKept(const QString& side)
{
    const QString versions = side + QLatin1Char('/') + QLatin1String(VersionsFolderName);
    QStringList kept;
    QDirIterator it(versions, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(versions.size() + 1);
        if (path.contains(QLatin1Char('/')))
            kept.append(path.mid(path.indexOf(QLatin1Char('/')) + 1));
    }
    kept.sort();
    return kept;
}

} // namespace

Q_DECLARE_METATYPE(RecordFault)

class FaultMemoryTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;
    QStringList m_chmodded;
    QStringList m_mounts;
    sqlite3* m_lock = nullptr;
    Snapshot m_outside;

    QByteArray native(const QString& relative) const { return QFile::encodeName(m_tree->path(relative)); }

    CliRun cli(const QStringList& arguments, const CliOptions& options = {})
    {
        return runCli(arguments, options);
    }
    CliRun sync(const QStringList& more = {}, const CliOptions& options = {})
    {
        return cli(QStringList{QStringLiteral("sync"), m_profile, QStringLiteral("--json")} + more, options);
    }
    CliRun scan(const CliOptions& options = {})
    {
        return cli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}, options);
    }
    void setOptions(bool memory, int keepDays = 0)
    {
        const CliRun run = cli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"),
                                memory ? QStringLiteral("on") : QStringLiteral("off"),
                                QStringLiteral("--keep-versions"), QString::number(keepDays)});
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }
    // Eight files in step at the top of both sides, so that the few files a
    // scenario loses in a sub-folder are never most of a side's files.
    void writeKeptFiles()
    {
        QList<PairFile> kept;
        for (int i = 0; i < 8; ++i)
            kept.append({Both, QStringLiteral("keep%1.txt").arg(i), "kept", Old});
        WritePair(*m_tree, kept);
    }
    // The folder around the pair, the pair left out: nothing a run does may change it.
    Snapshot aroundThePair() const
    {
        Snapshot around = snapshot(QFile::encodeName(m_tree->path()));
        for (auto it = around.begin(); it != around.end();) {
            if (it.key() == "src" || it.key() == "dst" || it.key().startsWith("src/") ||
                it.key().startsWith("dst/"))
                it = around.erase(it);
            else
                ++it;
        }
        return around;
    }
    void chmodFolder(const QString& relative, mode_t mode)
    {
        QVERIFY(::chmod(native(relative).constData(), mode) == 0);
        m_chmodded.append(relative);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_profile = m_tree->path(QStringLiteral("daily.pfl"));
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_tree->write(QStringLiteral("outside/keep.txt"), "not of the pair", Old);
        m_outside = snapshot(native(QStringLiteral("outside")));
        addEntry(m_profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
    }

    void cleanup()
    {
        const Snapshot outside = snapshot(native(QStringLiteral("outside")));
        sqlite3_close(m_lock);
        m_lock = nullptr;
        for (const QString& folder : m_chmodded)
            ::chmod(QFile::encodeName(folder.startsWith(QLatin1Char('/')) ? folder : m_tree->path(folder))
                        .constData(),
                    0755);
        m_chmodded.clear();
        for (const QString& mount : m_mounts)
            unmountSmallFileSystem(mount);
        m_mounts.clear();
        QDir(QFileInfo(SyncMemory::defaultFile()).absolutePath()).removeRecursively();
        m_tree.reset();
        // No scenario changes anything beside the pair.
        QCOMPARE(outside, m_outside);
    }

    // A folder that can be listed but whose files cannot be examined (no
    // search permission) hides its files from the walk: they are not gone,
    // so their deletion does not travel, nothing new goes into the folder,
    // each is named, and the run ends with failure. Once the folder can be
    // read again, the run goes on as before.
    void filesTheWalkCannotExamineAreNoDeletion()
    {
        if (!canRefuseWrites())
            QSKIP("this process cannot give up root's power to read any folder");
        setOptions(true);
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("sub/a.txt"), "a", Old},
                            {Both, QStringLiteral("sub/b.txt"), "b", Old},
                            {Both, QStringLiteral("sub/c.txt"), "c", Old}});
        QCOMPARE(sync().exitCode, 0);
        m_tree->write(QStringLiteral("src/sub/new.txt"), "new on the source", New);
        chmodFolder(QStringLiteral("dst/sub"), 0644);
        const Snapshot source = snapshot(native(QStringLiteral("src")));
        const Snapshot around = aroundThePair();

        CliOptions noOverride;
        noOverride.childSetup = [] { dropPermissionOverrideInChild(); };
        const CliRun run = sync({}, noOverride);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(texts(run.json(), "deleted", nullptr), QStringList());
        QCOMPARE(snapshot(native(QStringLiteral("src"))), source);
        QCOMPARE(aroundThePair(), around);
        QStringList named = texts(run.json(), "errors", "from");
        named.sort();
        const QString sub = m_tree->path(QStringLiteral("dst/sub/"));
        QCOMPARE(named, (QStringList{sub + QStringLiteral("a.txt"), sub + QStringLiteral("b.txt"),
                                     sub + QStringLiteral("c.txt")}));

        ::chmod(native(QStringLiteral("dst/sub")).constData(), 0755);
        const CliRun again = sync({}, noOverride);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/sub/new.txt")), QByteArray("new on the source"));
        QCOMPARE(SideContent(native(QStringLiteral("src"))), SideContent(native(QStringLiteral("dst"))));
    }

    // A one-way backup with memory on mends itself: a file lost from the
    // backup is copied there again, as without memory, and a deletion on the
    // side it copies from still travels.
    void oneWayBackupGetsALostFileBack()
    {
        const QString profile = m_tree->path(QStringLiteral("backup.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")),
                 {QStringLiteral("--no-target-to-source")});
        QCOMPARE(cli({QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on")})
                     .exitCode,
                 0);
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("lost.txt"), "lost from the backup", Old},
                            {Both, QStringLiteral("dropped.txt"), "deleted on the computer", Old}});
        QCOMPARE(cli({QStringLiteral("sync"), profile, QStringLiteral("--json")}).exitCode, 0);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/lost.txt"))));
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/dropped.txt"))));

        const CliRun run = cli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/lost.txt")), QByteArray("lost from the backup"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/dropped.txt")));
        QCOMPARE(SideContent(native(QStringLiteral("src"))), SideContent(native(QStringLiteral("dst"))));
    }

    // A file rewritten half a second after a synchronisation, with other
    // content and size, is an edit: on file systems that keep finer times
    // than seconds it travels, with memory off as on.
    void editWithinTheSameSecondTravels_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::newRow("memory off") << false;
        QTest::newRow("memory on") << true;
    }

    void editWithinTheSameSecondTravels()
    {
        QFETCH(bool, memory);
        setOptions(memory);
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("notes.txt"), "first", Old}});
        QCOMPARE(sync().exitCode, 0);
        m_tree->write(QStringLiteral("dst/notes.txt"), "second, and longer", Old);
        m_tree->setModified(QStringLiteral("dst/notes.txt"), Old, 500000000);
        struct stat st
        {
        };
        QVERIFY(::stat(native(QStringLiteral("dst/notes.txt")).constData(), &st) == 0);
        if (st.st_mtim.tv_nsec == 0)
            QSKIP("the temporary folder's file system keeps whole seconds only");

        const CliRun run = sync();
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("src/notes.txt")), QByteArray("second, and longer"));
        QCOMPARE(SideContent(native(QStringLiteral("src"))), SideContent(native(QStringLiteral("dst"))));
    }

    // A record that cannot be trusted stops the decisions that need it: no
    // deletion travels, a file changed on both sides stays as it is on each,
    // what is copied is copied, the file it replaces is kept as a version
    // (even where the profile keeps none), the person is told, and the run
    // ends with failure. A record that cannot be read at all (damaged,
    // locked, or its file system too full to open it) cannot tell a change
    // on one side from one on both: any file that differs is a conflict, and
    // travels only when the person lets the newer one win.
    void recordThatCannotBeTrustedStopsTheDecisionsThatNeedIt_data()
    {
        QTest::addColumn<RecordFault>("fault");
        QTest::newRow("damaged") << RecordFault::Damaged;
        QTest::newRow("locked by another program") << RecordFault::Locked;
        // The write-ahead log cannot be opened there: nothing can be read.
        QTest::newRow("in a folder that may not be written") << RecordFault::ReadOnly;
        QTest::newRow("on a full file system") << RecordFault::Full;
    }

    void recordThatCannotBeTrustedStopsTheDecisionsThatNeedIt()
    {
        QFETCH(RecordFault, fault);
        setOptions(true);
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("gone.txt"), "deleted on the source", Old},
                            {Both, QStringLiteral("both.txt"), "as it was", Old},
                            {Both, QStringLiteral("over.txt"), "old", Old}});
        QCOMPARE(sync().exitCode, 0);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/gone.txt"))));
        m_tree->write(QStringLiteral("src/both.txt"), "edited on the source", New);
        m_tree->write(QStringLiteral("dst/both.txt"), "edited on the target, too", New + 10);
        m_tree->write(QStringLiteral("src/over.txt"), "new", New);
        m_tree->write(QStringLiteral("src/new.txt"), "new file", New);

        const QString file = SyncMemory::defaultFile();
        const QString folder = QFileInfo(file).absolutePath();
        CliOptions options;
        switch (fault) {
        case RecordFault::Damaged: {
            QFile database(file);
            QVERIFY(database.open(QIODevice::ReadWrite));
            QVERIFY(database.size() >= 3 * 4096);
            database.seek(4096);
            database.write(QByteArray(4096, char(0x55)));
            break;
        }
        case RecordFault::Locked:
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &m_lock), SQLITE_OK);
            QCOMPARE(sqlite3_exec(m_lock,
                                  "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                  "CREATE TABLE IF NOT EXISTS held(x); INSERT INTO held VALUES(1);",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            options.environment.insert(QStringLiteral("VELMORA_MEMORY_WAIT_MS"), QStringLiteral("200"));
            break;
        case RecordFault::ReadOnly:
            if (!canRefuseWrites())
                QSKIP("this process cannot give up root's power to write anywhere");
            for (const QString& name : QDir(folder).entryList(QDir::Files))
                QFile::setPermissions(folder + QLatin1Char('/') + name, QFileDevice::ReadOwner);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            m_chmodded.append(folder);
            options.childSetup = [] { dropPermissionOverrideInChild(); };
            break;
        case RecordFault::Full: {
            const QString kept = folder + QStringLiteral("-kept");
            QVERIFY(QDir().rename(folder, kept));
            QVERIFY(QDir().mkpath(folder));
            QString reason;
            if (!mountSmallFileSystem(folder, 256 * 1024, &reason)) {
                QDir(folder).removeRecursively();
                QDir().rename(kept, folder);
                QSKIP(qPrintable(reason));
            }
            m_mounts.append(folder);
            // The folder stays the user's own, as the program wants it.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
            for (const QString& name : QDir(kept).entryList(QDir::Files))
                QVERIFY(QFile::copy(kept + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
            QDir(kept).removeRecursively();
            fillUp(folder);
            break;
        }
        }
        const Snapshot around = aroundThePair();

        const CliRun run = sync({}, options);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("sync memory"), run.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("dst/gone.txt")), QByteArray("deleted on the source"));
        QCOMPARE(texts(run.json(), "deleted", nullptr), QStringList());
        QCOMPARE(m_tree->read(QStringLiteral("src/both.txt")), QByteArray("edited on the source"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/both.txt")), QByteArray("edited on the target, too"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/new.txt")), QByteArray("new file"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/over.txt")), QByteArray("old"));
        const CliRun newer = sync({QStringLiteral("--conflicts"), QStringLiteral("newer")}, options);
        QCOMPARE(newer.exitCode, 1);
        QCOMPARE(m_tree->read(QStringLiteral("dst/gone.txt")), QByteArray("deleted on the source"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/over.txt")), QByteArray("new"));
        QVERIFY(versionsKept(m_tree->path(QStringLiteral("dst"))).contains(QStringLiteral("over.txt=old")));
        QCOMPARE(aroundThePair(), around);
    }

    // Undo never destroys the only copy: after a run that made report.txt on
    // the target and replaced notes.txt there, the person deleted the
    // originals; the Undo puts notes.txt back, keeps what the run had left in
    // the versions, names the run it undid, and can itself be undone.
    void undoKeepsWhatTheRunLeftAndCanBeUndone()
    {
        setOptions(true, 30);
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("notes.txt"), "notes, first", Old}});
        QCOMPARE(sync().exitCode, 0);
        m_tree->write(QStringLiteral("src/notes.txt"), "notes, second", New);
        m_tree->write(QStringLiteral("src/report.txt"), "the report", New);
        QCOMPARE(sync().exitCode, 0);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/notes.txt"))));
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/report.txt"))));
        const Snapshot around = aroundThePair();

        const CliRun undo = cli({QStringLiteral("undo"), m_profile, QStringLiteral("--json")});
        QCOMPARE(undo.exitCode, 0);
        QCOMPARE(undo.json().value(QStringLiteral("reverted")).toInt(), 2);
        QVERIFY(!undo.json().value(QStringLiteral("run")).toString().isEmpty());
        QCOMPARE(m_tree->read(QStringLiteral("dst/notes.txt")), QByteArray("notes, first"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/report.txt")));
        const QStringList kept = versionsKept(m_tree->path(QStringLiteral("dst")));
        QVERIFY2(kept.contains(QStringLiteral("notes.txt=notes, second")), qPrintable(kept.join(u',')));
        QVERIFY2(kept.contains(QStringLiteral("report.txt=the report")), qPrintable(kept.join(u',')));

        const CliRun again = cli({QStringLiteral("undo"), m_profile, QStringLiteral("--json")});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/notes.txt")), QByteArray("notes, second"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/report.txt")), QByteArray("the report"));
        QCOMPARE(aroundThePair(), around);
    }

    // A run killed part-way left no complete record: Undo refuses, says why,
    // and leaves everything as it is; it never reverts the run before it.
    void undoRefusesARunWithoutItsRecord()
    {
        setOptions(true, 30);
        writeKeptFiles();
        QCOMPARE(sync().exitCode, 0);
        m_tree->write(QStringLiteral("src/first.txt"), "made by the first run", New);
        QCOMPARE(sync().exitCode, 0);
        m_tree->write(QStringLiteral("src/a.bin"), QByteArray(64 * 1024, 'a'), New);

        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions paused;
        paused.environment =
            shimEnvironment({{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("a.bin")},
                             {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), QStringLiteral("data")},
                             {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag},
                             {QStringLiteral("VELMORA_FAULT_CHUNK"), QStringLiteral("4096")}});
        QProcess process;
        startCli(process, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, paused);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag), "the copy never reached its pause");
        process.kill();
        QVERIFY(process.waitForFinished(60000));
        const Snapshot pair = snapshot(QFile::encodeName(m_tree->path()));

        const CliRun undo = cli({QStringLiteral("undo"), m_profile, QStringLiteral("--json")});
        QCOMPARE(undo.exitCode, 1);
        QCOMPARE(undo.json().value(QStringLiteral("reverted")).toInt(), 0);
        QVERIFY2(undo.json()
                     .value(QStringLiteral("failure"))
                     .toString()
                     .contains(QLatin1String("no complete record")),
                 undo.out.constData());
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), pair);
        QCOMPARE(m_tree->read(QStringLiteral("dst/first.txt")), QByteArray("made by the first run"));
    }

    // Two profiles back up into one folder, one keeping versions 30 days and
    // one a day: each removes only its own versions when their time is up.
    void versionsBelongToTheirProfile()
    {
        const QString monthly = m_tree->path(QStringLiteral("monthly.pfl"));
        const QString daily = m_tree->path(QStringLiteral("daily-too.pfl"));
        addEntry(monthly, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
        m_tree->makeFolder(QStringLiteral("src2"));
        addEntry(daily, m_tree->path(QStringLiteral("src2")), m_tree->path(QStringLiteral("dst")));
        for (const auto& [profile, days] : {std::pair{monthly, 30}, std::pair{daily, 1}})
            QCOMPARE(cli({QStringLiteral("options"), profile, QStringLiteral("--keep-versions"),
                          QString::number(days)})
                         .exitCode,
                     0);
        m_tree->write(QStringLiteral("dst/thesis.txt"), "the thesis, as it was", Old);
        m_tree->write(QStringLiteral("src/thesis.txt"), "the thesis, rewritten", New);
        QCOMPARE(cli({QStringLiteral("sync"), monthly}).exitCode, 0);
        // The monthly profile's version, two days old.
        const QString versions = m_tree->path(QStringLiteral("dst/") + QLatin1String(VersionsFolderName));
        const QStringList runs = QDir(versions).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        QDateTime made;
        QByteArray tag;
        QVERIFY(VersionKeeper::parseRunName(runs.first().toLatin1(), &made, &tag));
        const QString aged =
            QString::fromLatin1(VersionKeeper::runNameAt(QDateTime::currentDateTimeUtc().addDays(-2), tag));
        QVERIFY(QDir(versions).rename(runs.first(), aged));

        m_tree->write(QStringLiteral("dst/notes.txt"), "notes, as they were", Old);
        m_tree->write(QStringLiteral("src2/notes.txt"), "notes, rewritten", New);
        QCOMPARE(cli({QStringLiteral("sync"), daily}).exitCode, 0);
        QStringList kept = versionsKept(m_tree->path(QStringLiteral("dst")));
        QCOMPARE(kept, (QStringList{QStringLiteral("notes.txt=notes, as they were"),
                                    QStringLiteral("thesis.txt=the thesis, as it was")}));
    }

    // A folder named as the versions folder that a person made, at the top
    // or deeper, is a folder like any other: it travels.
    void aFolderNamedAsTheVersionsIsData()
    {
        setOptions(true, 30);
        m_tree->write(QStringLiteral("src/.velmora-versions/mine.txt"), "my own notes", Old);
        m_tree->write(QStringLiteral("src/deep/.velmora-versions/20261213T110548.123Z/x.txt"), "deeper", Old);
        const CliRun run = sync();
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/.velmora-versions/mine.txt")), QByteArray("my own notes"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/deep/.velmora-versions/20261213T110548.123Z/x.txt")),
                 QByteArray("deeper"));
        // A version the run must keep cannot go into a person's folder of that name.
        m_tree->write(QStringLiteral("src/a.txt"), "new", New);
        m_tree->write(QStringLiteral("dst/a.txt"), "old", Old);
        const CliRun blocked = sync();
        QCOMPARE(blocked.exitCode, 1);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("old"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/.velmora-versions/mine.txt")), QByteArray("my own notes"));
    }

    // With a file system mounted inside the target, the files on it keep
    // their versions at its own top: their edits and deletions travel.
    void versionsOfFilesOnADiskMountedInside()
    {
        setOptions(true, 30);
        writeKeptFiles();
        m_tree->makeFolder(QStringLiteral("dst/disk"));
        QString reason;
        if (!mountSmallFileSystem(m_tree->path(QStringLiteral("dst/disk")), 1 << 20, &reason))
            QSKIP(qPrintable(reason));
        m_mounts.append(m_tree->path(QStringLiteral("dst/disk")));
        WritePair(*m_tree, {{Both, QStringLiteral("disk/a.txt"), "first", Old},
                            {Both, QStringLiteral("disk/b.txt"), "to be deleted", Old}});
        QCOMPARE(sync().exitCode, 0);
        m_tree->write(QStringLiteral("src/disk/a.txt"), "second", New);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/disk/b.txt"))));

        const CliRun run = sync();
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(m_tree->read(QStringLiteral("dst/disk/a.txt")), QByteArray("second"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/disk/b.txt")));
        QCOMPARE(versionsKept(m_tree->path(QStringLiteral("dst/disk"))),
                 (QStringList{QStringLiteral("a.txt=first"), QStringLiteral("b.txt=to be deleted")}));
        // Those versions are no files of the pair either.
        QCOMPARE(scan().json().value(QStringLiteral("sourceFiles")).toArray().size(), 0);
        QCOMPARE(scan().json().value(QStringLiteral("targetFiles")).toArray().size(), 0);
    }

    // Through its FUSE driver a FAT stick has no UUID: last week's stick in
    // this week's place is told by the mark at the top of the folder, so the
    // files it lacks are copied to it, never deleted from the computer.
    void lastWeeksStickInThisWeeksPlace()
    {
        const QString folder = m_tree->path(QStringLiteral("stick"));
        QString reason;
        std::unique_ptr<Stick> stick = std::make_unique<Stick>();
        if (!stick->mount(QStringLiteral("FAT"), m_tree->path(QStringLiteral("this-week.img")), folder,
                          &reason))
            QSKIP(qPrintable(reason));
        const QString profile = m_tree->path(QStringLiteral("stick.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), folder);
        QCOMPARE(cli({QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on")})
                     .exitCode,
                 0);
        for (int i = 0; i < 8; ++i)
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), "last week", Old);
        QCOMPARE(cli({QStringLiteral("sync"), profile, QStringLiteral("--json")}).exitCode, 0);
        // Last week's backup, on another stick: the same files, no mark of this one.
        std::unique_ptr<Stick> lastWeek = std::make_unique<Stick>();
        const QString other = m_tree->path(QStringLiteral("other"));
        QVERIFY2(lastWeek->mount(QStringLiteral("FAT"), m_tree->path(QStringLiteral("last-week.img")), other,
                                 &reason),
                 qPrintable(reason));
        for (int i = 0; i < 8; ++i)
            QVERIFY(QFile::copy(m_tree->path(QStringLiteral("src/f%1.txt").arg(i)),
                                other + QStringLiteral("/f%1.txt").arg(i)));
        // The driver writes the image out before it goes.
        ::sync();
        lastWeek.reset();
        // This week's work, on this week's stick.
        for (int i = 0; i < 3; ++i)
            m_tree->write(QStringLiteral("src/new%1.txt").arg(i), "this week", New);
        QCOMPARE(cli({QStringLiteral("sync"), profile, QStringLiteral("--json")}).exitCode, 0);
        stick.reset();
        lastWeek = std::make_unique<Stick>();
        QVERIFY2(lastWeek->mount(QStringLiteral("FAT"), m_tree->path(QStringLiteral("last-week.img")), folder,
                                 &reason),
                 qPrintable(reason));

        const CliRun run = cli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(texts(run.json(), "deleted", nullptr), QStringList());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_tree->read(QStringLiteral("src/new%1.txt").arg(i)), QByteArray("this week"));
            QCOMPARE(m_tree->read(QStringLiteral("stick/new%1.txt").arg(i)), QByteArray("this week"));
        }
        QVERIFY2(
            texts(run.json(), "errors", "error").join(u' ').contains(QLatin1String("does not hold the mark")),
            run.out.constData());
    }

    // A file never pairs with a file of another spelling where a folder of
    // that spelling stands beside it, the other way round on the other side:
    // nothing is written over, every file stays, each file that meets a
    // folder of files is a conflict left as it is, and what cannot be copied
    // is listed.
    void fileAndFolderOfTwoSpellingsKeepTheirContent_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::newRow("memory off") << false;
        QTest::newRow("memory on") << true;
    }

    void fileAndFolderOfTwoSpellingsKeepTheirContent()
    {
        QFETCH(bool, memory);
        setOptions(memory);
        m_tree->write(QStringLiteral("src/d"), "the source's file d", Old);
        m_tree->write(QStringLiteral("src/D/x.txt"), "in the source's folder D", Old);
        m_tree->write(QStringLiteral("dst/D"), "the target's file D", Old);
        m_tree->write(QStringLiteral("dst/d/y.txt"), "in the target's folder d", Old);
        const CliRun run = sync();
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(m_tree->read(QStringLiteral("src/d")), QByteArray("the source's file d"));
        QCOMPARE(m_tree->read(QStringLiteral("src/D/x.txt")), QByteArray("in the source's folder D"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/D")), QByteArray("the target's file D"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/d/y.txt")), QByteArray("in the target's folder d"));
        QCOMPARE(texts(run.json(), "errors", "error").size(), 2);
        QCOMPARE(texts(run.json(), "conflictsLeft", nullptr).size(), 2);
    }

    // A folder replaced by a file on one side, while the other side holds
    // the folder with nothing in it but empty folders (or only files whose
    // deletion travels): the folder gives way to the file, into the versions
    // where they are kept, in one run; the next run finds the pair in step.
    // A folder that holds files stays, and the file is a conflict, listed
    // and left as it is.
    void folderReplacedByAFile_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<QString>("inFolder"); // what the other side's folder X holds
        QTest::addColumn<bool>("givesWay");
        QTest::newRow("empty folders, memory off") << false << 0 << "empty/" << true;
        QTest::newRow("empty folders, memory on") << true << 0 << "empty/" << true;
        QTest::newRow("empty folders, into the versions") << true << 30 << "empty/deeper/" << true;
        QTest::newRow("files deleted on the other side") << true << 30 << "gone.txt" << true;
        QTest::newRow("a file of its own, memory off") << false << 0 << "mine.txt" << false;
        QTest::newRow("a file of its own, memory on") << true << 30 << "mine.txt" << false;
    }

    void folderReplacedByAFile()
    {
        QFETCH(bool, memory);
        QFETCH(int, keepDays);
        QFETCH(QString, inFolder);
        QFETCH(bool, givesWay);
        setOptions(memory, keepDays);
        writeKeptFiles();
        const bool recordedFile = inFolder == QLatin1String("gone.txt");
        if (recordedFile) {
            WritePair(*m_tree, {{Both, QStringLiteral("X/gone.txt"), "in step", Old}});
            QCOMPARE(sync().exitCode, 0);
            QVERIFY(QDir(m_tree->path(QStringLiteral("src/X"))).removeRecursively());
        } else if (inFolder.endsWith(QLatin1Char('/'))) {
            m_tree->makeFolder(QStringLiteral("dst/X/") + inFolder);
        } else {
            m_tree->write(QStringLiteral("dst/X/") + inFolder, "the target's own", Old);
        }
        m_tree->write(QStringLiteral("src/X"), "now a file", New);
        const Snapshot around = aroundThePair();

        const CliRun run = sync();
        QCOMPARE(aroundThePair(), around);
        QCOMPARE(m_tree->read(QStringLiteral("src/X")), QByteArray("now a file"));
        if (!givesWay) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(texts(run.json(), "conflictsLeft", nullptr),
                     QStringList{m_tree->path(QStringLiteral("src/X"))});
            QVERIFY2(run.err.contains("a folder holding files"), run.err.constData());
            QCOMPARE(m_tree->read(QStringLiteral("dst/X/") + inFolder), QByteArray("the target's own"));
            return;
        }
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(m_tree->read(QStringLiteral("dst/X")), QByteArray("now a file"));
        const QStringList kept = pathsKept(m_tree->path(QStringLiteral("dst")));
        if (recordedFile)
            QCOMPARE(kept, (QStringList{"X", "X/gone.txt"}));
        else if (keepDays > 0)
            QCOMPARE(kept, (QStringList{"X", "X/empty", "X/empty/deeper"}));
        else
            QCOMPARE(kept, QStringList());
        QCOMPARE(SideContent(native(QStringLiteral("src"))), SideContent(native(QStringLiteral("dst"))));
        const CliRun again = sync();
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.json().value(QStringLiteral("filesCopied")).toInt(), 0);
    }

    // Two folders whose names differ only in letter case cannot both be on a
    // FAT stick: the second spelling's files are listed as not copied, never
    // merged into the first, and the computer's two folders stay as they
    // are, run after run.
    void caseTwinFoldersOnACaseBlindStick()
    {
        const QString folder = m_tree->path(QStringLiteral("stick"));
        Stick stick;
        QString reason;
        if (!stick.mount(QStringLiteral("FAT"), m_tree->path(QStringLiteral("stick.img")), folder, &reason))
            QSKIP(qPrintable(reason));
        const QString profile = m_tree->path(QStringLiteral("stick.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), folder);
        QCOMPARE(cli({QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on")})
                     .exitCode,
                 0);
        writeKeptFiles();
        m_tree->write(QStringLiteral("src/Docs/a.txt"), "in Docs", Old);
        m_tree->write(QStringLiteral("src/docs/b.txt"), "in docs", Old);
        const Snapshot source = SideContent(native(QStringLiteral("src")));
        for (int run = 0; run < 2; ++run) {
            const CliRun sync = cli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
            QCOMPARE(sync.exitCode, 1);
            QCOMPARE(texts(sync.json(), "deleted", nullptr), QStringList());
            QCOMPARE(texts(sync.json(), "errors", "from"),
                     QStringList{m_tree->path(QStringLiteral("src/docs/b.txt"))});
            QCOMPARE(SideContent(native(QStringLiteral("src"))), source);
            QCOMPARE(QDir(folder).entryList(QStringList{QStringLiteral("?ocs")}, QDir::Dirs),
                     QStringList{"Docs"});
            QVERIFY(!QFile::exists(folder + QStringLiteral("/Docs/b.txt")));
        }
    }

    // A name changed in letter case only, on either side, travels as a
    // rename: the file keeps its content and time, the other side takes the
    // new spelling (also on a FAT stick, which ignores letter case), and the
    // next scan finds nothing to do. (A rename made on a stick through
    // fusefat dates the file now: it travels as an edit, not tried here.)
    void caseOnlyRenameTravels_data()
    {
        QTest::addColumn<bool>("onStick");
        QTest::addColumn<bool>("onSource");
        QTest::newRow("renamed on the source") << false << true;
        QTest::newRow("renamed on the target") << false << false;
        QTest::newRow("renamed on the computer, to a FAT stick") << true << true;
    }

    void caseOnlyRenameTravels()
    {
        QFETCH(bool, onStick);
        QFETCH(bool, onSource);
        QString target = m_tree->path(QStringLiteral("dst"));
        Stick stick;
        if (onStick) {
            target = m_tree->path(QStringLiteral("stick"));
            QString reason;
            if (!stick.mount(QStringLiteral("FAT"), m_tree->path(QStringLiteral("stick.img")), target,
                             &reason))
                QSKIP(qPrintable(reason));
            m_profile = m_tree->path(QStringLiteral("stick.pfl"));
            addEntry(m_profile, m_tree->path(QStringLiteral("src")), target);
        }
        setOptions(true);
        writeKeptFiles();
        const QString sourceFolder = m_tree->path(QStringLiteral("src"));
        m_tree->write(QStringLiteral("src/x.md"), "my notes", Old);
        QCOMPARE(sync().exitCode, 0);
        QVERIFY(QFile::exists(target + QStringLiteral("/x.md")));

        const QString renamedSide = onSource ? sourceFolder : target;
        const auto aroundAndNotTheStick = [this] {
            Snapshot around = aroundThePair();
            around.removeIf([](const auto& file) { return file.key().startsWith("stick"); });
            return around;
        };
        const Snapshot around = aroundAndNotTheStick();
        // As a file manager renames it (QFile::rename refuses where the new name finds the file).
        QVERIFY(::rename(QFile::encodeName(renamedSide + QStringLiteral("/x.md")).constData(),
                         QFile::encodeName(renamedSide + QStringLiteral("/X.MD")).constData()) == 0);
        const CliRun run = sync();
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(texts(run.json(), "deleted", nullptr), QStringList());
        for (const QString& folder : {sourceFolder, target}) {
            QCOMPARE(QDir(folder).entryList(QStringList{QStringLiteral("x.md")}, QDir::Files),
                     QStringList{"X.MD"});
            QFile file(folder + QStringLiteral("/X.MD"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("my notes"));
            QCOMPARE(QFileInfo(file).lastModified(),
                     QFileInfo(m_tree->path(QStringLiteral("outside/keep.txt"))).lastModified());
        }
        QCOMPARE(aroundAndNotTheStick(), around);
        // A stick holds no modes of its own.
        if (!onStick)
            QCOMPARE(SideContent(native(QStringLiteral("src"))), SideContent(QFile::encodeName(target)));
        const CliRun again = scan();
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(!again.out.contains("\"status\""), again.out.constData());

        // Undone, the other side has its old name back.
        const CliRun undo = cli({QStringLiteral("undo"), m_profile, QStringLiteral("--json")});
        QVERIFY2(undo.exitCode == 0, undo.out.constData());
        const QString otherSide = onSource ? target : sourceFolder;
        QCOMPARE(QDir(otherSide).entryList(QStringList{QStringLiteral("x.md")}, QDir::Files),
                 QStringList{"x.md"});
        QCOMPARE(QDir(renamedSide).entryList(QStringList{QStringLiteral("x.md")}, QDir::Files),
                 QStringList{"X.MD"});
    }

    // Two runs of one profile at once: the second, started while the first
    // copies, refuses at once and says which process runs, changing nothing;
    // the first ends as if alone, with no failure; then the next run goes on.
    void secondRunOfAProfileRefusesAtOnce()
    {
        setOptions(true, 30);
        writeKeptFiles();
        m_tree->write(QStringLiteral("src/a.bin"), "first file", New);
        m_tree->write(QStringLiteral("src/b.txt"), "second file", New);
        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions held;
        held.environment =
            Faults::shimEnvironment({{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("a.bin")},
                                     {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), QStringLiteral("rename")},
                                     {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag}});
        QProcess first;
        startCli(first, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, held);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || first.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag), "the first run never came to its copy");
        const Snapshot during = snapshot(QFile::encodeName(m_tree->path()));

        for (const QString& command : {QStringLiteral("sync"), QStringLiteral("undo")}) {
            const CliRun second = cli({command, m_profile});
            QCOMPARE(second.exitCode, 1);
            QVERIFY2(
                second.err.contains(QStringLiteral("Another run of this profile is in progress (process %1)")
                                        .arg(first.processId())
                                        .toUtf8()),
                second.err.constData());
            QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), during);
        }

        QVERIFY(QFile::remove(flag));
        QVERIFY(first.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        const QJsonObject done = QJsonDocument::fromJson(first.readAllStandardOutput()).object();
        QCOMPARE(done.value(QStringLiteral("errorCount")).toInt(), 0);
        QCOMPARE(SideContent(native(QStringLiteral("src"))), SideContent(native(QStringLiteral("dst"))));
        QCOMPARE(sync().exitCode, 0);
    }

    // A profile reached through a symbolic link to its folder is the same
    // profile: its memory is found whichever way it is named, so a deletion
    // still travels. A record an older version kept under the link's
    // spelling is taken over, and the person told.
    void profileReachedThroughALinkKeepsItsMemory_data()
    {
        QTest::addColumn<bool>("keptByAnOlderVersion");
        QTest::newRow("options set through the link, run from inside it") << false;
        QTest::newRow("an older version kept it under the link's spelling") << true;
    }

    void profileReachedThroughALinkKeepsItsMemory()
    {
        QFETCH(bool, keptByAnOlderVersion);
        m_tree->makeFolder(QStringLiteral("real"));
        const QString real = m_tree->path(QStringLiteral("real/daily.pfl"));
        addEntry(real, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
        QVERIFY(QFile::link(m_tree->path(QStringLiteral("real")), m_tree->path(QStringLiteral("profiles"))));
        const QString viaLink = m_tree->path(QStringLiteral("profiles/daily.pfl"));
        m_profile = viaLink;
        setOptions(true, 30);
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("a.txt"), "in step", Old}});
        const CliOptions insideTheLink{.workingFolder = m_tree->path(QStringLiteral("profiles"))};
        QCOMPARE(cli({QStringLiteral("sync"), QStringLiteral("daily.pfl")}, insideTheLink).exitCode, 0);
        if (keptByAnOlderVersion) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(SyncMemory::defaultFile()).constData(), &db), SQLITE_OK);
            const QByteArray update = "UPDATE profiles SET path = '" + viaLink.toUtf8() + "'";
            QCOMPARE(sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }

        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));
        const CliRun run =
            keptByAnOlderVersion
                ? cli({QStringLiteral("sync"), real, QStringLiteral("--json")})
                : cli({QStringLiteral("sync"), QStringLiteral("daily.pfl"), QStringLiteral("--json")},
                      insideTheLink);
        QVERIFY2(run.exitCode == 0, run.out.constData());
        QCOMPARE(texts(run.json(), "deleted", nullptr),
                 QStringList{m_tree->path(QStringLiteral("dst/a.txt"))});
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(versionsKept(m_tree->path(QStringLiteral("dst"))), QStringList{"a.txt=in step"});
        QCOMPARE(run.err.contains("was kept under another path to it"), keptByAnOlderVersion);
        // Once taken over, nothing more is said.
        QVERIFY(!cli({QStringLiteral("sync"), viaLink}).err.contains("another path"));
    }

    // The sync memory is believed only in a folder of the user's own: another
    // user who made the folder first, or put a database there, could forge a
    // record by which a file that never reached the other side is taken for
    // deleted there. Here the record says thesis.txt was on both sides and
    // the target lacks it now: used, the source's only copy would go.
    void stateFolderThatIsNotTheUsersOwn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the folder made by another user") << "folder owner";
        QTest::newRow("the database of another user") << "database owner";
        QTest::newRow("a database others may write") << "database mode";
        QTest::newRow("the folder a link to another") << "folder link";
    }

    void stateFolderThatIsNotTheUsersOwn()
    {
        QFETCH(QString, fault);
        struct passwd* other = ::getpwnam("nobody");
        if (::geteuid() != 0 || !other)
            QSKIP("needs root and the user nobody to make another user's folder");
        setOptions(true);
        writeKeptFiles();
        m_tree->write(QStringLiteral("src/thesis.txt"), "the only copy", Old);
        QCOMPARE(sync().exitCode, 0);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/thesis.txt"))));
        const QByteArray database = QFile::encodeName(SyncMemory::defaultFile());
        const QByteArray folder = database.left(database.lastIndexOf('/'));
        if (fault == QLatin1String("folder owner")) {
            QVERIFY(::chown(folder.constData(), other->pw_uid, other->pw_gid) == 0);
        } else if (fault == QLatin1String("database owner")) {
            QVERIFY(::chown(database.constData(), other->pw_uid, other->pw_gid) == 0);
        } else if (fault == QLatin1String("database mode")) {
            QVERIFY(::chmod(database.constData(), 0666) == 0);
        } else {
            const QByteArray elsewhere = folder + "-elsewhere";
            QVERIFY(::rename(folder.constData(), elsewhere.constData()) == 0);
            QVERIFY(::symlink(elsewhere.constData(), folder.constData()) == 0);
        }
        const auto putBack = qScopeGuard([&] {
            if (fault == QLatin1String("folder link")) {
                ::unlink(folder.constData());
                ::rename((folder + "-elsewhere").constData(), folder.constData());
            }
        });

        const CliRun run = sync();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("is not used"), run.err.constData());
        QCOMPARE(texts(run.json(), "deleted", nullptr), QStringList());
        QCOMPARE(m_tree->read(QStringLiteral("src/thesis.txt")), QByteArray("the only copy"));
    }
};

QTEST_GUILESS_MAIN(FaultMemoryTest)
#include "tst_fault_memory.moc"
