// One long job at a time: while a scan, a synchronisation or a Copy All lets
// window events in, a second job, or a command that would change the lists or
// the entries under it, is refused with a beep and changes nothing.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/ScanAndSync.h"
#include "listcmds/CheckAndDelete.h"
#include "listcmds/OpenAndSort.h"
#include "profile/EntryCommands.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QTest>

#include <functional>

using Command = std::function<void(Session&)>;
// QTest carries the values of a data table through Qt's meta-type system, so the std::function
// type has to be declared to it here before it can serve as a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(Command)

class JobsTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // QTEST_GUILESS_MAIN calls a public static initMain before it creates the application object,
    // so the isolation is in place before Qt sets anything up.
    static void initMain() { TestEnvironment::isolate(); }

private:
    QStringList sourceNames() const
    {
        QStringList names;
        for (int i = 1; i <= m_session->listView1().count(); ++i)
            names << m_session->listView1().text(i);
        return names;
    }

private Q_SLOTS:
    void init()
    {
        startSession();
        for (const char* name : {"c.txt", "a.txt", "b.txt"})
            m_tree->write(QStringLiteral("src/") + QLatin1String(name), "data", 1000);
        m_tree->makeFolder(QStringLiteral("dst"));
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_session->profileList());
        // Rows count from 1, so this selects the only entry and gives the commands that work on
        // selected entries something to act on.
        m_session->profileList().setSelectedItem(1);
    }

    void cleanup() { stopSession(); }

    void commandsDuringASynchronisationAreRefused_data()
    {
        QTest::addColumn<Command>("command");
        QTest::newRow("scan") << Command(ScanUpdatedFiles);
        QTest::newRow("scan and synchronise") << Command(ScanAndSynchronize);
        QTest::newRow("synchronise") << Command(SynchronizeUpdatedFiles);
        QTest::newRow("copy all") << Command(CopyAllSourcesToTargets);
        QTest::newRow("copy all of the entry") << Command(CopyAllTargetToSourceOfSelectedEntries);
        QTest::newRow("new profile") << Command(NewProfile);
        QTest::newRow("open profile") << Command(OpenProfile);
        QTest::newRow("delete entry") << Command(DeleteEntry);
        QTest::newRow("delete checked files") << Command(DeleteChecked);
        QTest::newRow("delete unchecked files") << Command(DeleteUnchecked);
        QTest::newRow("sort by a column")
            << Command([](Session& s) { ResultListColumnClick(s, s.listView1(), 1); });
    }

    // A first scan fills the list outside any interference. The synchronisation then calls onYield
    // whenever it lets events in, and the hook runs the tested command from there, in the middle
    // of the job. Everything compared afterwards is state that the command would have changed had
    // it been let through.
    void commandsDuringASynchronisationAreRefused()
    {
        QFETCH(Command, command);
        ScanUpdatedFiles(*m_session);
        const QStringList scanned = sourceNames();
        QCOMPARE(scanned.size(), 3);
        m_session->setActiveResultList(&m_session->listView1());
        m_session->setProfileChanged(true);

        int beepsBefore = -1;
        int beepsAfter = -1;
        bool nested = false;
        m_host->onYield = [&](int) {
            // The flag is set before the command runs, so a yield from within the command cannot
            // start it a second time. Yields that come while no job is running are passed over.
            if (nested || !m_session->jobRunning())
                return;
            nested = true;
            beepsBefore = m_host->prompter.beeps;
            command(*m_session);
            beepsAfter = m_host->prompter.beeps;
        };
        SynchronizeUpdatedFiles(*m_session);

        QVERIFY(nested);
        // The counts are taken directly around the command, so a beep from elsewhere in the
        // synchronisation would not disturb the comparison.
        QCOMPARE(beepsAfter, beepsBefore + 1);
        QVERIFY(m_host->prompter.questions.empty());
        QVERIFY(m_host->prompter.fileRequests.empty());
        QCOMPARE(m_session->profileList().count(), 1);
        QCOMPARE(sourceNames(), scanned);
        // This catches a column click that got through even if the scan happened to list the names
        // in sorted order already.
        QVERIFY(!m_session->listView1().isSorted());
        // The outer job has to finish its own work: all three files are copied despite the refused
        // command.
        QCOMPARE(m_session->counters().filesCopied, 3);
        QVERIFY(m_tree->exists(QStringLiteral("src/a.txt")));
        QVERIFY(!m_session->jobRunning());
    }

    // The column click is the same command that is refused during a job. Here it sorts without a
    // beep, which shows that the running state is given up when the synchronisation returns.
    void theNextCommandAfterAJobRuns()
    {
        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(!m_session->jobRunning());
        const int beeps = m_host->prompter.beeps;
        ResultListColumnClick(*m_session, m_session->listView1(), 1);
        QCOMPARE(m_host->prompter.beeps, beeps);
        QCOMPARE(sourceNames(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    }
};

QTEST_GUILESS_MAIN(JobsTest)
#include "tst_jobs.moc"
