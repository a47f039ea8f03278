// Runs nobody watches: a profile started from the command line asks nothing,
// makes no missing folder and passes such an entry over with an error row; a
// folder it cannot read is listed, never passed over in silence; a one-way
// entry makes no folders on the side it protects; and a stop during the scan
// of Scan and Synchronize ends the whole command.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/ScanAndSync.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "scan/ScanDriver.h"
#include "sync/Synchronize.h"

#include <QDir>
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
