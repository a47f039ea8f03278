// The Synchronize command on result rows put straight into ListView1 and
// ListView2: what is copied, the folders made, the counters, the panel texts,
// the error list, cancelling and the direction switches.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "platform/FileSystem.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// Old and New are whole seconds, 100,000,000 apart, so which of two files is newer never depends
// on rounding. Multiply them by 1000000000 before comparing with a modifiedNs value.
constexpr qint64 Old = 1000000000; // seconds since 1970
constexpr qint64 New = 1100000000;

} // namespace

// Runs SynchronizeUpdatedFiles on hand-made result rows instead of a scan's. A test writes files
// into m_tree, describes them with row(), appends the rows to one of the two lists, runs the
// command, then checks the disk, the session's counters and error list, and what m_host recorded.
// The order matters: row() reads the disk when called, so files written or removed after it stand
// for changes made after a scan. The session is started anew for each test.
class SyncTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls this static function before it creates the application object, so the
    // isolation is in place before any session starts.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // A result row for tree file from/name to be copied into folder to, with
    // what a scan would have seen on both sides.
    ResultRow row(const QString& from, const QString& name, const QString& to, qint16 copyOrNot = 1)
    {
        // Names and folders are kept as encoded bytes, the form that stat takes.
        ResultRow r;
        r.name = QFile::encodeName(name);
        r.sourceFolder = QFile::encodeName(m_tree->path(from));
        r.targetFolder = QFile::encodeName(m_tree->path(to));
        struct stat st
        {
        };
        // When the source is missing, time and size keep the defaults of ResultRow. Write the
        // source file before calling row().
        if (::stat((r.sourceFolder + '/' + r.name).constData(), &st) == 0) {
            // The cast comes before the multiplication, so the product is computed in 64 bits: New
            // gives 1100000000000000000, well inside the range.
            r.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            r.sizeBytes = st.st_size;
            // Rounds to the nearest KB: 2048 bytes give 2560 / 1024 = 2, while 9 bytes give 521 /
            // 1024 = 0. Small test files therefore add nothing to the KB counter.
            r.sizeKB = (st.st_size + 512) / 1024;
        }
        // Without a file at the destination the row keeps its default status and
        // destinationExisted, which is how a new file is described. The recorded time and size
        // tell what the destination looked like at that moment.
        if (::stat((r.targetFolder + '/' + r.name).constData(), &st) == 0) {
            r.status = ResultStatus::OverWrite;
            r.destinationExisted = true;
            r.destinationModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            r.destinationSizeBytes = st.st_size;
        }
        r.copyOrNot = copyOrNot;
        return r;
    }

    // Sets the counts a scan would have left. Their sum is the second number in panel 4: 2 and 1
    // give "of 3", however many rows the lists really hold.
    void setListed(int source, int target)
    {
        m_session->totals().sourceFileCount = source;
        m_session->totals().targetFileCount = target;
    }

    QStringList panels() const
    {
        QStringList texts;
        // Panels are numbered from 1, but m_host->panelHistory is indexed from 0: panelHistory[3]
        // holds the texts of panel 4.
        for (int i = 1; i <= 5; ++i)
            texts << m_session->panel(i);
        return texts;
    }

    // Rows count from 1. The texts are the file name, the folder copied from, the folder copied to
    // and the reason, so a row of ListView2 shows the target side's folder first.
    QStringList errorRow(int r) const
    {
        const TextListModel& errors = m_session->errorsList();
        return {errors.text(r), errors.subItem(r, 1), errors.subItem(r, 2), errors.subItem(r, 3)};
    }

private Q_SLOTS:
    // Qt Test calls init() before each test function and again for each data row, so no rows,
    // counters or panel texts carry over.
    void init()
    {
        startSession(ResultColumns::NotMade);
        // The number grouping in the panel texts follows this locale; with the machine's own,
        // "1,234 KB Copied" could come out differently.
        m_session->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_session->setProgressRange(0, 1000);
    }

    // Runs after a failed check too, since a failing QCOMPARE or QVERIFY just returns from the
    // test function.
    void cleanup() { stopSession(); }

    void copiesCheckedRowsBothWays()
    {
        m_tree->write(QStringLiteral("src/sub/new.txt"), "brand new", New);
        m_tree->write(QStringLiteral("src/a.txt"), QByteArray(2048, 'a'), New);
        m_tree->write(QStringLiteral("dst/a.txt"), "old a", Old);
        m_tree->write(QStringLiteral("dst/b.txt"), QByteArray(1024, 'b'), New);
        m_tree->write(QStringLiteral("src/b.txt"), "old b", Old);
        // dst/sub does not exist yet, so this row also needs its folder made before the copy.
        m_session->listView1().append(
            row(QStringLiteral("src/sub"), QStringLiteral("new.txt"), QStringLiteral("dst/sub")));
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst")));
        m_session->listView2().append(
            row(QStringLiteral("dst"), QStringLiteral("b.txt"), QStringLiteral("src")));
        setListed(2, 1);

        SynchronizeUpdatedFiles(*m_session);

        QCOMPARE(m_tree->read(QStringLiteral("dst/sub/new.txt")), QByteArray("brand new"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray(2048, 'a'));
        QCOMPARE(m_tree->read(QStringLiteral("src/b.txt")), QByteArray(1024, 'b'));
        // The copy carries the source's modification time, not the time of the run; a later scan
        // relies on this to find both sides in step.
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("dst/sub/new.txt")), New * 1000000000);
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("src/b.txt")), New * 1000000000);
        const Session::SyncCounters& c = m_session->counters();
        QCOMPARE(c.filesCopied, 3);
        // One term per row: 9 bytes round to 0 KB, 2048 bytes to 2 and 1024 bytes to 1.
        QCOMPARE(c.kbCopied, 0 + 2 + 1);
        QCOMPARE(c.syncErrorCount, 0);
        QCOMPARE(m_session->errorsList().count(), 0);
        QCOMPARE(m_host->errorListShown, 0);
        QCOMPARE(panels(), (QStringList{"Ready  ", "", "Errors : 0", "3 of 3  Files copied", "3 KB Copied"}));
        QCOMPARE(m_host->panelHistory[0], (QStringList{"Copying", "Ready  "}));
        // Panel 2 gets a heading before each list's names and is emptied at the end, so this
        // history also proves that ListView1 is copied before ListView2.
        QCOMPARE(m_host->panelHistory[1], (QStringList{"From source to Target", "new.txt", "a.txt",
                                                       "From Target to Source", "b.txt", ""}));
        // Panel 4 is emptied before the first count, so a text from an earlier command does not
        // stay there during the run.
        QCOMPARE(m_host->panelHistory[3].first(), QString());
        QCOMPARE(m_host->panelHistory[3].mid(1),
                 (QStringList{"1 of 3", "2 of 3", "3 of 3", "3 of 3  Files copied"}));
        // One beep for the whole run, not one for each list.
        QCOMPARE(m_host->prompter.beeps, 1);
        QCOMPARE(m_host->busyHistory, (std::vector<bool>{true, false}));
        // Just 3 KB were copied against a range of 1000, so the bar is full because the run's end
        // sets it to the maximum, not because the sizes add up to it.
        QCOMPARE(m_session->progress().value, m_session->progress().maximum);
        // The rows stay, still checked.
        QCOMPARE(m_session->listView1().count(), 2);
        QVERIFY(m_session->listView1().checked(1));
    }

    // An unchecked row still gets its folder; a row whose entry does not let
    // files travel that way makes none on the side the entry protects.
    void passedOverRowsStillGetTheirFolder_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("copyOrNot");
        QTest::addColumn<bool>("folderMade");
        // These rows go into ListView1, where a copyOrNot of 1 lets the file travel. Here the
        // missing check mark alone stops the copy, and the folder is still made.
        QTest::newRow("unchecked") << false << 1 << true;
        QTest::newRow("CopyOrNot 0") << true << 0 << false;
        QTest::newRow("CopyOrNot 2") << true << 2 << false;
    }

    void passedOverRowsStillGetTheirFolder()
    {
        QFETCH(bool, checked);
        QFETCH(int, copyOrNot);
        QFETCH(bool, folderMade);
        m_tree->write(QStringLiteral("src/deep/er/a.txt"), "alpha", New);
        m_session->listView1().append(row(QStringLiteral("src/deep/er"), QStringLiteral("a.txt"),
                                          QStringLiteral("dst/deep/er"), static_cast<qint16>(copyOrNot)));
        m_session->listView1().setChecked(1, checked);
        setListed(1, 0);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(QFileInfo(m_tree->path(QStringLiteral("dst/deep/er"))).isDir(), folderMade);
        // Checks the parent level as well: a row that may not travel must not leave dst/deep
        // behind without dst/deep/er.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/deep")) || folderMade);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/deep/er/a.txt")));
        QCOMPARE(m_session->counters().filesCopied, 0);
        QCOMPARE(m_session->counters().syncErrorCount, 0);
        QCOMPARE(m_session->errorsList().count(), 0);
        QCOMPARE(m_session->panel(4), QStringLiteral("0 of 1  Files copied"));
        // The headings follow each other with no file name between them, so a row passed over is
        // not announced in panel 2.
        QCOMPARE(m_host->panelHistory[1],
                 (QStringList{"From source to Target", "From Target to Source", ""}));
    }

    void failedCopiesBecomeErrorRowsAndOpenTheErrorWindow()
    {
        m_tree->write(QStringLiteral("src/locked.txt"), "new", New);
        m_tree->write(QStringLiteral("dst/locked.txt"), "kept", Old);
        // Checked with QVERIFY because the EACCES row expected below depends on the destination
        // really being read-only.
        QVERIFY(::chmod(QFile::encodeName(m_tree->path(QStringLiteral("dst/locked.txt"))).constData(),
                        0444) == 0);
        m_tree->write(QStringLiteral("src/fine.txt"), "fine", New);
        m_tree->write(QStringLiteral("dst/gone.txt"), "gone", New);
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("locked.txt"), QStringLiteral("dst")));
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("fine.txt"), QStringLiteral("dst")));
        m_session->listView2().append(
            row(QStringLiteral("dst"), QStringLiteral("gone.txt"), QStringLiteral("src")));
        // Removed after row() has read it, so the row describes a file that existed and the copy
        // itself meets ENOENT.
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/gone.txt"))));
        setListed(2, 1);
        QSignalSpy failed(m_session.get(), &Session::copyFailed);
        QSignalSpy copied(m_session.get(), &Session::fileCopied);

        QStringList panelsWhileOpen;
        // Starts at -1 so that the 0 expected later can come only from the callback, not from a
        // window that never opened.
        int beepsWhileOpen = -1;
        // Takes its picture while the run is still inside the error window call. It holds
        // references to locals of this test, so it must not be called after the test returns.
        m_host->onErrorList = [&] {
            panelsWhileOpen = panels();
            beepsWhileOpen = m_host->prompter.beeps;
        };
        SynchronizeUpdatedFiles(*m_session);

        QCOMPARE(m_host->errorListShown, 1);
        // The window opens before the end texts and the beep.
        QCOMPARE(panelsWhileOpen,
                 (QStringList{"Ready  ", "gone.txt", "Errors : 2", "1 of 3", "0 KB Copied"}));
        // At this point panel 2 still names the last row and panel 4 lacks "Files copied", so the
        // closing steps come after the window is done.
        QCOMPARE(beepsWhileOpen, 0);
        QCOMPARE(m_host->prompter.beeps, 1);
        QCOMPARE(m_session->counters().syncErrorCount, 2);
        QCOMPARE(m_session->counters().filesCopied, 1);
        QCOMPARE(m_session->errorsList().count(), 2);
        QCOMPARE(errorRow(1), (QStringList{"locked.txt", m_tree->path(QStringLiteral("src")),
                                           m_tree->path(QStringLiteral("dst")), SystemErrorText(EACCES)}));
        QCOMPARE(errorRow(2), (QStringList{"gone.txt", m_tree->path(QStringLiteral("dst")),
                                           m_tree->path(QStringLiteral("src")), SystemErrorText(ENOENT)}));
        QCOMPARE(m_tree->read(QStringLiteral("dst/locked.txt")), QByteArray("kept"));
        QCOMPARE(m_session->panel(3), QStringLiteral("Errors : 2"));
        QCOMPARE(failed.count(), 2);
        QCOMPARE(copied.count(), 1);
        // The second argument of fileCopied is the full destination path in encoded bytes, hence
        // the comparison with encodeName.
        QCOMPARE(copied.first().at(1).toByteArray(),
                 QFile::encodeName(m_tree->path(QStringLiteral("dst/fine.txt"))));
    }

    void errorRowsAreClearedOnlyWhenASynchronisationStarts()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst")));
        // Stands for an error left by an earlier run. It must go even though this run has no error
        // of its own to put in its place.
        m_session->errorsList().add(QStringLiteral("earlier.txt"));
        QCOMPARE(m_session->errorsList().count(), 1);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->errorsList().count(), 0);
        QCOMPARE(m_host->errorListShown, 0);
    }

    void emptyListsEndWithFilesCopiedAlone()
    {
        // Texts as another command might leave them. With no rows the run does not touch panels 3
        // and 5, and panel 4 gets its closing words without any count.
        m_session->setPanel(3, QStringLiteral("Source Size: 0KB"));
        m_session->setPanel(5, QStringLiteral("Target Size: 0KB"));
        // A range of 0 to 1 with the value at 0 makes the final 1.0 visible as the run's own
        // doing, although nothing is copied.
        m_session->setProgressRange(0, 1);
        m_session->setProgressValue(0);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(panels(),
                 (QStringList{"Ready  ", "", "Source Size: 0KB", "  Files copied", "Target Size: 0KB"}));
        QCOMPARE(m_host->errorListShown, 0);
        QCOMPARE(m_host->prompter.beeps, 1);
        QCOMPARE(m_session->progress().value, 1.0);
    }

    void panelTextsAreGroupedAndCountListedRows()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->write(QStringLiteral("src/b.txt"), "b", New);
        ResultRow a = row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst"));
        // The file holds one byte; the size is set by hand to show that the KB counter adds up the
        // row's sizeKB, not what is on disk. 1000 + 234 gives the 1,234 checked below.
        a.sizeKB = 1000;
        ResultRow b = row(QStringLiteral("src"), QStringLiteral("b.txt"), QStringLiteral("dst"));
        b.sizeKB = 234;
        m_session->listView1().append(a);
        m_session->listView1().append(b);
        // Rows unchecked or deleted since the scan still count in the second number.
        setListed(12, 18);
        m_session->setProgressRange(0, 5000);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->panel(5), QStringLiteral("1,234 KB Copied"));
        QCOMPARE(m_session->panel(4), QStringLiteral("2 of 30  Files copied"));
        // Panel 5 is written after each copied row with the running sum.
        QCOMPARE(m_host->panelHistory[4], (QStringList{"1,000 KB Copied", "1,234 KB Copied"}));
        QCOMPARE(m_session->counters().kbCopied, 1234);
    }

    void kbCopiedPastTheRangeIsNotStored()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->write(QStringLiteral("src/b.txt"), "b", New);
        ResultRow a = row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst"));
        // Two such rows would add up to 4000000000, past 2147483647, the largest signed 32-bit
        // number. The counter keeps the last sum that fits, 2000000000, while both files are still
        // copied and counted.
        a.sizeKB = 2000000000;
        ResultRow b = row(QStringLiteral("src"), QStringLiteral("b.txt"), QStringLiteral("dst"));
        b.sizeKB = 2000000000;
        m_session->listView1().append(a);
        m_session->listView1().append(b);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().kbCopied, 2000000000);
        QCOMPARE(m_session->counters().filesCopied, 2);
    }

    void twoRunsInARowEndWithTheSameCounts()
    {
        m_tree->write(QStringLiteral("src/a.txt"), QByteArray(3000, 'a'), New);
        m_tree->write(QStringLiteral("src/b.txt"), "b", New);
        m_tree->write(QStringLiteral("dst/b.txt"), "old", Old);
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst")));
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("b.txt"), QStringLiteral("dst")));
        setListed(2, 0);
        SynchronizeUpdatedFiles(*m_session);
        // A copy, not a reference: counters() shows the live values, which the second run
        // replaces, and the comparison would then be with itself.
        const Session::SyncCounters first = m_session->counters();
        const QStringList firstPanels = panels();
        // The rows still describe the destination before the first run: no a.txt and an old b.txt.
        // The files which that run wrote must not be taken for someone's later change, or both
        // rows would end as errors.
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().filesCopied, first.filesCopied);
        QCOMPARE(m_session->counters().kbCopied, first.kbCopied);
        QCOMPARE(m_session->counters().syncErrorCount, 0);
        QCOMPARE(first.filesCopied, 2);
        QCOMPARE(panels(), firstPanels);
        QCOMPARE(m_host->errorListShown, 0);
    }

    void destinationChangedAfterTheScanIsListed()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "source", New);
        // The folder exists but holds no a.txt when row() looks, so the row records that there is
        // nothing to overwrite.
        m_tree->makeFolder(QStringLiteral("dst"));
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst")));
        // Someone saves a file of that name after the scan.
        m_tree->write(QStringLiteral("dst/a.txt"), "someone's work", New + 50);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("someone's work"));
        QCOMPARE(m_session->errorsList().count(), 1);
        QVERIFY(m_session->errorsList().subItem(1, 3).contains(QLatin1String("changed after the scan")));
    }

    void directionSwitches_data()
    {
        QTest::addColumn<bool>("sourceFiles");
        QTest::addColumn<bool>("targetFiles");
        QTest::newRow("both") << true << true;
        QTest::newRow("source files only") << true << false;
        QTest::newRow("target files only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void directionSwitches()
    {
        QFETCH(bool, sourceFiles);
        QFETCH(bool, targetFiles);
        // Starts from the current marks and changes two of them, so that setMarks leaves the
        // others as they were.
        Session::ViewMarks marks = m_session->marks();
        marks.copySourceFiles = sourceFiles;
        marks.copyTargetFiles = targetFiles;
        m_session->setMarks(marks);
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->write(QStringLiteral("dst/b.txt"), "b", New);
        // Both target folders are missing at the start, so whether they exist afterwards shows if
        // the list was visited at all.
        m_session->listView1().append(
            row(QStringLiteral("src"), QStringLiteral("a.txt"), QStringLiteral("dst/one")));
        m_session->listView2().append(
            row(QStringLiteral("dst"), QStringLiteral("b.txt"), QStringLiteral("src/two")));
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->exists(QStringLiteral("dst/one/a.txt")), sourceFiles);
        QCOMPARE(m_tree->exists(QStringLiteral("src/two/b.txt")), targetFiles);
        // A list switched off is not visited at all, not even for its folders.
        QCOMPARE(m_tree->exists(QStringLiteral("dst/one")), sourceFiles);
        QCOMPARE(m_tree->exists(QStringLiteral("src/two")), targetFiles);
        // The second heading is written even when target files are switched off; this check holds
        // for all four data rows.
        QVERIFY(m_host->panelHistory[1].contains(QStringLiteral("From Target to Source")));
    }

    void cancelIsSeenAtTheStartOfARow()
    {
        for (const char* name : {"1.txt", "2.txt", "3.txt"})
            m_tree->write(QStringLiteral("src/") + QLatin1String(name), name, New);
        m_tree->write(QStringLiteral("dst/back.txt"), "back", New);
        for (const char* name : {"1.txt", "2.txt", "3.txt"})
            m_session->listView1().append(
                row(QStringLiteral("src"), QLatin1String(name), QStringLiteral("dst")));
        m_session->listView2().append(
            row(QStringLiteral("dst"), QStringLiteral("back.txt"), QStringLiteral("src/sub")));
        // A cancel left over from before does not stop the run.
        m_session->setCancelRequested(true);
        // Asks for a cancel whenever the run yields to the host. The first yield comes after row 1
        // has passed its cancel check, so 1.txt is finished and the request is seen at row 2.
        m_host->onYield = [this](int) { m_session->setCancelRequested(true); };
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(m_tree->exists(QStringLiteral("dst/1.txt")));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/2.txt")));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/3.txt")));
        // The second list's folder pass still runs; its copy pass copies nothing.
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("src/sub"))).isDir());
        QVERIFY(!m_tree->exists(QStringLiteral("src/sub/back.txt")));
        QCOMPARE(m_session->counters().filesCopied, 1);
        QCOMPARE(m_session->panel(1), QStringLiteral("Canceled "));
        // A cancelled run still ends with its beep.
        QCOMPARE(m_host->prompter.beeps, 1);

        // The next run clears the request and copies everything.
        m_host->onYield = nullptr;
        SynchronizeUpdatedFiles(*m_session);
        // The counter starts again from zero: three files of ListView1 and back.txt make 4, with
        // 1.txt copied a second time.
        QCOMPARE(m_session->counters().filesCopied, 4);
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
    }

    void rowsDeletedDuringTheRunAreNotRead()
    {
        for (const char* name : {"1.txt", "2.txt", "3.txt"})
            m_tree->write(QStringLiteral("src/") + QLatin1String(name), name, New);
        for (const char* name : {"1.txt", "2.txt", "3.txt"})
            m_session->listView1().append(
                row(QStringLiteral("src"), QLatin1String(name), QStringLiteral("dst")));
        // Empties the list while the run is walking it, at the first yield. The run must look at
        // the row count again before reading row 2; a count taken at the start would lead it to
        // rows that are gone.
        m_host->onYield = [this](int) {
            if (m_session->listView1().count() > 0)
                m_session->listView1().clear();
        };
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().filesCopied, 1);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/2.txt")));
    }

    // The scan names the destination folder; the copy makes exactly that one,
    // beside a folder spelled otherwise.
    void rowGoesToExactlyItsTargetFolder()
    {
        m_tree->write(QStringLiteral("src/Docs/new/a.txt"), "alpha", New);
        m_tree->makeFolder(QStringLiteral("dst/docs"));
        m_session->listView1().append(
            row(QStringLiteral("src/Docs/new"), QStringLiteral("a.txt"), QStringLiteral("dst/Docs/new")));
        SynchronizeUpdatedFiles(*m_session);
        // Both spellings side by side need a file system that tells upper from lower case.
        QCOMPARE(QDir(m_tree->path(QStringLiteral("dst"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({"Docs", "docs"}));
        QCOMPARE(m_tree->read(QStringLiteral("dst/Docs/new/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_session->counters().filesCopied, 1);
    }

    // A folder the run makes takes its source folder's permission bits, and as
    // root its owner: a private folder stays private in the backup.
    void madeFoldersKeepTheirSourceFoldersLook()
    {
        m_tree->write(QStringLiteral("src/private/deep/a.txt"), "alpha", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        const QByteArray privateFolder = QFile::encodeName(m_tree->path(QStringLiteral("src/private")));
        QVERIFY(::chmod(privateFolder.constData(), 0700) == 0);
        // Only root can give a folder to another user, so without root the test expects the ids of
        // its own process. Owner and group get different numbers, so swapping them would show.
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(::chown(privateFolder.constData(), 1234, 4321) == 0);
        ResultRow r = row(QStringLiteral("src/private/deep"), QStringLiteral("a.txt"),
                          QStringLiteral("dst/private/deep"));
        // Lengths in encoded bytes, not characters, as the folders in the row are bytes too. They
        // mark where src and dst end, leaving /private/deep as the part common to both sides.
        r.sourceRootLength = QFile::encodeName(m_tree->path(QStringLiteral("src"))).size();
        r.targetRootLength = QFile::encodeName(m_tree->path(QStringLiteral("dst"))).size();
        m_session->listView1().append(r);
        m_session->listView1().setChecked(1, true);
        setListed(1, 0);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().filesCopied, 1);
        struct stat st
        {
        };
        // Looks at dst/private, a level above the file's own folder: the levels made on the way
        // must take over the look of their source folders too.
        QVERIFY(::stat(QFile::encodeName(m_tree->path(QStringLiteral("dst/private"))).constData(), &st) == 0);
        // The mask drops the file type bits and keeps the permission bits together with
        // set-user-ID, set-group-ID and sticky.
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QCOMPARE(st.st_uid, root ? uid_t(1234) : ::geteuid());
        QCOMPARE(st.st_gid, root ? gid_t(4321) : ::getegid());
    }

    void makeFolderPathMakesEveryLevel()
    {
        const QByteArray path = QFile::encodeName(m_tree->path(QStringLiteral("a/b/c")));
        // Not even the first level, a, exists here, so a call that made just the last folder would
        // fail.
        MakeFolderPath(path);
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("a/b/c"))).isDir());
        // Again, over folders that exist: nothing changes, nothing fails.
        MakeFolderPath(path);
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("a/b/c"))).isDir());
    }
};

// Makes a main() with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(SyncTest)
#include "tst_sync.moc"
