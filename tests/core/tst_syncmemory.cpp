// Sync memory: with a profile's memory on, the scan compares each file with
// the state both sides had after the last synchronisation, so that deletions
// travel, changes on both sides are shown as conflicts, an older version put
// back travels, and a side that vanished proposes no deletion. Versions keep
// what a run replaces or deletes, and Undo puts it back.
#include "FaultSupport.h"
#include "PairTree.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "listcmds/CheckAndDelete.h"
#include "memory/RunLock.h"
#include "memory/SyncMemory.h"
#include "platform/MountTable.h"
#include "platform/Versions.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"
#include "sync/Undo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 Mid = 1050000000;
constexpr qint64 New = 1100000000;
constexpr PairFile::On Both = PairFile::On::Both;

// What a test does to the two folders between the first synchronisation and
// the scan it looks at.
enum class Edit {
    SourceChanged,
    SourceRestoredToOlder,
    BothChanged,
    BothChangedAndChecked,
    SourceDeleted,
    TargetDeleted,
    SourceDeletedTargetChanged,
    NewOnBothAlike,
    NewOnBothDiffering,
    SourceChangedWithinTheSecond,
    TargetNewerOutOfStep,
    CopiedOverByCopyAll,
};

} // namespace

Q_DECLARE_METATYPE(Edit)

class SyncMemoryTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    QStringList m_mounted;

    QString profile() const { return m_tree->path(QStringLiteral("daily.pfl")); }

    void setUpProfile(ProfileOptions options)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_session->profileList());
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_session->setCurrentProfilePath(profile());
        SyncMemory memory;
        QVERIFY(!memory.setOptions(profile(), options));
    }

    // Eight files in step at the top of both sides, so that the few files a
    // test loses in a sub-folder are never most of a side's files.
    void writeKeptFiles()
    {
        QList<PairFile> kept;
        for (int i = 0; i < 8; ++i)
            kept.append({Both, QStringLiteral("keep%1.txt").arg(i), "kept", Old});
        WritePair(*m_tree, kept);
    }

    // A small file system of its own mounted at the tree's folder (made when
    // missing), unmounted when the test ends: the mount point's path, or ""
    // with the reason when none can be mounted here.
    QString mountDisk(const QString& folder, QString* reason)
    {
        m_tree->makeFolder(folder);
        const QString path = m_tree->path(folder);
        if (!Faults::mountSmallFileSystem(path, 1 << 20, reason))
            return QString();
        m_mounted.append(path);
        return path;
    }

    // One file in step on both sides, then a first synchronisation records it.
    void startInStep(ProfileOptions options = {true, 0})
    {
        setUpProfile(options);
        WritePair(*m_tree, {{Both, QStringLiteral("a.txt"), "first", Old},
                            {Both, QStringLiteral("keep.txt"), "kept", Old}});
        scanAndSync();
        QVERIFY(rows().isEmpty());
        QCOMPARE(SideContent(m_tree->nativePath("src")), SideContent(m_tree->nativePath("dst")));
    }

    void scanAndSync()
    {
        ScanFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
    }

    // "ListView1 a.txt OverWrite checked", one per row of both lists.
    QStringList rows() const
    {
        QStringList all;
        for (ResultListModel* list : {&m_session->listView1(), &m_session->listView2()}) {
            for (int r = 1; r <= list->count(); ++r)
                all << QStringLiteral("%1 %2 %3 %4")
                           .arg(list->name(), list->text(r), list->subItem(r, 3),
                                list->checked(r) ? QStringLiteral("checked") : QStringLiteral("unchecked"));
        }
        return all;
    }

    // The tree without the versions kept in it.
    Snapshot pairSnapshot() const
    {
        Snapshot all = snapshot(QFile::encodeName(m_tree->path()));
        for (auto it = all.begin(); it != all.end();) {
            if (it.key().contains(VersionsFolderName) || it.key().endsWith(".pfl"))
                it = all.erase(it);
            else
                ++it;
        }
        return all;
    }

    QStringList versions(const QString& side) const
    {
        QStringList found;
        const QString base = m_tree->path(side + QLatin1Char('/') + QLatin1String(VersionsFolderName));
        for (const QString& run : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& file : QDir(base + QLatin1Char('/') + run).entryList(QDir::Files))
                found << file + QLatin1Char('=') +
                             QString::fromUtf8(m_tree->read(side + QLatin1Char('/') + VersionsFolderName +
                                                            QLatin1Char('/') + run + QLatin1Char('/') +
                                                            file));
        }
        return found;
    }

private Q_SLOTS:
    void init()
    {
        startSession(ResultColumns::NotMade, Yields::AsTheWindow);
        m_session->setUnattended(true);
    }
    void cleanup()
    {
        for (const QString& mountPoint : std::as_const(m_mounted))
            Faults::unmountSmallFileSystem(mountPoint);
        m_mounted.clear();
        stopSession();
        QFile::remove(SyncMemory::defaultFile());
    }

    void scanProposesByTheRecord_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("expectedRows");
        QTest::addColumn<QString>("sourceAfter"); // a.txt after the synchronisation; "-" when gone
        QTest::addColumn<QString>("targetAfter");
        const QString l1 = QStringLiteral("ListView1 a.txt ");
        const QString l2 = QStringLiteral("ListView2 a.txt ");
        QTest::newRow("changed on one side")
            << Edit::SourceChanged << QStringList{l1 + "OverWrite checked"} << "second"
            << "second";
        QTest::newRow("an older version put back travels")
            << Edit::SourceRestoredToOlder << QStringList{l1 + "OverWrite checked"} << "zero"
            << "zero";
        QTest::newRow("changed on both sides: a conflict, left alone")
            << Edit::BothChanged << QStringList{l2 + "Conflict unchecked"} << "mine"
            << "theirs!";
        QTest::newRow("a conflict checked: the newer one wins")
            << Edit::BothChangedAndChecked << QStringList{l2 + "Conflict unchecked"} << "theirs!"
            << "theirs!";
        QTest::newRow("deleted on the source: the deletion travels")
            << Edit::SourceDeleted << QStringList{l1 + "Delete checked"} << "-"
            << "-";
        QTest::newRow("deleted on the target: the deletion travels")
            << Edit::TargetDeleted << QStringList{l2 + "Delete checked"} << "-"
            << "-";
        QTest::newRow("deleted on one side, changed on the other: it comes back")
            << Edit::SourceDeletedTargetChanged << QStringList{l2 + "New File checked"} << "changed"
            << "changed";
        QTest::newRow("new on both sides, alike: in step") << Edit::NewOnBothAlike << QStringList{} << "first"
                                                           << "first";
        QTest::newRow("new on both sides, differing: a conflict")
            << Edit::NewOnBothDiffering << QStringList{"ListView1 b.txt Conflict unchecked"} << "first"
            << "first";
        QTest::newRow("a change within the same second still travels")
            << Edit::SourceChangedWithinTheSecond << QStringList{l1 + "OverWrite checked"} << "first!"
            << "first!";
        QTest::newRow("the same file on both sides (a Copy All): in step")
            << Edit::CopiedOverByCopyAll << QStringList{} << "second"
            << "second";
        QTest::newRow("left out of step by the last run: newer wins")
            << Edit::TargetNewerOutOfStep << QStringList{l2 + "OverWrite checked"} << "newer"
            << "newer";
    }

    void scanProposesByTheRecord()
    {
        QFETCH(Edit, edit);
        QFETCH(QStringList, expectedRows);
        QFETCH(QString, sourceAfter);
        QFETCH(QString, targetAfter);
        startInStep();
        switch (edit) {
        case Edit::SourceChanged: m_tree->write(QStringLiteral("src/a.txt"), "second", New); break;
        case Edit::SourceRestoredToOlder:
            m_tree->write(QStringLiteral("src/a.txt"), "zero", Old - 1000);
            break;
        case Edit::BothChanged:
        case Edit::BothChangedAndChecked:
            m_tree->write(QStringLiteral("src/a.txt"), "mine", Mid);
            m_tree->write(QStringLiteral("dst/a.txt"), "theirs!", New);
            break;
        case Edit::SourceDeleted: QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt")))); break;
        case Edit::TargetDeleted: QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/a.txt")))); break;
        case Edit::SourceDeletedTargetChanged:
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));
            m_tree->write(QStringLiteral("dst/a.txt"), "changed", Old - 5000);
            break;
        case Edit::NewOnBothAlike:
            m_tree->write(QStringLiteral("src/b.txt"), "same", Mid);
            m_tree->write(QStringLiteral("dst/b.txt"), "same", Mid);
            break;
        case Edit::NewOnBothDiffering:
            m_tree->write(QStringLiteral("src/b.txt"), "one", New);
            m_tree->write(QStringLiteral("dst/b.txt"), "other", Mid);
            break;
        case Edit::SourceChangedWithinTheSecond:
            m_tree->write(QStringLiteral("src/a.txt"), "first!", -1);
            m_tree->setModified(QStringLiteral("src/a.txt"), Old, 400000000);
            break;
        case Edit::CopiedOverByCopyAll:
            // Left out of step by one run, then copied across outside a synchronisation.
            m_tree->write(QStringLiteral("src/a.txt"), "second", New);
            ScanFiles(*m_session);
            m_session->listView1().setChecked(1, false);
            SynchronizeUpdatedFiles(*m_session);
            m_tree->write(QStringLiteral("dst/a.txt"), "second", New);
            break;
        case Edit::TargetNewerOutOfStep:
            // A newer target left unchecked by one run is proposed again by the next.
            m_tree->write(QStringLiteral("dst/a.txt"), "newer", New);
            ScanFiles(*m_session);
            QCOMPARE(rows(), QStringList{"ListView2 a.txt OverWrite checked"});
            m_session->listView2().setChecked(1, false);
            SynchronizeUpdatedFiles(*m_session);
            break;
        }
        ScanFiles(*m_session);
        QCOMPARE(rows(), expectedRows);
        QVERIFY(scanProblemTexts().isEmpty());
        if (edit == Edit::BothChangedAndChecked)
            m_session->listView2().setChecked(1, true);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->errorsList().count(), 0);
        auto content = [this](const QString& path) {
            return m_tree->exists(path) ? QString::fromUtf8(m_tree->read(path)) : QStringLiteral("-");
        };
        QCOMPARE(content(QStringLiteral("src/a.txt")), sourceAfter);
        QCOMPARE(content(QStringLiteral("dst/a.txt")), targetAfter);
        QCOMPARE(content(QStringLiteral("dst/keep.txt")), QStringLiteral("kept"));
        // What was done is in step now; a conflict left alone stays one.
        ScanFiles(*m_session);
        const bool conflictLeft = edit == Edit::BothChanged || edit == Edit::NewOnBothDiffering;
        QCOMPARE(rows().size(), conflictLeft ? 1 : 0);
    }

    void fileTheRecordDoesNotKnowIsComparedNewerWins()
    {
        // Memory turned on for a pair that was kept in step without it.
        setUpProfile({true, 0});
        m_tree->write(QStringLiteral("src/a.txt"), "new", New);
        m_tree->write(QStringLiteral("dst/a.txt"), "old", Old);
        m_tree->write(QStringLiteral("dst/only-here.txt"), "b", Old);
        ScanFiles(*m_session);
        QCOMPARE(rows(), (QStringList{"ListView1 a.txt OverWrite checked",
                                      "ListView2 only-here.txt New File checked"}));
    }

    void rowLeftUndoneByTheFirstRunIsProposedAgain_data()
    {
        QTest::addColumn<bool>("copyFails");
        QTest::newRow("its copy failed (a read-only destination)") << true;
        QTest::newRow("left unchecked") << false;
    }

    // A newer file the first run with memory left undone is proposed again
    // by the next scan, newer wins, and a copy that fails again is listed
    // again: it is not taken for a file changed on both sides since.
    void rowLeftUndoneByTheFirstRunIsProposedAgain()
    {
        QFETCH(bool, copyFails);
        setUpProfile({true, 0});
        m_tree->write(QStringLiteral("src/a.txt"), "new", New);
        m_tree->write(QStringLiteral("dst/a.txt"), "old", Old);
        if (copyFails)
            QVERIFY(QFile::setPermissions(m_tree->path(QStringLiteral("dst/a.txt")), QFileDevice::ReadOwner));
        const QStringList proposed{QStringLiteral("ListView1 a.txt OverWrite checked")};
        for (int run = 1; run <= 2; ++run) {
            ScanFiles(*m_session);
            QCOMPARE(rows(), proposed);
            if (!copyFails && run == 1)
                m_session->listView1().setChecked(1, false);
            SynchronizeUpdatedFiles(*m_session);
            QCOMPARE(errorTexts(),
                     copyFails ? QStringList{QStringLiteral("a.txt: Permission denied")} : QStringList());
        }
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")),
                 copyFails ? QByteArray("old") : QByteArray("new"));
    }

    // Partners whose names differ only in letter case: the record keeps the
    // pair by its source name, and the target's side is judged from it.
    void namesThatDifferInCaseKeepTheirRecord()
    {
        setUpProfile({true, 0});
        m_tree->write(QStringLiteral("src/sub/Notes.TXT"), "first", Old);
        m_tree->write(QStringLiteral("dst/sub/notes.txt"), "first", Old);
        WritePair(*m_tree, {{Both, QStringLiteral("sub/a.txt"), "kept", Old},
                            {Both, QStringLiteral("b.txt"), "kept", Old}});
        scanAndSync();
        QVERIFY(rows().isEmpty());
        ScanFiles(*m_session);
        QVERIFY(rows().isEmpty());

        m_tree->write(QStringLiteral("dst/sub/notes.txt"), "second", New);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/b.txt"))));
        ScanFiles(*m_session);
        QCOMPARE(rows(),
                 (QStringList{"ListView1 b.txt Delete checked", "ListView2 notes.txt OverWrite checked"}));
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/Notes.TXT")), QByteArray("second"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/b.txt")));
        ScanFiles(*m_session);
        QVERIFY(rows().isEmpty());
    }

    void vanishedSideProposesNoDeletion_data()
    {
        QTest::addColumn<int>("removed"); // of the 4 files recorded on the target
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<QString>("told");
        QTest::newRow("half gone: deletions travel") << 2 << false << QString();
        QTest::newRow("more than half gone") << 3 << true
                                             << "lost 3 of the 4 files it held at the last run (a "
                                                "stick or share not mounted?): no deletion is proposed";
        QTest::newRow("all gone (an empty mount point)") << 4 << true
                                                         << "is empty, but it held 4 files at the last run "
                                                            "(a stick or share not mounted?): this entry was "
                                                            "passed over";
    }

    void vanishedSideProposesNoDeletion()
    {
        QFETCH(int, removed);
        QFETCH(bool, vanished);
        QFETCH(QString, told);
        setUpProfile({true, 0});
        for (int i = 0; i < 4; ++i) {
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), "x", Old);
            m_tree->write(QStringLiteral("dst/f%1.txt").arg(i), "x", Old);
        }
        scanAndSync();
        for (int i = 0; i < removed; ++i)
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/f%1.txt").arg(i))));
        ScanFiles(*m_session);
        QCOMPARE(rows().size(), vanished ? 0 : removed);
        const QStringList problems = scanProblemTexts();
        QCOMPARE(problems.size(), vanished ? 1 : 0);
        if (vanished) {
            QVERIFY2(problems[0].contains(told), qPrintable(problems[0]));
            // Nothing changes, and the record keeps the files for when the side is back.
            SynchronizeUpdatedFiles(*m_session);
            QCOMPARE(QDir(m_tree->path(QStringLiteral("src"))).entryList(QDir::Files).size(), 4);
            for (int i = 0; i < removed; ++i)
                m_tree->write(QStringLiteral("dst/f%1.txt").arg(i), "x", Old);
            ScanFiles(*m_session);
            QCOMPARE(rows(), QStringList());
            QVERIFY(scanProblemTexts().isEmpty());
        }
    }

    // An empty folder that held files at the last run is more likely a stick
    // not plugged in over its mount point: a file new on the computer would be
    // copied there, recorded as on both sides, and deleted from the computer
    // once the stick is back. Passed over unless a person says to go on.
    void emptyFolderThatHeldFilesIsPassedOver_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("goOn"); // the person's answer
        QTest::newRow("unattended run") << true << false;
        QTest::newRow("asked, No") << false << false;
        QTest::newRow("asked, Yes: scanned as it is") << false << true;
    }

    void emptyFolderThatHeldFilesIsPassedOver()
    {
        QFETCH(bool, unattended);
        QFETCH(bool, goOn);
        const bool passedOver = !goOn;
        setUpProfile({true, 0});
        for (int i = 0; i < 3; ++i)
            WritePair(*m_tree, {{Both, QStringLiteral("f%1.txt").arg(i), "x", Old}});
        scanAndSync();
        // The stick is unplugged: its mount point is an empty folder.
        QVERIFY(QDir().rename(m_tree->path(QStringLiteral("dst")), m_tree->path(QStringLiteral("stick"))));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_tree->write(QStringLiteral("src/new.txt"), "new", New);

        m_session->setUnattended(unattended);
        m_host->prompter.answers = {goOn ? Prompter::Answer::Yes : Prompter::Answer::No};
        ScanFiles(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), unattended ? size_t(0) : size_t(1));
        if (!unattended)
            QVERIFY(m_host->prompter.questions[0].text.contains(
                QStringLiteral("is empty, but it held 3 files at the last run")));
        const QStringList problems = scanProblemTexts();
        if (!passedOver) {
            // The folder lost its mark with its files: it is compared as on its
            // first run, newer wins, and no deletion is proposed.
            QStringList listed = rows(); // in the order of the folder
            listed.sort();
            QCOMPARE(listed, (QStringList{
                                 "ListView1 f0.txt New File checked", "ListView1 f1.txt New File checked",
                                 "ListView1 f2.txt New File checked", "ListView1 new.txt New File checked"}));
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems[0].contains(QStringLiteral("no deletion is proposed")),
                     qPrintable(problems[0]));
            return;
        }
        QCOMPARE(problems.size(), unattended ? 1 : 0);
        if (unattended)
            QVERIFY2(problems[0].contains(QStringLiteral("this entry was passed over")),
                     qPrintable(problems[0]));
        QCOMPARE(rows(), QStringList());
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(QDir(m_tree->path(QStringLiteral("dst"))).isEmpty());

        // The stick is back: the new file goes to it, and nothing is deleted.
        QVERIFY(QDir(m_tree->path(QStringLiteral("dst"))).removeRecursively());
        QVERIFY(QDir().rename(m_tree->path(QStringLiteral("stick")), m_tree->path(QStringLiteral("dst"))));
        m_session->setUnattended(true);
        scanAndSync();
        QCOMPARE(m_tree->read(QStringLiteral("dst/new.txt")), QByteArray("new"));
        for (const QString& side : {QStringLiteral("src"), QStringLiteral("dst")})
            QCOMPARE(QDir(m_tree->path(side)).entryList(QDir::Files),
                     (QStringList{"f0.txt", "f1.txt", "f2.txt", "new.txt"}));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
    }

    // Two sticks take turns at one mount point, and the one plugged in now is
    // last week's. Compared with the record of the other, its older file
    // would travel back over this week's, and the file it lacks would be
    // deleted from the computer. It is compared as on a first run instead,
    // and its run records it: each swap costs one such run, no more.
    void swappedStickIsComparedWithoutTheRecord()
    {
        Faults::Disk stickA;
        Faults::Disk stickB;
        QString reason;
        if (!stickA.make(m_tree->path(QStringLiteral("a.img")), &reason) ||
            !stickB.make(m_tree->path(QStringLiteral("b.img")), &reason))
            QSKIP(qPrintable(reason));
        setUpProfile({true, 0});
        const QString dst = m_tree->path(QStringLiteral("dst"));
        if (!stickA.mountAt(dst, &reason))
            QSKIP(qPrintable(reason));
        if (FileSystemIdentity(QFile::encodeName(dst)).isEmpty())
            QSKIP("the file system's UUID cannot be read here");
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            m_tree->write(QStringLiteral("src/") + QLatin1String(name), "first", Old);
        scanAndSync();
        // Stick B: a copy of stick A as it is now, last week's backup.
        QVERIFY(stickB.mountAt(m_tree->path(QStringLiteral("b")), &reason));
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            m_tree->write(QStringLiteral("b/") + QLatin1String(name), "first", Old);
        stickB.unmount();
        // This week's work, backed up to stick A.
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);
        m_tree->write(QStringLiteral("src/new.txt"), "new", New);
        scanAndSync();
        QCOMPARE(m_tree->read(QStringLiteral("dst/new.txt")), QByteArray("new"));

        stickA.unmount();
        QVERIFY(stickB.mountAt(dst, &reason));
        ScanFiles(*m_session);
        QStringList listed = rows(); // in the order of the stick's folder
        listed.sort();
        QCOMPARE(listed,
                 (QStringList{"ListView1 a.txt OverWrite checked", "ListView1 new.txt New File checked"}));
        const QStringList problems = scanProblemTexts();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(QStringLiteral("is on the file system")) &&
                     problems[0].contains(QStringLiteral("compared as on its first run with sync memory")),
                 qPrintable(problems[0]));
        SynchronizeUpdatedFiles(*m_session);
        for (const QString& side : {QStringLiteral("src"), QStringLiteral("dst")}) {
            QCOMPARE(m_tree->read(side + QStringLiteral("/a.txt")), QByteArray("second"));
            QCOMPARE(m_tree->read(side + QStringLiteral("/new.txt")), QByteArray("new"));
        }

        // Stick B again: the record is its own now.
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
        QCOMPARE(scanProblemTexts(), QStringList());

        // Stick A is back, in step with the computer: one run says so and
        // records it, the next finds the record its own.
        stickB.unmount();
        QVERIFY(stickA.mountAt(dst, &reason));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
        QCOMPARE(scanProblemTexts().size(), 1);
        SynchronizeUpdatedFiles(*m_session);
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
        QCOMPARE(scanProblemTexts(), QStringList());
        // A deletion travels again.
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/b.txt"))));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList{"ListView1 b.txt Delete checked"});
        stickA.unmount();
    }

    // A database written before the disks and the mount points in the folders
    // were recorded keeps its records and gains the place for them.
    void databaseWithoutDisksKeepsItsRecords()
    {
        const QString file = SyncMemory::defaultFile();
        QDir().mkpath(QFileInfo(file).absolutePath());
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        const char* older =
            "CREATE TABLE profiles(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,"
            " memory INTEGER NOT NULL DEFAULT 0, keep_days INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE entries(id INTEGER PRIMARY KEY, profile INTEGER NOT NULL, source BLOB NOT NULL,"
            " target BLOB NOT NULL, recorded INTEGER NOT NULL DEFAULT 0, file_count INTEGER NOT NULL DEFAULT "
            "0,"
            " path_bytes INTEGER NOT NULL DEFAULT 0, UNIQUE(profile, source, target));"
            "CREATE TABLE files(entry INTEGER NOT NULL, path BLOB NOT NULL, source_size INTEGER,"
            " source_time INTEGER, target_size INTEGER, target_time INTEGER, PRIMARY KEY(entry, path))"
            " WITHOUT ROWID;"
            "INSERT INTO profiles VALUES(1, CAST('/p.pfl' AS BLOB), 1, 0);"
            "INSERT INTO entries VALUES(1, 1, CAST('/s' AS BLOB), CAST('/t' AS BLOB), 1, 1, 5);"
            "INSERT INTO files VALUES(1, CAST('a.txt' AS BLOB), 3, 1000, 3, 1000);";
        QCOMPARE(sqlite3_exec(db, older, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        const QString profile = QStringLiteral("/p.pfl");
        const EntryKey entry{QStringLiteral("/s"), QStringLiteral("/t")};
        SyncMemory memory;
        RecordTable record;
        bool known = false;
        EntryDisks disks{"before", "before", "before", "before", "before", "before"};
        QVERIFY(!memory.loadRecord(profile, entry, &record, &known, &disks));
        QVERIFY(known);
        QCOMPARE(record.size(), size_t(1));
        QCOMPARE(record.file(0).relPath, QByteArray("a.txt"));
        QCOMPARE(disks.source, QByteArray());
        QCOMPARE(disks.target, QByteArray());
        QVERIFY(MountPoints(disks.sourceMounts).empty());
        QVERIFY(MountPoints(disks.targetMounts).empty());
        QCOMPARE(disks.sourceMark, QByteArray());

        const std::vector<QByteArray> mounts{"nas", "photos/card one", QByteArray("odd\nname\xff")};
        QVERIFY(!memory.saveRun(
            profile,
            {{entry,
              {record.file(0)},
              {"1234-ABCD", "0a1b-2c3d", MountPointList(mounts), {}, {}, "0123456789abcdef"}}},
            {}, false));
        QVERIFY(!SyncMemory().loadRecord(profile, entry, &record, &known, &disks));
        QCOMPARE(disks.source, QByteArray("1234-ABCD"));
        QCOMPARE(disks.target, QByteArray("0a1b-2c3d"));
        QCOMPARE(MountPoints(disks.sourceMounts), mounts);
        QVERIFY(MountPoints(disks.targetMounts).empty());
        QCOMPARE(disks.targetMark, QByteArray("0123456789abcdef"));
    }

    // A record is kept whole, in pieces of its own: any path bytes, states
    // absent or before 1970, and more files than one piece holds come back as
    // they went. A database of the older form (no version of its tables, a
    // row a file) is upgraded when first opened: its rows, or a count that is
    // not its whole record's, are the record. A damaged record is told and
    // not used, and a database of a newer version is not read.
    void wholeRecordRoundTripsAndOlderFormsAreUpgraded()
    {
        const QString profile = m_tree->path(QStringLiteral("whole.pfl"));
        const EntryKey entry{QStringLiteral("/s"), QStringLiteral("/t")};
        std::vector<RecordedFile> files;
        for (int i = 0; i < 40000; ++i) {
            RecordedFile file;
            file.relPath = "folder " + QByteArray::number(i / 100) + "/f" + QByteArray::number(i);
            file.source = {i, qint64(i) * 1000000007 - 5000000000000, quint64(i) * 11};
            if (i % 7 != 0)
                file.target = {i + 1, qint64(i) * 3, quint64(i) + (quint64(1) << 40)};
            files.push_back(file);
        }
        files[1].relPath = QByteArray("odd\nname\xff\x01");
        files[2].relPath = QByteArray(3000, 'x');
        QVERIFY(!SyncMemory().saveRun(profile, {{entry, files, {}}}, {}, false));

        auto load = [&](RecordTable* record) {
            bool known = false;
            return SyncMemory().loadRecord(profile, entry, record, &known);
        };
        RecordTable record;
        QVERIFY(!load(&record));
        QCOMPARE(record.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const RecordedFile back = record.file(i);
            QCOMPARE(back.relPath, files[i].relPath);
            QVERIFY2(back.source == files[i].source && back.target == files[i].target &&
                         back.source.inode == files[i].source.inode &&
                         back.target.inode == files[i].target.inode,
                     back.relPath.constData());
        }

        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(SyncMemory::defaultFile()).constData(), &db), SQLITE_OK);
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        auto count = [db](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            const qint64 n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
            sqlite3_finalize(statement);
            return n;
        };
        auto exec = [db](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
        const qint64 version = count("PRAGMA user_version");
        QVERIFY(version >= 1);
        QCOMPARE(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'files'"), 0);
        // The older form: rows a file, and their count beside the whole record.
        const char* older =
            "PRAGMA user_version = 0;"
            "CREATE TABLE files(entry INTEGER NOT NULL, path BLOB NOT NULL, source_size INTEGER,"
            " source_time INTEGER, target_size INTEGER, target_time INTEGER,"
            " PRIMARY KEY(entry, path)) WITHOUT ROWID;";
        QCOMPARE(exec(older), SQLITE_OK);
        QCOMPARE(exec("INSERT INTO files VALUES(1, CAST('older.txt' AS BLOB), 3, 1000, NULL, NULL);"
                      "UPDATE entries SET file_count = 1 WHERE id = 1;"),
                 SQLITE_OK);
        QVERIFY(!load(&record));
        QCOMPARE(record.size(), size_t(1));
        QCOMPARE(record.file(0).relPath, QByteArray("older.txt"));
        QVERIFY(!record.file(0).target.present());
        QCOMPARE(count("PRAGMA user_version"), version);
        QCOMPARE(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'files'"), 0);
        // ... or the record of no file at all: no row, and its count.
        QVERIFY(!SyncMemory().saveRun(profile, {{entry, files, {}}}, {}, false));
        QCOMPARE(exec(older), SQLITE_OK);
        QCOMPARE(exec("UPDATE entries SET file_count = 0 WHERE id = 1"), SQLITE_OK);
        QVERIFY(!load(&record));
        QCOMPARE(record.size(), size_t(0));
        // A whole record and its count, in the older form, stay as they are.
        QVERIFY(!SyncMemory().saveRun(profile, {{entry, files, {}}}, {}, false));
        QCOMPARE(exec(older), SQLITE_OK);
        QVERIFY(!load(&record));
        QCOMPARE(record.size(), files.size());

        // The first form of a whole record kept no file numbers: read as it is, without them.
        {
            QByteArray first("VRC1");
            char number[8];
            qToLittleEndian<quint64>(1, number);
            first.append(number, 8);
            char length[4];
            qToLittleEndian<quint32>(9, length);
            first.append(length, 4).append("first.txt");
            for (const qint64 value : {qint64(5), qint64(1000), qint64(-1), qint64(0)}) {
                qToLittleEndian<qint64>(value, number);
                first.append(number, 8);
            }
            sqlite3_stmt* statement = nullptr;
            QCOMPARE(sqlite3_prepare_v2(db, "UPDATE entries SET record = ?1, file_count = 1 WHERE id = 1", -1,
                                        &statement, nullptr),
                     SQLITE_OK);
            sqlite3_bind_blob(statement, 1, first.constData(), int(first.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
            QVERIFY(!load(&record));
            QCOMPARE(record.size(), size_t(1));
            QCOMPARE(record.file(0).relPath, QByteArray("first.txt"));
            QCOMPARE(record.file(0).source.sizeBytes, qint64(5));
            QCOMPARE(record.file(0).source.modifiedNs, qint64(1000));
            QCOMPARE(record.file(0).source.inode, quint64(0));
            QVERIFY(!record.file(0).target.present());
            QVERIFY(!SyncMemory().saveRun(profile, {{entry, files, {}}}, {}, false));
        }

        // Damaged: cut short after its count.
        QCOMPARE(exec("UPDATE entries SET record = substr(record, 1, 40) WHERE id = 1"), SQLITE_OK);
        const MaybeFailure damaged = load(&record);
        QVERIFY(damaged);
        QVERIFY2(damaged->text.contains(QLatin1String("the record of this entry is damaged")),
                 qPrintable(damaged->text));
        QCOMPARE(record.size(), size_t(0));

        // Tables of a later version than this one knows are left alone.
        const QByteArray later = "PRAGMA user_version = " + QByteArray::number(version + 1);
        QCOMPARE(exec(later.constData()), SQLITE_OK);
        const MaybeFailure newer = load(&record);
        QVERIFY(newer);
        QVERIFY2(newer->text.contains(QLatin1String("written by a newer version")), qPrintable(newer->text));
        QCOMPARE(count("PRAGMA user_version"), version + 1);
    }

    // A synchronisation of entries in step writes nothing: their records
    // already say it. Anything that changes the record is written, down to a
    // file gone from both sides or a disk mounted in a sub-folder.
    void inStepSynchronisationWritesNoRecord()
    {
        setUpProfile({true, 30});
        for (int i = 0; i < 4; ++i)
            WritePair(*m_tree, {{Both, QStringLiteral("f%1.txt").arg(i), "same", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(SyncMemory::defaultFile()).constData(), &db), SQLITE_OK);
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        // Changes as another connection commits them.
        auto dataVersion = [db] {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr);
            const qint64 n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
            sqlite3_finalize(statement);
            return n;
        };
        const qint64 before = dataVersion();
        QVERIFY(before >= 0);
        scanAndSync();
        scanAndSync();
        QCOMPARE(dataVersion(), before);

        // Gone from both sides: nothing is listed, but the record changes.
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/f0.txt"))));
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/f0.txt"))));
        scanAndSync();
        QCOMPARE(rows(), QStringList());
        const qint64 afterGone = dataVersion();
        QVERIFY(afterGone != before);
        // Deleted on one side: the deletion travels and is recorded.
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/f1.txt"))));
        scanAndSync();
        QVERIFY(dataVersion() != afterGone);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/f1.txt")));
        const qint64 afterDeletion = dataVersion();
        scanAndSync();
        QCOMPARE(dataVersion(), afterDeletion);
        // The run that deleted is still the last one, and can be undone.
        const UndoReport report = UndoLastRun(profile());
        QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
        QCOMPARE(report.reverted, 1);
        QCOMPARE(m_tree->read(QStringLiteral("dst/f1.txt")), QByteArray("same"));
    }

    void unreadableFolderIsNoDeletion()
    {
        setUpProfile({true, 0});
        WritePair(*m_tree,
                  {{Both, QStringLiteral("sub/a.txt"), "x", Old}, {Both, QStringLiteral("b.txt"), "x", Old}});
        scanAndSync();
        const QByteArray locked = QFile::encodeName(m_tree->path(QStringLiteral("src/sub")));
        QVERIFY(::chmod(locked.constData(), 0) == 0);
        {
            const Faults::NoPermissionOverride noOverride;
            const int fd = ::open(locked.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                ::chmod(locked.constData(), 0700);
                QSKIP("this process cannot give up root's power to read any folder");
            }
            ScanFiles(*m_session);
        }
        QVERIFY(::chmod(locked.constData(), 0700) == 0);
        // The file in the folder that could not be read is not taken for deleted.
        QCOMPARE(rows(), QStringList());
        QCOMPARE(scanProblemTexts().size(), 1);
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(m_tree->exists(QStringLiteral("dst/sub/a.txt")));
        // Readable again: still in step, the record kept it.
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
    }

    void linkInAFolderPlaceIsNoDeletion_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("source folder moved, a link left") << QStringLiteral("src") << false;
        QTest::newRow("target folder moved, a link left") << QStringLiteral("dst") << false;
        QTest::newRow("a link to a disk not mounted") << QStringLiteral("src") << true;
    }

    // A folder moved elsewhere with a link left in its place still holds its
    // files: the walk does not follow the link, but that is no deletion.
    void linkInAFolderPlaceIsNoDeletion()
    {
        QFETCH(QString, side);
        QFETCH(bool, dangling);
        setUpProfile({true, 0});
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("docs/a.txt"), "a", Old},
                            {Both, QStringLiteral("docs/sub/b.txt"), "b", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        const QString moved = m_tree->path(QStringLiteral("elsewhere/docs"));
        m_tree->makeFolder(QStringLiteral("elsewhere"));
        QVERIFY(QDir().rename(m_tree->path(side + QStringLiteral("/docs")), moved));
        if (dangling)
            QVERIFY(QDir(moved).removeRecursively());
        QVERIFY(QFile::link(moved, m_tree->path(side + QStringLiteral("/docs"))));
        const Snapshot before = pairSnapshot();
        scanAndSync();
        QCOMPARE(rows(), QStringList());
        QCOMPARE(pairSnapshot(), before);
        // The link's files come back into the pair as they left it: still in step.
        QVERIFY(QFile::remove(m_tree->path(side + QStringLiteral("/docs"))));
        if (!dangling) {
            QVERIFY(QDir().rename(moved, m_tree->path(side + QStringLiteral("/docs"))));
            ScanFiles(*m_session);
            QCOMPARE(rows(), QStringList());
        }
    }

    void folderNothingIsMountedOnIsNoDeletion_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("share in the source not mounted") << QStringLiteral("src");
        QTest::newRow("disk in the target not mounted") << QStringLiteral("dst");
    }

    // A share or disk mounted in one of the folders and not mounted at a later
    // run leaves an empty folder: its files are not gone, and the other side's
    // copies stay, run after run, until it is mounted again. A folder deleted
    // for good is a deletion again.
    void folderNothingIsMountedOnIsNoDeletion()
    {
        QFETCH(QString, side);
        QString reason;
        const QString mountPoint = mountDisk(side + QStringLiteral("/nas"), &reason);
        if (mountPoint.isEmpty())
            QSKIP(qPrintable(reason));
        setUpProfile({true, 0});
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("nas/a.txt"), "on the share", Old},
                            {Both, QStringLiteral("nas/sub/b.txt"), "on the share too", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        Faults::unmountSmallFileSystem(mountPoint);
        QVERIFY(QFileInfo(mountPoint).isDir());
        const Snapshot before = pairSnapshot();
        for (int run = 0; run < 2; ++run) {
            scanAndSync();
            QCOMPARE(rows(), QStringList());
            QCOMPARE(
                scanProblemTexts(),
                QStringList{"Nothing is mounted on this folder, as there was at the last run (a share or "
                            "disk not mounted?): no file below it is taken for deleted, and none is copied "
                            "into it"});
            QCOMPARE(pairSnapshot(), before);
        }

        // Mounted again, as it was: in step, and nothing to tell.
        QVERIFY(Faults::mountSmallFileSystem(mountPoint, 1 << 20, &reason));
        m_tree->write(side + QStringLiteral("/nas/a.txt"), "on the share", Old);
        m_tree->write(side + QStringLiteral("/nas/sub/b.txt"), "on the share too", Old);
        scanAndSync();
        QCOMPARE(rows(), QStringList());
        QVERIFY(scanProblemTexts().isEmpty());

        // Gone for good: its files are deleted on the other side too.
        Faults::unmountSmallFileSystem(mountPoint);
        QVERIFY(QDir().rmdir(mountPoint));
        ScanFiles(*m_session);
        QCOMPARE(rows().size(), 2);
        QVERIFY(rows().first().contains(QLatin1String(" Delete checked")));
        QVERIFY(scanProblemTexts().isEmpty());
    }

    // While a disk is not mounted on its folder, a file new on the other side
    // in that folder is not copied into the empty mount point: there it would
    // land on the wrong disk, and with the folder no longer empty, the disk's
    // files would be taken for deleted at the next run.
    void folderNothingIsMountedOnGetsNoNewFiles_data()
    {
        QTest::addColumn<bool>("stray");
        QTest::newRow("an empty mount point") << false;
        // Something put a file in the folder while the share was away: most
        // of the share's files are still missing.
        QTest::newRow("a file put in the mount point") << true;
    }

    void folderNothingIsMountedOnGetsNoNewFiles()
    {
        QFETCH(bool, stray);
        QString reason;
        const QString mountPoint = mountDisk(QStringLiteral("dst/nas"), &reason);
        if (mountPoint.isEmpty())
            QSKIP(qPrintable(reason));
        setUpProfile({true, 0});
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("nas/a.txt"), "on the share", Old},
                            {Both, QStringLiteral("nas/sub/b.txt"), "on the share too", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        Faults::unmountSmallFileSystem(mountPoint);
        if (stray)
            m_tree->write(QStringLiteral("dst/nas/stray.txt"), "put there meanwhile", New);
        m_tree->write(QStringLiteral("src/nas/new.txt"), "new while the share was away", New);
        m_tree->write(QStringLiteral("src/nas/later/c.txt"), "new in a new folder", New);
        for (int run = 0; run < 2; ++run) {
            scanAndSync();
            QCOMPARE(rows(), QStringList());
            QCOMPARE(scanProblemTexts().size(), 1);
            QCOMPARE(QDir(mountPoint)
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     stray ? QStringList{"stray.txt"} : QStringList());
            QVERIFY(m_tree->exists(QStringLiteral("src/nas/a.txt")));
            QVERIFY(m_tree->exists(QStringLiteral("src/nas/sub/b.txt")));
        }

        // Mounted again: the new files arrive on the share.
        QVERIFY(Faults::mountSmallFileSystem(mountPoint, 1 << 20, &reason));
        m_tree->write(QStringLiteral("dst/nas/a.txt"), "on the share", Old);
        m_tree->write(QStringLiteral("dst/nas/sub/b.txt"), "on the share too", Old);
        scanAndSync();
        QCOMPARE(rows().size(), 2);
        QVERIFY(scanProblemTexts().isEmpty());
        QCOMPARE(m_tree->read(QStringLiteral("dst/nas/new.txt")), QByteArray("new while the share was away"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/nas/later/c.txt")), QByteArray("new in a new folder"));
    }

    void diskMountedOverRecordedFilesIsNoDeletion_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("onTheDisk");
        QTest::newRow("an empty disk mounted over a source folder") << QStringLiteral("src") << 0;
        QTest::newRow("an empty disk mounted over a target folder") << QStringLiteral("dst") << 0;
        // Two of the three files found again on the disk: the third is
        // taken for deleted, as in any folder.
        QTest::newRow("a disk that holds most of the files") << QStringLiteral("src") << 2;
    }

    // A share or disk mounted over a folder of the pair that held files hides
    // them: while it hides more than half of those recorded below it, they are
    // not taken for deleted, run after run, and the other side keeps its
    // copies. Unmounted, the files are back and in step.
    void diskMountedOverRecordedFilesIsNoDeletion()
    {
        QFETCH(QString, side);
        QFETCH(int, onTheDisk);
        setUpProfile({true, 0});
        writeKeptFiles();
        const QStringList hidden{"nas/a.txt", "nas/b.txt", "nas/sub/c.txt"};
        for (const QString& path : hidden)
            WritePair(*m_tree, {{Both, path, "in the folder before the disk came", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        QString reason;
        const QString mountPoint = mountDisk(side + QStringLiteral("/nas"), &reason);
        if (mountPoint.isEmpty())
            QSKIP(qPrintable(reason));
        for (int i = 0; i < onTheDisk; ++i)
            m_tree->write(side + QLatin1Char('/') + hidden[i], "in the folder before the disk came", Old);
        const Snapshot before = pairSnapshot();
        for (int run = 0; run < 2; ++run) {
            ScanFiles(*m_session);
            if (onTheDisk > 0) {
                QCOMPARE(rows().size(), 1);
                QVERIFY2(rows().first().contains(QLatin1String("c.txt Delete checked")),
                         qPrintable(rows().first()));
                QVERIFY(scanProblemTexts().isEmpty());
                return;
            }
            QCOMPARE(rows(), QStringList());
            QCOMPARE(
                scanProblemTexts(),
                QStringList{"A file system is mounted on this folder, as there was none at the last run, "
                            "and it hides most of the files recorded below it: no file below it is taken "
                            "for deleted"});
            SynchronizeUpdatedFiles(*m_session);
            QCOMPARE(pairSnapshot(), before);
        }

        Faults::unmountSmallFileSystem(mountPoint);
        scanAndSync();
        QCOMPARE(rows(), QStringList());
        QVERIFY(scanProblemTexts().isEmpty());
        for (const QString& path : hidden)
            QVERIFY2(m_tree->exists(QStringLiteral("src/") + path) &&
                         m_tree->exists(QStringLiteral("dst/") + path),
                     qPrintable(path));
    }

    // Another disk at a folder a disk was mounted on at the last run (one stick
    // for another in a sub-folder): the first one's files are not found, and
    // are not taken for deleted; with it back, nothing is lost either.
    void otherDiskAtARecordedMountPointIsNoDeletion()
    {
        m_tree->makeFolder(QStringLiteral("dst/usb"));
        m_tree->makeFolder(QStringLiteral("stickB"));
        const QString mountPoint = m_tree->path(QStringLiteral("dst/usb"));
        const QStringList onA{"usb/a.txt", "usb/b.txt", "usb/sub/c.txt"};
        for (const QString& path : onA) {
            m_tree->write(QStringLiteral("stickA/") + path.mid(4), "on stick A", Old);
            m_tree->write(QStringLiteral("src/") + path, "on stick A", Old);
        }
        m_tree->write(QStringLiteral("stickB/other.txt"), "on stick B", Mid);
        QString reason;
        if (!Faults::bindMount(m_tree->path(QStringLiteral("stickA")), mountPoint, &reason))
            QSKIP(qPrintable(reason));
        m_mounted.append(mountPoint);
        setUpProfile({true, 0});
        writeKeptFiles();
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        Faults::unmountSmallFileSystem(mountPoint);
        QVERIFY(Faults::bindMount(m_tree->path(QStringLiteral("stickB")), mountPoint, &reason));
        for (int run = 0; run < 2; ++run) {
            ScanFiles(*m_session);
            // Stick B's file travels, then is in step.
            QCOMPARE(rows(), run == 0 ? QStringList{"ListView2 other.txt New File checked"} : QStringList());
            QCOMPARE(
                scanProblemTexts(),
                QStringList{"Another file system than at the last run seems to be mounted on this folder: "
                            "most of the files recorded below it are not found, and none of them is taken "
                            "for deleted"});
            SynchronizeUpdatedFiles(*m_session);
            for (const QString& path : onA)
                QVERIFY2(m_tree->exists(QStringLiteral("src/") + path), qPrintable(path));
        }

        // Stick A back: its files are in step, and stick B's file goes onto it.
        Faults::unmountSmallFileSystem(mountPoint);
        QVERIFY(Faults::bindMount(m_tree->path(QStringLiteral("stickA")), mountPoint, &reason));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList{"ListView1 other.txt New File checked"});
        QVERIFY(scanProblemTexts().isEmpty());
    }

    // Most files of a disk in a sub-folder deleted there: held back as for
    // another disk, until they are gone from the other side too; then the
    // folder is an ordinary one again, with nothing to tell.
    void cleanUpOfADiskInASubFolderEndsTheDoubt()
    {
        QString reason;
        if (mountDisk(QStringLiteral("dst/usb"), &reason).isEmpty())
            QSKIP(qPrintable(reason));
        setUpProfile({true, 0});
        writeKeptFiles();
        const QStringList onDisk{"usb/a.txt", "usb/b.txt", "usb/c.txt"};
        for (const QString& path : onDisk)
            WritePair(*m_tree, {{Both, path, "on the disk", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        for (const QString& path : onDisk)
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/") + path)));
        scanAndSync();
        QCOMPARE(rows(), QStringList());
        QCOMPARE(scanProblemTexts().size(), 1);
        QVERIFY(m_tree->exists(QStringLiteral("src/usb/a.txt")));

        for (const QString& path : onDisk)
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/") + path)));
        for (int run = 0; run < 2; ++run) {
            scanAndSync();
            QCOMPARE(rows(), QStringList());
            QCOMPARE(scanProblemTexts(), QStringList());
        }
        // An ordinary folder again: new files arrive, and a deletion of one
        // of them travels.
        for (const char* name : {"d.txt", "e.txt", "f.txt"})
            m_tree->write(QStringLiteral("src/usb/") + QLatin1String(name), "new", New);
        scanAndSync();
        QVERIFY(m_tree->exists(QStringLiteral("dst/usb/e.txt")));
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/usb/d.txt"))));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList{"ListView2 d.txt Delete checked"});
        QCOMPARE(scanProblemTexts(), QStringList());
    }

    void filesCopiedOntoADiskThatHidesFilesStayUnrecorded_data()
    {
        QTest::addColumn<QString>("side");
        QTest::newRow("a disk mounted over a source folder") << QStringLiteral("src");
        QTest::newRow("a disk mounted over a target folder") << QStringLiteral("dst");
    }

    // While a disk hides the files recorded below its folder, what travels to
    // or from it is not recorded, nor is a recorded file's change there: once
    // it is unmounted and the hidden files are back, the disk's files are no
    // deletion, and a hidden file's older content does not travel over the
    // other side's newer one.
    void filesCopiedOntoADiskThatHidesFilesStayUnrecorded()
    {
        QFETCH(QString, side);
        const QString other = side == QLatin1String("src") ? QStringLiteral("dst") : QStringLiteral("src");
        setUpProfile({true, 0});
        writeKeptFiles();
        const QStringList hidden{"nas/a.txt", "nas/b.txt", "nas/sub/c.txt"};
        for (const QString& path : hidden)
            WritePair(*m_tree, {{Both, path, "in the folder before the disk came", Old}});
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        QString reason;
        const QString mountPoint = mountDisk(side + QStringLiteral("/nas"), &reason);
        if (mountPoint.isEmpty())
            QSKIP(qPrintable(reason));
        // On the disk: a file of its own and a newer a.txt; on the other side,
        // a file new in that folder.
        m_tree->write(side + QStringLiteral("/nas/disk.txt"), "only on the disk", Mid);
        m_tree->write(side + QStringLiteral("/nas/a.txt"), "edited on the disk", New);
        m_tree->write(other + QStringLiteral("/nas/new.txt"), "new on the other side", Mid);
        scanAndSync();
        QCOMPARE(rows().size(), 3);
        QCOMPARE(errorTexts().size(), 1);
        QCOMPARE(m_tree->read(other + QStringLiteral("/nas/a.txt")), QByteArray("edited on the disk"));
        QCOMPARE(m_tree->read(side + QStringLiteral("/nas/new.txt")), QByteArray("new on the other side"));
        QCOMPARE(m_tree->read(other + QStringLiteral("/nas/disk.txt")), QByteArray("only on the disk"));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());

        // Unmounted: nothing the disk held is taken for deleted, and what the
        // other side gained from it comes into the folder.
        Faults::unmountSmallFileSystem(mountPoint);
        ScanFiles(*m_session);
        for (const QString& row : rows())
            QVERIFY2(!row.contains(QLatin1String(" Delete ")), qPrintable(row));
        QCOMPARE(rows().size(), 3);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(errorTexts(), QStringList());
        for (const QString& folder : {side, other}) {
            QCOMPARE(m_tree->read(folder + QStringLiteral("/nas/a.txt")), QByteArray("edited on the disk"));
            QCOMPARE(m_tree->read(folder + QStringLiteral("/nas/new.txt")),
                     QByteArray("new on the other side"));
            QCOMPARE(m_tree->read(folder + QStringLiteral("/nas/disk.txt")), QByteArray("only on the disk"));
            QCOMPARE(m_tree->read(folder + QStringLiteral("/nas/b.txt")),
                     QByteArray("in the folder before the disk came"));
        }
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
        QVERIFY(scanProblemTexts().isEmpty());
    }

    // A folder deleted on one side goes from the other once the deletions that
    // travel have emptied it, and a file or folder put in a folder's or file's
    // place arrives in the same run. A folder still holding a file, or still
    // there on the side the files were deleted from, stays; Undo brings all back.
    void deletedFolderGoesAndReplacedOnesArriveInOneRun()
    {
        setUpProfile({true, 30});
        writeKeptFiles();
        WritePair(*m_tree, {{Both, QStringLiteral("x"), "a file, then a folder", Old},
                            {Both, QStringLiteral("y/f.txt"), "in a folder, then a file", Old},
                            {Both, QStringLiteral("gone/g.txt"), "deleted", Old},
                            {Both, QStringLiteral("gone/deeper/h.txt"), "deleted", Old},
                            {Both, QStringLiteral("emptied/e.txt"), "deleted, the folder kept", Old},
                            {Both, QStringLiteral("refilled/r.txt"), "deleted on the source", Old},
                            {Both, QStringLiteral("fromTarget/t.txt"), "deleted on the target", Old}});
        m_tree->makeFolder(QStringLiteral("src/alwaysEmpty"));
        m_tree->makeFolder(QStringLiteral("dst/alwaysEmpty"));
        scanAndSync();
        QCOMPARE(rows(), QStringList());

        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/x"))));
        m_tree->write(QStringLiteral("src/x/inner.txt"), "now in a folder", New);
        QVERIFY(QDir(m_tree->path(QStringLiteral("src/y"))).removeRecursively());
        m_tree->write(QStringLiteral("src/y"), "now a file", New);
        QVERIFY(QDir(m_tree->path(QStringLiteral("src/gone"))).removeRecursively());
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/emptied/e.txt"))));
        QVERIFY(QDir(m_tree->path(QStringLiteral("src/refilled"))).removeRecursively());
        m_tree->write(QStringLiteral("dst/refilled/new.txt"), "made on the target since", New);
        QVERIFY(QDir(m_tree->path(QStringLiteral("dst/fromTarget"))).removeRecursively());
        ScanFiles(*m_session);
        QCOMPARE(rows().size(), 10);
        const Snapshot before = pairSnapshot();
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(errorTexts(), QStringList());

        QCOMPARE(m_tree->read(QStringLiteral("dst/x/inner.txt")), QByteArray("now in a folder"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/y")), QByteArray("now a file"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/gone")));
        QVERIFY(!m_tree->exists(QStringLiteral("src/fromTarget")));
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("dst/emptied"))).isDir());
        QVERIFY(!m_tree->exists(QStringLiteral("dst/emptied/e.txt")));
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("dst/alwaysEmpty"))).isDir());
        // The file made since the last run keeps its folder, and travels back.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/refilled/r.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("dst/refilled/new.txt")),
                 QByteArray("made on the target since"));
        QCOMPARE(m_tree->read(QStringLiteral("src/refilled/new.txt")),
                 QByteArray("made on the target since"));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());

        const UndoReport report = UndoLastRun(profile());
        QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
        QVERIFY(report.refused.empty());
        QCOMPARE(pairSnapshot(), before);
    }

    void versionsKeepWhatARunReplacesOrDeletes()
    {
        startInStep({true, 7});
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/keep.txt"))));
        // The profile's run folders past their time go at the end of the run;
        // its others stay, and so do another profile's and those of no known
        // profile (an older version's), whatever their time.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray own = ProfileVersionsTag(profile());
        const QString expired = QString::fromLatin1(VersionKeeper::runNameAt(now.addDays(-8), own));
        const QString recent = QString::fromLatin1(VersionKeeper::runNameAt(now.addDays(-6), own));
        const QString others = QString::fromLatin1(
            VersionKeeper::runNameAt(now.addDays(-100), ProfileVersionsTag(QStringLiteral("/other.pfl"))));
        const QString untagged = QString::fromLatin1(VersionKeeper::runNameAt(now.addDays(-100), {}));
        m_tree->write(QStringLiteral("dst/%1/%2/old.txt").arg(VersionsFolderName, expired), "old");
        m_tree->write(QStringLiteral("dst/%1/%2/recent.txt").arg(VersionsFolderName, recent), "recent");
        m_tree->write(QStringLiteral("dst/%1/%2/thesis.txt").arg(VersionsFolderName, others), "another's");
        m_tree->write(QStringLiteral("dst/%1/%2/older.txt").arg(VersionsFolderName, untagged), "older");
        // A link in an expired run goes as a link: what it points to stays.
        m_tree->write(QStringLiteral("outside/precious.txt"), "outside the pair");
        QVERIFY(QFile::link(m_tree->path(QStringLiteral("outside")),
                            m_tree->path(QStringLiteral("dst/%1/%2/link").arg(VersionsFolderName, expired))));
        ScanFiles(*m_session);
        QCOMPARE(rows(),
                 (QStringList{"ListView1 a.txt OverWrite checked", "ListView2 keep.txt Delete checked"}));
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->errorsList().count(), 0);
        QVERIFY(!m_tree->exists(QStringLiteral("src/keep.txt")));
        QCOMPARE(versions(QStringLiteral("dst")), (QStringList{"older.txt=older", "thesis.txt=another's",
                                                               "recent.txt=recent", "a.txt=first"}));
        QCOMPARE(versions(QStringLiteral("src")), QStringList{"keep.txt=kept"});
        QVERIFY(!m_tree->exists(QStringLiteral("dst/%1/%2").arg(VersionsFolderName, expired)));
        QCOMPARE(m_tree->read(QStringLiteral("outside/precious.txt")), QByteArray("outside the pair"));
        // The versions are no files of the pair.
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
    }

    void undoPutsBackWhatTheLastRunDid()
    {
        startInStep({true, 30});
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);            // replaces dst/a.txt
        m_tree->write(QStringLiteral("src/deep/new.txt"), "made", New);       // made in dst
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/keep.txt")))); // deleted in src
        ScanFiles(*m_session);
        const QStringList proposed = rows();
        QCOMPARE(proposed.size(), 3);
        const Snapshot before = pairSnapshot();
        SynchronizeUpdatedFiles(*m_session);
        const Snapshot afterRun = pairSnapshot();
        QVERIFY(afterRun != before);

        const UndoReport report = UndoLastRun(profile());
        QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
        QCOMPARE(report.reverted, 3);
        QVERIFY(report.refused.empty());
        QVERIFY(report.runStartedMs > 0);
        QCOMPARE(pairSnapshot(), before);
        // The record is as it was before the run: the same rows again.
        ScanFiles(*m_session);
        QCOMPARE(rows(), proposed);
        // The Undo kept what the run had left: undone in its turn, it puts the run back.
        const UndoReport redo = UndoLastRun(profile());
        QVERIFY2(redo.failure.isEmpty(), qPrintable(redo.failure));
        QCOMPARE(redo.reverted, 3);
        QCOMPARE(pairSnapshot(), afterRun);
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
    }

    void undoLeavesAFileChangedSinceTheRun()
    {
        startInStep({true, 30});
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);
        m_tree->write(QStringLiteral("src/new.txt"), "made", New);
        scanAndSync();
        m_tree->write(QStringLiteral("dst/a.txt"), "edited after the run", New + 50);
        const UndoReport report = UndoLastRun(profile());
        QCOMPARE(report.reverted, 1);
        QCOMPARE(report.refused.size(), size_t(1));
        QVERIFY(report.refused[0].path.endsWith("dst/a.txt"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("edited after the run"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/new.txt")));
    }

    void listDeletionWithVersionsIsUndone()
    {
        startInStep({true, 30});
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);
        ScanFiles(*m_session);
        ResultListModel& list = m_session->listView1();
        QCOMPARE(list.count(), 1);
        m_session->setActiveResultList(&list);
        list.setChecked(1, true);
        m_host->prompter.answers = {Prompter::Answer::Yes};
        DeleteChecked(*m_session);
        QVERIFY(!m_tree->exists(QStringLiteral("src/a.txt")));
        QCOMPARE(versions(QStringLiteral("src")), QStringList{"a.txt=second"});
        QCOMPARE(UndoLastRun(profile()).reverted, 1);
        QCOMPARE(m_tree->read(QStringLiteral("src/a.txt")), QByteArray("second"));
    }

    // While another run of the profile holds its lock (another process: the
    // lock is taken here by a file of its own), every command that changes
    // files refuses at once, says why, and changes nothing; once the other
    // run ends it goes as ever.
    void commandsRefuseWhileAnotherRunOfTheProfileGoesOn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("synchronization") << "sync";
        QTest::newRow("Copy All") << "copy all";
        QTest::newRow("deletion from a list") << "delete";
        QTest::newRow("Undo") << "undo";
    }

    void commandsRefuseWhileAnotherRunOfTheProfileGoesOn()
    {
        QFETCH(QString, command);
        startInStep({true, 30});
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);
        if (command == QLatin1String("undo"))
            scanAndSync();
        ScanFiles(*m_session);
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));
        auto run = [&] {
            m_host->prompter.answers = {Prompter::Answer::Yes};
            if (command == QLatin1String("sync")) {
                SynchronizeUpdatedFiles(*m_session);
            } else if (command == QLatin1String("copy all")) {
                CopyAllSourcesToTargets(*m_session);
            } else if (command == QLatin1String("delete")) {
                m_session->setActiveResultList(&m_session->listView1());
                DeleteChecked(*m_session);
            } else {
                UndoLastSynchronization(*m_session);
            }
        };
        {
            std::unique_ptr<RunLock> other;
            QVERIFY(!RunLock::take(profile(), &other));
            QVERIFY(other);
            m_host->prompter.notices.clear();
            run();
            QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
            QStringList notices;
            for (const Prompter::Notice& notice : m_host->prompter.notices)
                notices << notice.text;
            QVERIFY2(notices.join(u' ').contains(
                         QStringLiteral("Another run of this profile is in progress (process %1)")
                             .arg(::getpid())),
                     qPrintable(notices.join(u'\n')));
        }
        ScanFiles(*m_session);
        run();
        QVERIFY(snapshot(QFile::encodeName(m_tree->path())) != before);
    }

    void profileWithoutMemoryKeepsNothing()
    {
        setUpProfile({false, 0});
        QFile::remove(SyncMemory::defaultFile());
        m_tree->write(QStringLiteral("src/a.txt"), "x", Old);
        scanAndSync();
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));
        // Without memory a file deleted on one side comes back, as it always did.
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList{"ListView2 a.txt New File checked"});
        QVERIFY(!QFile::exists(SyncMemory::defaultFile()));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/") + VersionsFolderName));
    }

    void optionsArePerProfile()
    {
        SyncMemory memory;
        const QString one = m_tree->path(QStringLiteral("one.pfl"));
        const QString two = m_tree->path(QStringLiteral("two.pfl"));
        QVERIFY(!memory.setOptions(one, {true, 14}));
        ProfileOptions read;
        QVERIFY(!memory.options(one, &read));
        QCOMPARE(read, (ProfileOptions{true, 14}));
        QVERIFY(!memory.options(two, &read));
        QCOMPARE(read, ProfileOptions{});
    }

    // Options kept by a version before links and empty folders had theirs
    // read as before, with both off, and take the new ones once set.
    void olderOptionsGainLinksAndEmptyFoldersOff()
    {
        const QString one = m_tree->path(QStringLiteral("one.pfl"));
        QVERIFY(!SyncMemory().setOptions(one, {true, 14, true, true}));
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(SyncMemory::defaultFile()).constData(), &db), SQLITE_OK);
            const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
            QCOMPARE(sqlite3_exec(db,
                                  "ALTER TABLE profiles DROP COLUMN keep_links;"
                                  "ALTER TABLE profiles DROP COLUMN empty_folders;"
                                  "PRAGMA user_version = 3;",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        ProfileOptions read;
        QVERIFY(!SyncMemory().options(one, &read));
        QCOMPARE(read, (ProfileOptions{true, 14, false, false}));
        QVERIFY(!SyncMemory().setOptions(one, {false, 0, true, false}));
        QVERIFY(!SyncMemory().options(one, &read));
        QCOMPARE(read, (ProfileOptions{false, 0, true, false}));
    }
};

QTEST_GUILESS_MAIN(SyncMemoryTest)
#include "tst_syncmemory.moc"
