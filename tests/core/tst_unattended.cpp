// Runs nobody watches: a profile started from the command line asks nothing,
// makes no missing folder and passes such an entry over with an error row; a
// folder it cannot read is listed, never passed over in silence; a one-way
// entry makes no folders on the side it protects; and a stop during the scan
// of Scan and Synchronize ends the whole command. The walks a window begins
// before it is up stand in for the scan's own only for the entry, the plan
// and the folders they walked. (The run on a thread of its own that the
// window follows: tst_unattendedrun.)
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/ScanAndSync.h"
#include "app/Startup.h"
#include "app/UnattendedRun.h"
#include "memory/SyncMemory.h"
#include "platform/Versions.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "scan/Enumeration.h"
#include "scan/ScanDriver.h"
#include "scan/ScanHeadStart.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTest>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

} // namespace

class UnattendedTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    void addEntry(TextListModel& list, const QString& source, const QString& target, qint16 targetSource = 1)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(source);
        entry.target = m_tree->path(target);
        entry.targetSource = targetSource;
        entry.appendRow(list);
    }

    // Every row of both lists, the totals and the scan's problems, one text each.
    QStringList scanOutcome() const
    {
        QStringList texts;
        for (const ResultListModel* list : {&m_session->listView1(), &m_session->listView2()}) {
            for (int i = 1; i <= list->count(); ++i) {
                const ResultRow& r = list->row(i);
                texts << QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(QString::fromUtf8(r.name), QString::fromUtf8(r.sourceFolder),
                                  QString::fromUtf8(r.targetFolder), ResultListModel::statusText(r.status))
                             .arg(r.modifiedNs)
                             .arg(r.sizeBytes);
            }
            texts << QStringLiteral("--");
        }
        const Session::ScanTotals& t = m_session->totals();
        texts << QStringLiteral("%1 %2 %3 %4")
                     .arg(t.sourceFileCount)
                     .arg(t.sourceSizeKB)
                     .arg(t.targetFileCount)
                     .arg(t.targetSizeKB);
        for (const Session::ScanProblem& problem : m_session->scanProblems())
            texts << problem.name + QLatin1Char('|') + problem.source + QLatin1Char('|') + problem.text;
        return texts;
    }

    // The walks a window started with the profile begins before it is up.
    static std::unique_ptr<ScanHeadStart> headStartOf(const QString& profile)
    {
        TextListModel profiles(QStringLiteral("ProfileList"), false);
        if (!ReadProfileFile(profile, profiles).opened())
            return nullptr;
        return ScanHeadStart::Begin(profiles);
    }

    // The run the window begins for the profile, gone on to its own thread.
    static std::unique_ptr<UnattendedRun> startedRun(const QString& profile)
    {
        std::unique_ptr<UnattendedRun> run = UnattendedRun::Begin(profile);
        if (run)
            run->start();
        return run;
    }

    QStringList errorRows() const
    {
        QStringList rows;
        const TextListModel& errors = m_session->errorsList();
        for (int r = 1; r <= errors.count(); ++r)
            rows << errors.text(r) + QLatin1Char('|') + errors.subItem(r, 3);
        return rows;
    }

private Q_SLOTS:
    void init() { startSession(ResultColumns::NotMade, Yields::AsTheWindow); }
    void cleanup() { stopSession(); }

    void folderThatIsNotThereIsPassedOverWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("target (a stick not plugged in)")
            << "stick/backup"
            << "does not exist, and an unattended run does not create it";
        QTest::newRow("source") << "gone"
                                << "does not exist, and an unattended run does not create it";
        QTest::newRow("a file where the folder should be") << "a-file"
                                                           << "cannot be read (Not a directory)";
    }

    void folderThatIsNotThereIsPassedOverWithoutAQuestion()
    {
        QFETCH(QString, missing);
        QFETCH(QString, reason);
        m_tree->write(QStringLiteral("one/a.txt"), "a", New);
        m_tree->write(QStringLiteral("two/b.txt"), "b", New);
        m_tree->write(QStringLiteral("a-file"), "not a folder", New);
        m_tree->makeFolder(QStringLiteral("stick"));
        m_tree->makeFolder(QStringLiteral("two-copy"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        if (missing == QLatin1String("gone"))
            addEntry(list, missing, QStringLiteral("one-copy"));
        else
            addEntry(list, QStringLiteral("one"), missing);
        addEntry(list, QStringLiteral("two"), QStringLiteral("two-copy"));
        const QString profile = m_tree->path(QStringLiteral("run.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        m_session->setCommandLine(profile);
        StartUp(*m_session);
        QVERIFY(m_host->prompter.questions.empty());
        QCOMPARE(m_host->prompter.unexpected, 0);
        QVERIFY(!QFileInfo::exists(m_tree->path(missing)) || missing == QLatin1String("a-file"));
        QVERIFY(!QFileInfo::exists(m_tree->path(QStringLiteral("one-copy"))));
        QCOMPARE(m_tree->read(QStringLiteral("two-copy/b.txt")), QByteArray("b"));
        const QStringList errors = errorRows();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(reason), qPrintable(errors.first()));
        QCOMPARE(m_session->counters().syncErrorCount, 1);
        QCOMPARE(m_host->errorListShown, 1);
        QVERIFY(!m_session->unattended());
        // The desktop is told how the run ended, with the error.
        QCOMPARE(m_host->notifications.size(), 1);
        const QStringList lines = m_host->notifications.first().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Velmora Backup: run synchronised"));
        QCOMPARE(lines.value(1), QStringLiteral("1 files copied, 1 errors"));
        QVERIFY2(lines.value(2).contains(reason), qPrintable(lines.value(2)));
    }

    void headStartStandsInForTheWalksItWasPlannedFor_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("walkedAhead");
        QTest::addColumn<bool>("taken");
        QTest::newRow("first entry") << ""
                                     << "one" << true;
        QTest::newRow("first entry's target missing: the second walked ahead") << "first target missing"
                                                                               << "two" << true;
        QTest::newRow("profile edited after the walks began: other include list") << "include edited"
                                                                                  << "one" << false;
        QTest::newRow("source replaced by another folder of the same path after the walks began")
            << "source replaced"
            << "one" << false;
    }

    // The walks begun before the window stand in for the scan's own walks of
    // the same entry with the same plan: the scan lists what a scan without
    // them lists, and lists the folders as they are when the plan or the
    // folders changed after the walks began.
    void headStartStandsInForTheWalksItWasPlannedFor()
    {
        QFETCH(QString, change);
        QFETCH(QString, walkedAhead);
        QFETCH(bool, taken);
        for (const char* side : {"one", "two"}) {
            const QString root = QString::fromLatin1(side);
            m_tree->write(root + QStringLiteral("/new.txt"), "new", New);
            m_tree->write(root + QStringLiteral("/sub/doc.doc"), "doc", New);
            m_tree->write(root + QStringLiteral("/changed.txt"), "newer", New);
            m_tree->write(root + QStringLiteral("-copy/changed.txt"), "older", Old);
            m_tree->write(root + QStringLiteral("-copy/only-here.txt"), "here", Old);
        }
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("one"),
                 change == QLatin1String("first target missing") ? QStringLiteral("stick/one")
                                                                 : QStringLiteral("one-copy"));
        addEntry(list, QStringLiteral("two"), QStringLiteral("two-copy"));
        const QString profile = m_tree->path(QStringLiteral("run.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        std::unique_ptr<ScanHeadStart> headStart = headStartOf(profile);
        QVERIFY(headStart);
        QCOMPARE(headStart->plan().sourceRoot, QFile::encodeName(m_tree->path(walkedAhead)));
        // The changes come after the walks, which then walked what no longer is.
        QVERIFY(headStart->waitFor(std::chrono::seconds(30)));
        if (change == QLatin1String("include edited")) {
            list.setSubItem(1, 2, QStringLiteral("doc"));
            QVERIFY(!WriteProfileFile(profile, list));
        } else if (change == QLatin1String("source replaced")) {
            // The old folder stays under another name: the new one cannot have its identity.
            QVERIFY(
                QDir().rename(m_tree->path(QStringLiteral("one")), m_tree->path(QStringLiteral("old-one"))));
            m_tree->write(QStringLiteral("one/other.txt"), "other", New);
        }
        const EntryWalkPlan before = headStart->plan();
        QVERIFY(ReadProfileFile(profile, m_session->profileList()).opened());
        m_session->setUnattended(true);
        ScanUpdatedFilesWithHeadStart(*m_session, std::move(headStart));
        const QStringList withHeadStart = scanOutcome();
        QCOMPARE(PlanEntryWalk(m_session->profileList(), walkedAhead == QLatin1String("two") ? 2 : 1) ==
                     before,
                 taken);

        ScanUpdatedFiles(*m_session);
        QCOMPARE(withHeadStart, scanOutcome());
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
        QVERIFY(m_host->prompter.questions.empty());
    }

    // The walks are taken once, by the plan they were begun for, and their
    // tables are those of the two walks made on this thread.
    void headStartIsTakenOnceAndOnlyByItsPlan()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->write(QStringLiteral("src/deep/er/b.txt"), "b", New);
        m_tree->write(QStringLiteral("dst/c.txt"), "c", Old);
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("src"), QStringLiteral("dst"));
        const QString profile = m_tree->path(QStringLiteral("run.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));
        std::unique_ptr<ScanHeadStart> headStart = ScanHeadStart::Begin(list);
        QVERIFY(headStart);

        FileTable source;
        FileTable target;
        EntryWalkPlan other = PlanEntryWalk(list, 1);
        other.patterns = QStringList{QStringLiteral("*.doc")};
        QVERIFY(!headStart->take(*m_session, other, source, target));
        const std::optional<EntryReports> reports =
            headStart->take(*m_session, PlanEntryWalk(list, 1), source, target);
        QVERIFY(reports);
        QVERIFY(!reports->source.overlaps && reports->source.unreadable.empty());
        auto paths = [](const FileTable& table) {
            QList<QByteArray> result;
            for (size_t row = 0; row < table.count(); ++row)
                result << table.RelPath(row);
            return result;
        };
        QCOMPARE(paths(source), (QList<QByteArray>{"a.txt", "deep/er/b.txt"}));
        QCOMPARE(paths(target), QList<QByteArray>{"c.txt"});
        QVERIFY(!headStart->take(*m_session, PlanEntryWalk(list, 1), source, target));
    }

    void noHeadStartWithoutAnEntryToWalkUnasked_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("runs");
        QTest::newRow("no profile there") << "absent.pfl" << false;
        QTest::newRow("the Open dialog's placeholder") << "*.pfl" << false;
        QTest::newRow("every entry has a missing folder") << "missing.pfl" << true;
        QTest::newRow("the folders of the only entry overlap") << "nested.pfl" << true;
        QTest::newRow("a folder, not a profile") << "one" << false;
    }

    // The window runs a profile file on its own thread, but walks ahead only
    // an entry its scan will walk without a question or a notice.
    void noHeadStartWithoutAnEntryToWalkUnasked()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, runs);
        m_tree->write(QStringLiteral("one/inner/a.txt"), "a", New);
        TextListModel missing(QStringLiteral("ProfileList"), false);
        addEntry(missing, QStringLiteral("one"), QStringLiteral("stick/backup"));
        addEntry(missing, QStringLiteral("gone"), QStringLiteral("one"));
        QVERIFY(!WriteProfileFile(m_tree->path(QStringLiteral("missing.pfl")), missing));
        TextListModel nested(QStringLiteral("ProfileList"), false);
        addEntry(nested, QStringLiteral("one"), QStringLiteral("one/inner"));
        QVERIFY(!WriteProfileFile(m_tree->path(QStringLiteral("nested.pfl")), nested));
        QVERIFY(QDir::setCurrent(m_tree->path()));
        const std::unique_ptr<UnattendedRun> run = UnattendedRun::Begin(commandLine);
        QCOMPARE(bool(run), runs);
        if (runs)
            QVERIFY(!headStartOf(commandLine));
    }

    // The whole unattended run on its own thread, with the walks begun ahead,
    // copies as the window's own run does.
    void unattendedRunOnItsOwnThread()
    {
        m_tree->write(QStringLiteral("one/a.txt"), "a", New);
        m_tree->write(QStringLiteral("one-copy/b.txt"), "b", New);
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("one"), QStringLiteral("one-copy"));
        const QString profile = m_tree->path(QStringLiteral("run.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));
        m_session->setCommandLine(profile);
        StartUp(*m_session, startedRun(profile));
        QCOMPARE(m_tree->read(QStringLiteral("one-copy/a.txt")), QByteArray("a"));
        QCOMPARE(m_tree->read(QStringLiteral("one/b.txt")), QByteArray("b"));
        QCOMPARE(m_session->counters().filesCopied, 2);
        QCOMPARE(m_host->notifications.size(), 1);
    }

    // The person's own scan still offers to make the folder.
    void interactiveScanStillAsks()
    {
        m_tree->write(QStringLiteral("one/a.txt"), "a", New);
        addEntry(m_session->profileList(), QStringLiteral("one"), QStringLiteral("one-copy"));
        m_host->prompter.answers.push_back(Prompter::Answer::Yes);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("one-copy"))).isDir());
        QCOMPARE(m_session->listView1().count(), 1);
    }

    // A folder the walk could not open is an error row of the run, with the
    // system's reason; the rest is copied.
    void unreadableSubFolderIsAnErrorRow()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every folder; faults/tst_fault_shapes covers this without root's override");
        m_tree->write(QStringLiteral("src/ok.txt"), "ok", New);
        m_tree->write(QStringLiteral("src/locked/hidden.txt"), "hidden", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        QVERIFY(QFile::setPermissions(m_tree->path(QStringLiteral("src/locked")), QFileDevice::WriteOwner));
        addEntry(m_session->profileList(), QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
        QFile::setPermissions(m_tree->path(QStringLiteral("src/locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(m_tree->read(QStringLiteral("dst/ok.txt")), QByteArray("ok"));
        QCOMPARE(errorRows(),
                 QStringList{QStringLiteral("locked|The folder cannot be read (Permission denied): "
                                            "its files were passed over")});
    }

    // With target-to-source off, the source gets no new folders, even for the
    // target's files that are listed (and cannot travel).
    void oneWayEntryMakesNoFoldersOnTheProtectedSide()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->write(QStringLiteral("dst/only/in/target.txt"), "t", New);
        addEntry(m_session->profileList(), QStringLiteral("src"), QStringLiteral("dst"), 0);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView2().count(), 1);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(m_tree->path(QStringLiteral("src/only"))));
        QCOMPARE(m_session->counters().syncErrorCount, 0);
    }

    // A folder typed without its path from the root ("~/docs", "backup") lies in
    // the home folder, whichever folder the run was started in: the walks
    // begun ahead, the scan, the copies, the versions they keep and Copy All
    // all go there, and nothing is read or made in the starting folder.
    void folderTypedWithoutItsPathIsInTheHomeFolder()
    {
        const QByteArray realHome = qgetenv("HOME");
        const auto restoreHome = qScopeGuard([&realHome] { qputenv("HOME", realHome); });
        qputenv("HOME", QFile::encodeName(m_tree->path(QStringLiteral("home"))));
        m_tree->write(QStringLiteral("home/docs/a.txt"), "new", New);
        m_tree->write(QStringLiteral("home/backup/a.txt"), "old", Old);
        m_tree->write(QStringLiteral("home/backup/b.txt"), "backed up", Old);
        m_tree->makeFolder(QStringLiteral("start"));
        QVERIFY(QDir::setCurrent(m_tree->path(QStringLiteral("start"))));
        const auto leaveStart = qScopeGuard([this] { QDir::setCurrent(m_tree->path()); });

        TextListModel list(QStringLiteral("ProfileList"), false);
        ProfileEntry entry;
        entry.source = QStringLiteral("~/docs");
        entry.target = QStringLiteral("backup");
        entry.appendRow(list);
        const QString profile = m_tree->path(QStringLiteral("run.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));
        SyncMemory memory;
        QVERIFY(!memory.setOptions(profile, {true, 7}));
        const auto forgetRecord = qScopeGuard([] { QFile::remove(SyncMemory::defaultFile()); });

        const std::unique_ptr<ScanHeadStart> headStart = headStartOf(profile);
        QVERIFY(headStart);
        QCOMPARE(headStart->plan().targetRoot,
                 QFile::encodeName(m_tree->path(QStringLiteral("home/backup"))));
        m_session->setCommandLine(profile);
        StartUp(*m_session, startedRun(profile));
        QCOMPARE(errorRows(), QStringList());
        QCOMPARE(m_tree->read(QStringLiteral("home/backup/a.txt")), QByteArray("new"));
        QCOMPARE(m_tree->read(QStringLiteral("home/docs/b.txt")), QByteArray("backed up"));
        // The replaced copy is kept beside the target, in the home folder.
        QStringList kept;
        QDirIterator it(m_tree->path(QStringLiteral("home/backup/") + VersionsFolderName), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile version(it.next());
            QVERIFY(version.open(QIODevice::ReadOnly));
            kept << it.fileName() + QLatin1Char('=') + QString::fromUtf8(version.readAll());
        }
        QCOMPARE(kept, QStringList{"a.txt=old"});

        QCOMPARE(m_session->profileList().count(), 1);
        m_tree->write(QStringLiteral("home/docs/c.txt"), "copied all", New);
        CopyAllSourcesToTargets(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("home/backup/c.txt")), QByteArray("copied all"));

        // The person's own scan offers to make a missing one there, and says where.
        m_session->profileList().setSubItem(1, 1, QStringLiteral("~/new backup"));
        m_host->prompter.answers.push_back(Prompter::Answer::Yes);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_host->prompter.questionTexts(),
                 QStringList{QStringLiteral("The Folder   %1   does not Exist , Create it ?")
                                 .arg(m_tree->path(QStringLiteral("home/new backup")))});
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("home/new backup"))).isDir());

        // Nothing was made in the folder the run started in.
        QCOMPARE(QDir(m_tree->path(QStringLiteral("start")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // With sync memory, a deletion that travels is told as one, not as a
    // file copied.
    void runEndNotificationTellsDeletionsApart()
    {
        m_tree->write(QStringLiteral("src/gone.txt"), "gone", Old);
        m_tree->write(QStringLiteral("src/kept.txt"), "kept", Old);
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("src"), QStringLiteral("dst"));
        const QString profile = m_tree->path(QStringLiteral("run.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));
        SyncMemory memory;
        QVERIFY(!memory.setOptions(profile, {true, 0}));
        const auto forgetRecord = qScopeGuard([] { QFile::remove(SyncMemory::defaultFile()); });
        // A person's run first: it writes the record.
        addEntry(m_session->profileList(), QStringLiteral("src"), QStringLiteral("dst"));
        m_session->setCurrentProfilePath(profile);
        ScanAndSynchronize(*m_session);
        QCOMPARE(m_session->counters().filesCopied, 2);

        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/gone.txt"))));
        m_tree->write(QStringLiteral("src/new.txt"), "new", New);
        // Then the run from the desktop shortcut, which reads the profile.
        m_session->profileList().clear();
        m_session->counters() = {};
        m_session->setCommandLine(profile);
        StartUp(*m_session);
        QCOMPARE(errorRows(), QStringList());
        QVERIFY(!m_tree->exists(QStringLiteral("dst/gone.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("dst/new.txt")), QByteArray("new"));
        QCOMPARE(m_session->counters().filesCopied, 1);
        QCOMPARE(m_session->counters().filesDeleted, 1);
        QCOMPARE(m_host->notifications.size(), 1);
        QCOMPARE(m_host->notifications.first().split(QLatin1Char('\n')).value(1),
                 QStringLiteral("1 files copied, 1 files deleted, 0 errors"));
    }

    void stopDuringTheScanEndsTheWholeCommand_data()
    {
        QTest::addColumn<bool>("selectedOnly");
        QTest::newRow("Scan and Synchronize") << false;
        QTest::newRow("of the selected entries") << true;
    }

    void stopDuringTheScanEndsTheWholeCommand()
    {
        QFETCH(bool, selectedOnly);
        for (int i = 0; i < 50; ++i)
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), "new", New);
        m_tree->write(QStringLiteral("dst/old.txt"), "old", Old);
        addEntry(m_session->profileList(), QStringLiteral("src"), QStringLiteral("dst"));
        m_session->profileList().setSelected(1, true);
        // Esc, Stop or the window closing: the request comes while the scan yields.
        m_host->onYield = [this](int) { m_session->setCancelRequested(true); };
        if (selectedOnly)
            ScanAndSynchronizeSelectedEntries(*m_session);
        else
            ScanAndSynchronize(*m_session);
        QCOMPARE(QDir(m_tree->path(QStringLiteral("dst"))).entryList(QDir::Files), QStringList{"old.txt"});
        QCOMPARE(m_session->counters().filesCopied, 0);
        QCOMPARE(m_host->errorListShown, 0);
    }
};

QTEST_GUILESS_MAIN(UnattendedTest)
#include "tst_unattended.moc"
