// The window's unattended run on a thread of its own: followed by the
// window's session, it leaves that session and the folders exactly as the
// window's own scan and synchronisation would; the window's notices and stops
// reach it; and a run nobody follows stops when it goes.
#include "OpenGate.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "app/ScanAndSync.h"
#include "app/Startup.h"
#include "app/UnattendedRun.h"
#include "memory/SyncMemory.h"
#include "platform/RootMarker.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "reconcile/Plan.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;
constexpr qint64 Newer = 1200000000;

// Everything the window shows of a session after a run: every cell, check
// mark and icon of the three lists, the totals and counters, the panels, the
// progress bar, and what its host was asked to show.
QStringList windowState(Session& session, const ScriptedHost& host)
{
    QStringList texts;
    for (ListViewModel* list : std::initializer_list<ListViewModel*>{
             &session.listView1(), &session.listView2(), &session.errorsList()}) {
        texts << list->name();
        for (int r = 1; r <= list->count(); ++r) {
            QStringList cells{list->text(r)};
            for (int k = 1; k <= 6; ++k)
                cells << list->subItem(r, k);
            cells << (list->checked(r) ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                  << list->data(list->index(r - 1, 0), ListViewModel::IconKeyRole).toString();
            texts << cells.join(QLatin1Char('|'));
        }
    }
    const Session::ScanTotals& t = session.totals();
    const Session::SyncCounters& c = session.counters();
    texts << QStringLiteral("totals %1 %2 %3 %4")
                 .arg(t.sourceFileCount)
                 .arg(t.sourceSizeKB)
                 .arg(t.targetFileCount)
                 .arg(t.targetSizeKB);
    texts << QStringLiteral("counters %1 %2 %3 %4")
                 .arg(c.filesCopied)
                 .arg(c.filesDeleted)
                 .arg(c.kbCopied)
                 .arg(c.syncErrorCount);
    for (const Session::ScanProblem& problem : session.scanProblems())
        texts << QStringLiteral("problem ") + problem.name + QLatin1Char('|') + problem.text;
    const ScanPlan* plan = session.plan();
    texts << QStringLiteral("plan %1: %2 entries, %3 files, run open %4")
                 .arg(plan ? plan->profile : QStringLiteral("none"))
                 .arg(plan ? plan->entries.size() : 0)
                 .arg(plan ? plan->files.size() : 0)
                 .arg(session.undoRunOpen());
    for (int panel = 1; panel <= Session::PanelCount; ++panel)
        texts << QStringLiteral("panel %1: %2").arg(panel).arg(session.panel(panel));
    const Host::Progress& p = session.progress();
    texts << QStringLiteral("progress %1 %2 %3").arg(p.minimum).arg(p.maximum).arg(p.value);
    texts << QStringLiteral("stopped %1").arg(session.cancelRequested());
    texts << host.notifications;
    for (const Prompter::Notice& notice : host.prompter.notices)
        texts << QStringLiteral("notice ") + notice.text;
    texts << QStringLiteral("questions %1, beeps %2, error window %3, busy at the end %4")
                 .arg(host.prompter.questions.size())
                 .arg(host.prompter.beeps)
                 .arg(host.errorListShown)
                 .arg(!host.busyHistory.empty() && host.busyHistory.back());
    return texts;
}

} // namespace

class UnattendedRunTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    QString profilePath() const { return m_tree->path(QStringLiteral("run.pfl")); }

    void addEntry(TextListModel& list, const QString& source, const QString& target)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(source);
        entry.target = m_tree->path(target);
        entry.appendRow(list);
    }

    // The folders of a run, made anew: names in several scripts, twins that
    // differ in letter case, links to a file and to a folder outside, a
    // read-only destination (an error row), a second entry whose source is
    // missing (passed over with an error row) and a third whose folders
    // overlap (a notice). With memory, a person's run has recorded the first
    // entry, and since then a file was deleted on one side and one changed on
    // both.
    void makeRunFolders(bool memory)
    {
        QFile::remove(SyncMemory::defaultFile());
        for (const char* folder : {"src", "dst", "outside", "nested"}) {
            QDir dir(m_tree->path(QString::fromLatin1(folder)));
            // Read-only files keep nothing from being removed; a read-only folder would.
            QVERIFY(!dir.exists() || dir.removeRecursively());
        }
        m_tree->write(QStringLiteral("src/new.txt"), "only on the source side", New);
        m_tree->write(QStringLiteral("src/Документы/写真/фото.txt"), "photo", New);
        m_tree->write(QStringLiteral("src/a.txt"), "small a, newer", New);
        m_tree->write(QStringLiteral("src/A.TXT"), "capital A", New);
        m_tree->write(QStringLiteral("dst/a.txt"), "small a, older", Old);
        m_tree->write(QStringLiteral("src/changed.doc"), "newer source", New);
        m_tree->write(QStringLiteral("dst/changed.doc"), "older target", Old);
        m_tree->write(QStringLiteral("dst/back.txt"), "only on the target side", New);
        m_tree->write(QStringLiteral("src/readonly.txt"), "newer, but not to replace", New);
        m_tree->write(QStringLiteral("dst/readonly.txt"), "read-only", Old);
        m_tree->write(QStringLiteral("outside/secret.txt"), "not in the pair", Old);
        m_tree->write(QStringLiteral("nested/inner/x.txt"), "x", Old);
        QVERIFY(QFile::link(m_tree->path(QStringLiteral("src/new.txt")),
                            m_tree->path(QStringLiteral("src/link to new.txt"))));
        QVERIFY(
            QFile::link(m_tree->path(QStringLiteral("outside")), m_tree->path(QStringLiteral("src/away"))));
        QVERIFY(QFile::setPermissions(m_tree->path(QStringLiteral("dst/readonly.txt")),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup));

        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(list, QStringLiteral("gone"), QStringLiteral("dst-gone"));
        addEntry(list, QStringLiteral("nested"), QStringLiteral("nested/inner"));
        QVERIFY(!WriteProfileFile(profilePath(), list));
        if (!memory)
            return;
        SyncMemory options;
        QVERIFY(!options.setOptions(profilePath(), {true, 0}));
        {
            ScriptedHost host;
            // Not to make the missing folder.
            host.prompter.answers.push_back(Prompter::Answer::No);
            Session person;
            person.setHost(&host);
            CreateListColumns(person);
            person.setCurrentProfilePath(profilePath());
            QVERIFY(ReadProfileFile(person).opened());
            ScanAndSynchronize(person);
            QCOMPARE(person.counters().filesCopied, 7);
        }
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/back.txt"))));
        m_tree->write(QStringLiteral("src/changed.doc"), "changed here", Newer);
        m_tree->write(QStringLiteral("dst/changed.doc"), "and changed there", Newer);
    }

    // The run the window begins for the profile, gone on to its own thread.
    std::unique_ptr<UnattendedRun> startedRun() const
    {
        std::unique_ptr<UnattendedRun> run = UnattendedRun::Begin(profilePath());
        if (run)
            run->start();
        return run;
    }

    // A profile whose first entry's folders overlap, which the run tells in a
    // notice, and whose second entry has src/a.txt to copy.
    void writeProfileWithANoticeFirst()
    {
        m_tree->write(QStringLiteral("one/inner/x.txt"), "x", Old);
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("one"), QStringLiteral("one/inner"));
        addEntry(list, QStringLiteral("src"), QStringLiteral("dst"));
        QVERIFY(!WriteProfileFile(profilePath(), list));
    }

    // The folders of the run as they are now (the profile is written anew each time).
    Snapshot runFolders() const
    {
        Snapshot folders = snapshot(QFile::encodeName(m_tree->path()));
        folders.remove("run.pfl");
        // Each run's mark at the top of a folder is a name of its own.
        for (const char* side : {"src", "dst"})
            folders.remove(QByteArray(side) + '/' + RootMarkerName);
        return folders;
    }

private Q_SLOTS:
    void init() { startSession(ResultColumns::NotMade, Yields::AsTheWindow); }
    void cleanup()
    {
        stopSession();
        QFile::remove(SyncMemory::defaultFile());
    }

    void followedRunEndsAsTheWindowsOwnRun_data()
    {
        QTest::addColumn<bool>("memory");
        QTest::newRow("newer wins") << false;
        QTest::newRow("sync memory: a deletion travels, a conflict stays") << true;
    }

    // The window's session after following the run, and the folders after it,
    // are those of the window running the scan and the synchronisation itself
    // on the same folders.
    void followedRunEndsAsTheWindowsOwnRun()
    {
        QFETCH(bool, memory);
        makeRunFolders(memory);
        std::unique_ptr<UnattendedRun> run = startedRun();
        QVERIFY(run);
        m_session->setCommandLine(profilePath());
        StartUp(*m_session, std::move(run));
        const QStringList followed = windowState(*m_session, *m_host);
        const Snapshot foldersAfterRun = runFolders();

        makeRunFolders(memory);
        ScriptedHost host;
        Session own;
        own.setHost(&host);
        own.setCommandLine(profilePath());
        StartUp(own);
        QCOMPARE(followed, windowState(own, host));
        QCOMPARE(foldersAfterRun, runFolders());

        // What the run did, in a few words: it copied, refused the read-only
        // file, passed the missing folder over and the link to a folder (and
        // listed both), told of the overlap, and notified the desktop once.
        QCOMPARE(m_tree->read(QStringLiteral("dst/Документы/写真/фото.txt")), QByteArray("photo"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/A.TXT")), QByteArray("capital A"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/readonly.txt")), QByteArray("read-only"));
        QCOMPARE(m_tree->exists(QStringLiteral("src/back.txt")), !memory);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/away")));
        QCOMPARE(m_session->errorsList().count(), 3);
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        QCOMPARE(m_host->notifications.size(), 1);
        QCOMPARE(m_host->errorListShown, 1);
        QCOMPARE(m_host->prompter.questions.size(), size_t(0));
    }

    void stopAtTheRunsNoticeEndsTheRun_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Esc while the notice is shown") << true;
        QTest::newRow("the notice answered") << false;
    }

    // The run waits on its notice until the window has shown it; a stop made
    // meanwhile reaches the run before it goes on: the scan ends there, and
    // nothing is copied or told.
    void stopAtTheRunsNoticeEndsTheRun()
    {
        QFETCH(bool, stop);
        writeProfileWithANoticeFirst();
        m_host->prompter.onNotice = [this, stop](const Prompter::Notice&) {
            if (stop)
                m_session->setCancelRequested(true);
        };
        std::unique_ptr<UnattendedRun> run = startedRun();
        QVERIFY(run);
        m_session->setCommandLine(profilePath());
        StartUp(*m_session, std::move(run));

        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        QVERIFY(m_host->prompter.notices.front().text.contains(QStringLiteral("one is inside the other")));
        QCOMPARE(m_tree->exists(QStringLiteral("dst/a.txt")), !stop);
        QCOMPARE(m_session->listView1().count(), stop ? 0 : 1);
        QCOMPARE(m_host->notifications.size(), stop ? 0 : 1);
        QCOMPARE(m_session->panel(1), stop ? QStringLiteral("Canceled") : QStringLiteral("Ready  "));
        QCOMPARE(m_session->cancelRequested(), stop);
    }

    // Esc during the copies stops them: the run ends early, the files it
    // copied are whole, and no temporary file is left.
    void stopDuringTheRunsCopiesEndsThem()
    {
        constexpr int Files = 2000;
        for (int i = 0; i < Files; ++i)
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), QByteArray::number(i), New);
        m_tree->makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, QStringLiteral("src"), QStringLiteral("dst"));
        QVERIFY(!WriteProfileFile(profilePath(), list));
        // The run's second copy waits to open its source until the window
        // has passed the stop on, so that the stop comes during the copies
        // however the two threads are scheduled.
        OpenGate gate;
        QString reason;
        if (!gate.watch(m_tree->path(QStringLiteral("src")), 1, &reason))
            QSKIP(qPrintable(reason));
        // At the window's first turn during the copies, the person presses
        // Esc; by its next turn the window has passed the stop on to the run.
        m_session->setYieldInterval(0);
        m_host->onYield = [this, &gate](int) {
            if (m_session->cancelRequested())
                gate.release();
            else if (m_session->panel(1) == QLatin1String("Copying"))
                m_session->setCancelRequested(true);
        };
        std::unique_ptr<UnattendedRun> run = startedRun();
        QVERIFY(run);
        QVERIFY(run->followInto(*m_session));
        m_host->onYield = nullptr;
        // A run that stopped before its second copy never came to the gate:
        // the reads below must not wait there.
        gate.release();

        const int copied = m_session->counters().filesCopied;
        QVERIFY2(copied < Files, qPrintable(QString::number(copied)));
        QCOMPARE(m_session->panel(1), QStringLiteral("Canceled "));
        QCOMPARE(m_session->listView1().count(), Files);
        const QStringList arrived = QDir(m_tree->path(QStringLiteral("dst"))).entryList(QDir::Files);
        QCOMPARE(arrived.size(), copied);
        for (const QString& name : arrived)
            QCOMPARE(m_tree->read(QStringLiteral("dst/") + name),
                     m_tree->read(QStringLiteral("src/") + name));
        QCOMPARE(temporaryFiles(QFile::encodeName(m_tree->path())), QList<QByteArray>());
    }

    // A stop from outside the session outlasts the jobs' own clearing of
    // CancelRequested at their start; the session's own flag stays its own.
    void stopFromOutsideOutlastsTheJobsOwnStart()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        addEntry(m_session->profileList(), QStringLiteral("src"), QStringLiteral("dst"));
        std::atomic<bool> stop{true};
        m_session->setStopSource(&stop);
        const auto noSource = qScopeGuard([this] { m_session->setStopSource(nullptr); });
        QVERIFY(!RunScanAndSync(*m_session));
        QCOMPARE(m_session->listView1().count(), 0);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(m_session->panel(1), QStringLiteral("Canceled"));

        stop = false;
        QVERIFY(!m_session->cancelRequested());
        QVERIFY(RunScanAndSync(*m_session));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("a"));
    }

    // A run the window never follows (it ended first) stops when it goes,
    // even while it waits on a notice nobody will show: nothing of the entry
    // after the notice is copied.
    void runNobodyFollowsStopsWhenItGoes()
    {
        writeProfileWithANoticeFirst();
        std::unique_ptr<UnattendedRun> run = startedRun();
        QVERIFY(run);
        run.reset();
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QVERIFY(m_host->prompter.notices.empty());
    }
};

QTEST_GUILESS_MAIN(UnattendedRunTest)
#include "tst_unattendedrun.moc"
