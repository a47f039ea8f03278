// Writes that fail part-way: a full file system (a small one mounted for the
// test where the system allows it), a file size limit, and a folder that
// refuses new files (root's power to override permissions given up). A failed
// copy is listed with the system's reason, the old destination stays whole
// and the run goes on; a failed profile save keeps the old file and is told;
// a failed settings save loses nothing.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "ScriptedHost.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "app/Startup.h"
#include "platform/FileSystem.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Registry.h"
#include "session/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace Faults;

namespace {

// Runs copies, a profile save and a settings save against a folder where writing fails, and checks
// what is reported and what is left on disk. The steps depend on their order: prepare readies the
// folder first, because a file system mounted later would cover files already there; the old files
// are written next, while writing still works; then engage turns the failure on. A child process
// gets its restriction through childOptions, the test process through guard objects in a block.
// The mounts and locked folders noted on the way are what cleanup undoes.
enum class WriteFault {
    FullFileSystem,
    FileSizeLimit,
    RefusedWrite,
};

// The expected text comes from the same errno the failing call would give, so the checks do not
// depend on the system's wording. A new WriteFault needs a case here: the empty string at the end
// would satisfy every contains() check.
QString reasonOf(WriteFault failure)
{
    switch (failure) {
    case WriteFault::FullFileSystem: return SystemErrorText(ENOSPC);
    case WriteFault::FileSizeLimit: return SystemErrorText(EFBIG);
    case WriteFault::RefusedWrite: return SystemErrorText(EACCES);
    }
    return {};
}

// A file that cannot be opened gives a marker instead of nothing, so a lost file does not compare
// equal to an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Hidden and system entries are included so that a leftover temporary file shows up even under a
// dot name. Sorting by name makes two listings comparable.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// QFETCH and addColumn need the type known to Qt's meta-type system, and the macro has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(WriteFault)

class FaultDiskFullTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolated environment
    // is in place before anything reads it.
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QStringList m_mounts;
    QStringList m_locked;

    // Readies folder for the failure; false with the reason when this system
    // cannot make it.
    bool prepare(WriteFault failure, const QString& folder, qint64 bytes, QString* reason)
    {
        // The folder has to exist before it can serve as a mount point or have its permissions
        // changed.
        QDir().mkpath(folder);
        switch (failure) {
        case WriteFault::FullFileSystem:
            if (!mountSmallFileSystem(folder, bytes, reason))
                return false;
            // Noted only after the mount succeeded, so cleanup does not try to unmount a plain
            // folder.
            m_mounts.append(folder);
            return true;
        // The size limit belongs to a process, not to a folder, so there is nothing to ready here
        // or to switch on in engage.
        case WriteFault::FileSizeLimit: return true;
        case WriteFault::RefusedWrite:
            // Root ignores permission bits, so a read-only folder would not stop the writes unless
            // that power can be dropped.
            if (!canRefuseWrites()) {
                *reason = QStringLiteral("cannot give up root's power to override permissions");
                return false;
            }
            return true;
        }
        return false;
    }

    // Makes the writes into folder fail from now on, for this process and a child.
    void engage(WriteFault failure, const QString& folder)
    {
        if (failure == WriteFault::FullFileSystem)
            fillUp(folder);
        if (failure == WriteFault::RefusedWrite) {
            // Without the write bit no entry can be added, renamed or removed in the folder; files
            // already in it keep their own permissions and stay readable.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            m_locked.append(folder);
        }
    }

    // The restrictions are set in the child alone, so this process can still read results and tidy
    // up. sizeLimit matters only for FileSizeLimit and is captured by value, since the setup runs
    // after this function has returned. A full file system needs no setup: the child sees the same
    // mount.
    CliOptions childOptions(WriteFault failure, qint64 sizeLimit) const
    {
        CliOptions options;
        if (failure == WriteFault::FileSizeLimit)
            options.childSetup = [sizeLimit] { limitFileSizeInChild(sizeLimit); };
        if (failure == WriteFault::RefusedWrite)
            options.childSetup = [] { dropPermissionOverrideInChild(); };
        return options;
    }

private Q_SLOTS:
    void init() { m_tree = std::make_unique<TempTree>(); }

    // Runs after each row, also a failed or skipped one. Folders become writable and mounts go
    // away before the tree is deleted, which would otherwise fail on them. The lists are emptied
    // so that the next row does not act on folders of this one.
    void cleanup()
    {
        for (const QString& folder : std::as_const(m_locked))
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        for (const QString& folder : std::as_const(m_mounts))
            unmountSmallFileSystem(folder);
        m_locked.clear();
        m_mounts.clear();
        m_tree.reset();
    }

    // Shared by the data functions of three tests. Qt Test does not run a slot whose name ends in
    // _data as a test of its own.
    void failures_data()
    {
        QTest::addColumn<WriteFault>("failure");
        QTest::newRow("full file system") << WriteFault::FullFileSystem;
        QTest::newRow("file size limit") << WriteFault::FileSizeLimit;
        QTest::newRow("folder refuses writes") << WriteFault::RefusedWrite;
    }

    void copyThatFailsPartWayIsListedAndTheRunGoesOn_data() { failures_data(); }

    void copyThatFailsPartWayIsListedAndTheRunGoesOn()
    {
        QFETCH(WriteFault, failure);
        const QString target = m_tree->path(QStringLiteral("dst"));
        QString reason;
        if (!prepare(failure, target, 256 * 1024, &reason))
            QSKIP(qPrintable(reason));
        // The first entry's file cannot be written; the second entry's come after it.
        m_tree->write(QStringLiteral("src/one/big.bin"), QByteArray(1024 * 1024, 'n'), New);
        // Written after prepare, so that in the full file system row the old files lie on the
        // small mount and not hidden beneath it.
        m_tree->write(QStringLiteral("dst/one/big.bin"), "old big", Old);
        m_tree->write(QStringLiteral("src/two/a.txt"), "new a", New);
        m_tree->write(QStringLiteral("dst/two/a.txt"), "old a", Old);
        m_tree->write(QStringLiteral("src/two/b.txt"), "new b", New);
        const QString profile = m_tree->path(QStringLiteral("full.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src/one")), m_tree->path(QStringLiteral("dst/one")));
        addEntry(profile, m_tree->path(QStringLiteral("src/two")), m_tree->path(QStringLiteral("dst/two")));
        // The small file system has no room for the big file, and room again
        // for the next ones once its unfinished copy is gone.
        if (failure == WriteFault::RefusedWrite)
            engage(failure, m_tree->path(QStringLiteral("dst/one")));

        // big.bin has 1048576 bytes: it exceeds both the 262144 bytes asked for the mount and the
        // 524288 byte limit, while the five-byte files of the second entry fit under either. In
        // the third row only dst/one is locked, so dst/two still takes files.
        const CliRun run = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")},
                                  childOptions(failure, 512 * 1024));
        QVERIFY(run.finished);
        // A run that finished with listed errors exits with 1; the failed profile save further
        // down exits with 2.
        QCOMPARE(run.exitCode, 1);
        const QJsonArray errors = run.json().value(QStringLiteral("errors")).toArray();
        // Exactly one error also shows that the second entry's files added none.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].toObject().value(QStringLiteral("to")).toString(),
                 target + QStringLiteral("/one/big.bin"));
        QCOMPARE(errors[0].toObject().value(QStringLiteral("error")).toString(), reasonOf(failure));
        QCOMPARE(m_tree->read(QStringLiteral("dst/one/big.bin")), QByteArray("old big"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/two/a.txt")), QByteArray("new a"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/two/b.txt")), QByteArray("new b"));
        // Searches the whole target, so an unfinished copy left beside either entry's files would
        // be found.
        QCOMPARE(temporaryFiles(QFile::encodeName(target)), QList<QByteArray>());
    }

    // A folder a copy needs that cannot be made: the copy is listed with the
    // reason the folder could not be made, not as a file that is missing.
    void folderThatCannotBeMadeIsListedWithItsReason()
    {
        const QString target = m_tree->path(QStringLiteral("dst"));
        QString reason;
        // The size is 0 because this failure mounts nothing.
        if (!prepare(WriteFault::RefusedWrite, target, 0, &reason))
            QSKIP(qPrintable(reason));
        m_tree->write(QStringLiteral("src/new/a.txt"), "a", New);
        const QString profile = m_tree->path(QStringLiteral("folder.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), target);
        // The target itself is locked, so making dst/new is the step that fails, with EACCES.
        // Opening a.txt in the absent folder would give ENOENT instead, and the error check below
        // tells the two apart.
        engage(WriteFault::RefusedWrite, target);

        const CliRun run = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")},
                                  childOptions(WriteFault::RefusedWrite, 0));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        const QJsonArray errors = run.json().value(QStringLiteral("errors")).toArray();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].toObject().value(QStringLiteral("to")).toString(),
                 target + QStringLiteral("/new/a.txt"));
        QCOMPARE(errors[0].toObject().value(QStringLiteral("error")).toString(),
                 reasonOf(WriteFault::RefusedWrite));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/new")));
    }

    void profileSaveThatFailsKeepsTheOldFile_data() { failures_data(); }

    void profileSaveThatFailsKeepsTheOldFile()
    {
        QFETCH(WriteFault, failure);
        const QString folder = m_tree->path(QStringLiteral("profiles"));
        QString reason;
        if (!prepare(failure, folder, 64 * 1024, &reason))
            QSKIP(qPrintable(reason));
        const QString profile = folder + QStringLiteral("/daily.pfl");
        addEntry(profile, QStringLiteral("/data/first"), QStringLiteral("/backup/first"));
        const QByteArray before = bytesOf(profile);
        // Pins the old file to exactly one record, which the size limit below relies on.
        QCOMPARE(before.size(), ProfileEntry::RecordLength);
        engage(failure, folder);
        // Listed after engage, so anything used to fill the file system counts in both listings
        // and only leftovers of the save make a difference.
        const QStringList names = namesIn(folder);
        // Room for one record, not for two: the write fails part-way.
        const qint64 limit = ProfileEntry::RecordLength + 100;

        // The command line says so and keeps the old file.
        const CliRun run = runCli({QStringLiteral("add-entry"), profile, QStringLiteral("--source"),
                                   QStringLiteral("/data/second"), QStringLiteral("--target"),
                                   QStringLiteral("/backup/second")},
                                  childOptions(failure, limit));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(
            run.err.startsWith("velmora-cli: cannot write profile '" + QFile::encodeName(profile) + "': "),
            run.err.constData());
        // Standard error carries text in the local encoding, so the expected reason is converted
        // before the comparison.
        QVERIFY2(run.err.contains(reasonOf(failure).toLocal8Bit()), run.err.constData());
        QCOMPARE(bytesOf(profile), before);
        QCOMPARE(namesIn(folder), names);

        // So does the window: the person is told, and the profile stays changed.
        ScriptedHost host;
        // Declared after host, so it is destroyed first and its pointer to the host stays valid
        // throughout its life.
        Session session;
        session.setHost(&host);
        session.setCurrentProfilePath(profile);
        QVERIFY(ReadProfileFile(session).opened());
        ProfileEntry entry;
        entry.source = QStringLiteral("/data/second");
        entry.target = QStringLiteral("/backup/second");
        entry.appendRow(session.profileList());
        // Set by hand so that the check after the save proves something: a save that failed must
        // not clear the mark.
        session.setProfileChanged(true);
        {
            // The block keeps the restriction to SaveProfile alone; the checks after it run
            // without one. With a full file system both pointers stay null, since engage has
            // already used up the room.
            std::unique_ptr<Faults::FileSizeLimit> sizeLimit;
            std::unique_ptr<NoPermissionOverride> noOverride;
            if (failure == WriteFault::FileSizeLimit)
                sizeLimit = std::make_unique<Faults::FileSizeLimit>(limit);
            if (failure == WriteFault::RefusedWrite)
                noOverride = std::make_unique<NoPermissionOverride>();
            SaveProfile(session);
        }
        QVERIFY(session.profileChanged());
        QCOMPARE(host.prompter.notices.size(), size_t(1));
        const QString told = host.prompter.notices[0].text;
        QVERIFY2(told.contains(profile) && told.contains(reasonOf(failure)), qPrintable(told));
        QCOMPARE(bytesOf(profile), before);
        QCOMPARE(namesIn(folder), names);
    }

    void settingsSaveThatFailsLosesNothing_data() { failures_data(); }

    void settingsSaveThatFailsLosesNothing()
    {
        QFETCH(WriteFault, failure);
        ScriptedHost host;
        Session session;
        session.setHost(&host);
        const QString store = session.registry().storePath();
        const QString folder = QFileInfo(store).absolutePath();
        // The store lies outside the temporary tree and can survive from an earlier row. It is
        // removed before prepare, because a mount would put it out of reach.
        QFile::remove(store);
        QString reason;
        if (!prepare(failure, folder, 64 * 1024, &reason))
            QSKIP(qPrintable(reason));

        session.setCurrentProfilePath(QStringLiteral("/profiles/first.pfl"));
        // The first shutdown saves while writing still works and gives the state that must
        // survive. The check for first.pfl makes sure that bytesOf did not just return its marker.
        ShutDown(session);
        const QByteArray before = bytesOf(store);
        QVERIFY(before.contains("first.pfl"));
        engage(failure, folder);

        // A longer name and changed marks make the second save differ from the first, so a save
        // that went through after all would show in the byte comparison.
        session.setCurrentProfilePath(QStringLiteral("/profiles/a-second-and-much-longer-name.pfl"));
        Session::ViewMarks marks;
        marks.showFileIcons = false;
        marks.showStatusBar = false;
        session.setMarks(marks);
        {
            std::unique_ptr<Faults::FileSizeLimit> sizeLimit;
            std::unique_ptr<NoPermissionOverride> noOverride;
            // Half the old size stops the write part-way: a store of 300 bytes would give a limit
            // of 150.
            if (failure == WriteFault::FileSizeLimit)
                sizeLimit = std::make_unique<Faults::FileSizeLimit>(before.size() / 2);
            if (failure == WriteFault::RefusedWrite)
                noOverride = std::make_unique<NoPermissionOverride>();
            ShutDown(session);
        }
        QCOMPARE(bytesOf(store), before);
        // A new Registry on the same path shares no values with the session, which already holds
        // the second name, so the answers show what the next start would find.
        Registry registry(store);
        QCOMPARE(registry.GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
                 QStringLiteral("/profiles/first.pfl"));
        QCOMPARE(registry.GetStringValue(Registry::SettingsKey, QStringLiteral("Show File Names")),
                 QStringLiteral("2"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(FaultDiskFullTest)
#include "tst_fault_diskfull.moc"
