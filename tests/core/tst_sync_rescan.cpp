// A real scan, then a synchronisation or a Copy All, then a new scan of the
// same entries: nothing is listed any more, since every copy kept its time.
#include "PairTree.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QTest>

#include <unistd.h>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

} // namespace

class SyncRescanTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    void addEntry(const QString& source, const QString& target)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(source);
        entry.target = m_tree->path(target);
        entry.appendRow(m_session->profileList());
    }

    // Both sides with work in both directions: new files in new folders,
    // newer copies, names that differ only in case, a name that is not UTF-8
    // and times with fractions of a second; and a file of the same size and
    // time on both sides, which stays.
    void fillBothSides()
    {
        using On = PairFile::On;
        WritePair(*m_tree, {{On::Source, QStringLiteral("new/deep/a.txt"), "source only", New},
                            {On::Target, QStringLiteral("other/b.txt"), "target only", New},
                            {On::Source, QStringLiteral("Report.DOC"), "newer source", New},
                            {On::Target, QStringLiteral("report.doc"), "older target", Old},
                            {On::Source, QStringLiteral("Docs/c.txt"), "older source", Old},
                            {On::Target, QStringLiteral("DOCS/C.TXT"), "newer target", New},
                            {On::Source, QStringLiteral("same.txt"), "same", Old},
                            {On::Target, QStringLiteral("same.txt"), "SAME", Old}});
        m_tree->setModified(QStringLiteral("dst/DOCS/C.TXT"), New, 999999999);
        m_tree->writeNative("src/caf\xe9.txt", "latin-1 name", New);
    }

private Q_SLOTS:
    void init() { startSession(); }

    void cleanup()
    {
        // QDir cannot remove names that are not UTF-8.
        for (const char* side : {"src", "dst"})
            ::unlink(m_tree->nativePath(QByteArray(side) + "/caf\xe9.txt").constData());
        stopSession();
    }

    void rescanAfterASynchronisationListsNothing()
    {
        fillBothSides();
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 3);
        QCOMPARE(m_session->listView2().count(), 2);

        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().syncErrorCount, 0);
        QCOMPARE(m_session->counters().filesCopied, 5);
        // Case-only differences were resolved into the existing spellings.
        QCOMPARE(m_tree->read(QStringLiteral("dst/report.doc")), QByteArray("newer source"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/Report.DOC")));
        QCOMPARE(m_tree->read(QStringLiteral("src/Docs/c.txt")), QByteArray("newer target"));
        QVERIFY(!m_tree->exists(QStringLiteral("src/DOCS")));

        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 0);
        QCOMPARE(m_session->listView2().count(), 0);
        QCOMPARE(m_host->prompter.unexpected, 0);
    }

    void secondSynchronisationWithoutAScanCopiesTheSameFiles()
    {
        fillBothSides();
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
        const Session::SyncCounters first = m_session->counters();
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().filesCopied, first.filesCopied);
        QCOMPARE(m_session->counters().kbCopied, first.kbCopied);
        QCOMPARE(m_session->counters().syncErrorCount, 0);
        QCOMPARE(m_host->errorListShown, 0);
    }

    void destinationEditedAfterTheScanIsKeptAndListed()
    {
        fillBothSides();
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        m_tree->write(QStringLiteral("dst/report.doc"), "edited after the scan", New + 10);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("dst/report.doc")), QByteArray("edited after the scan"));
        QCOMPARE(m_session->counters().syncErrorCount, 1);
        QCOMPARE(m_session->errorsList().text(1), QStringLiteral("Report.DOC"));
        QCOMPARE(m_host->errorListShown, 1);
    }

    // A source put back to an older version between the scan and its copy
    // (content and time, as cp -p or tar restore it) does not replace the
    // newer file the scan saw at the destination.
    void sourcePutBackAfterTheScanIsNotCopied()
    {
        m_tree->write(QStringLiteral("src/work.txt"), "newer source", New);
        m_tree->write(QStringLiteral("dst/work.txt"), "target", Old + 10);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 1);
        m_tree->write(QStringLiteral("src/work.txt"), "restored old", Old);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("dst/work.txt")), QByteArray("target"));
        QCOMPARE(m_session->counters().filesCopied, 0);
        QCOMPARE(m_session->errorsList().count(), 1);
        QCOMPARE(m_session->errorsList().subItem(1, 3),
                 QStringLiteral("The source file changed after the scan: not copied"));
    }

    void rescanAfterCopyAllBothWaysListsNothing()
    {
        m_tree->write(QStringLiteral("src/a/b/one.txt"), "one", New);
        m_tree->setModified(QStringLiteral("src/a/b/one.txt"), New, 123456789);
        m_tree->write(QStringLiteral("dst/two.txt"), "two", Old);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        CopyAllSourcesToTargets(*m_session);
        CopyAllTargetsToSources(*m_session);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 0);
        QCOMPARE(m_session->listView2().count(), 0);
    }
};

QTEST_GUILESS_MAIN(SyncRescanTest)
#include "tst_sync_rescan.moc"
