// Copy All: whole folders copied one way for all or the selected entries, the
// panels and beeps, cancelling between entries, links, and the notice that
// names the files that could not be copied.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "platform/FileSystem.h"
#include "session/Session.h"
#include "sync/CopyAll.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Times are whole seconds since the epoch, as the check New * 1000000000 against modifiedNs shows.
// Old marks files already at a destination and New marks those to be copied, so a replaced file
// can be told by its time as well as its content. The nanosecond product, 1.1e18, still fits in a
// qint64.
constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

} // namespace

// Qt Test runs init, one test slot and cleanup for each test or data row, so a test starts from a
// new session. A test builds folders through m_tree, adds profile rows with addEntry, runs a Copy
// All command on m_session, then reads the results back from the tree and from what m_host
// recorded: panel texts, progress, beeps and notices. Those recordings build up within one test,
// so a second command adds to the counts of the first.
class CopyAllTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls a static initMain before it constructs the application object, so the
    // isolation is in place before anything can read the environment through that object.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // An entry row as the profile file gives it: include "doc" only, no
    // sub-folders, and no copying in either direction.
    void addEntry(const QString& source, const QString& target)
    {
        // A row's own text is the source folder and sub-item 1 is the target. add returns the row
        // number that the setSubItem calls need; rows count from 1, as the tests that use row 1
        // directly rely on.
        TextListModel& list = m_session->profileList();
        const int r = list.add(m_tree->path(source));
        list.setSubItem(r, 1, m_tree->path(target));
        // These settings would keep out notes.txt, mid.xls and everything under sub if they were
        // applied. checkCopied expects those files at the destination, so the tests pin down that
        // Copy All ignores an entry's filters and direction switches.
        list.setSubItem(r, 2, QStringLiteral("doc"));
        list.setSubItem(r, 3, QStringLiteral("txt"));
        for (int k = 4; k <= 6; ++k)
            list.setSubItem(r, k, QStringLiteral("0"));
    }

    // One side of an entry: files at three depths, of several extensions.
    void fillSide(const QString& root)
    {
        m_tree->write(root + QStringLiteral("/top.doc"), "top", New);
        m_tree->write(root + QStringLiteral("/notes.txt"), "excluded", New);
        m_tree->write(root + QStringLiteral("/sub/mid.xls"), "mid", New);
        m_tree->write(root + QStringLiteral("/sub/deeper/low.doc"), "low", New);
        // This must follow the write, which sets the time to whole seconds. The odd nanosecond
        // part shows up a copy that keeps only seconds or microseconds.
        m_tree->setModified(root + QStringLiteral("/sub/deeper/low.doc"), New, 987654321);
    }

    // Expects the content that fillSide wrote. A failing QCOMPARE returns from this helper only,
    // so the calling test carries on with its remaining checks although it is already marked as
    // failed.
    void checkCopied(const QString& root)
    {
        QCOMPARE(m_tree->read(root + QStringLiteral("/top.doc")), QByteArray("top"));
        QCOMPARE(m_tree->read(root + QStringLiteral("/notes.txt")), QByteArray("excluded"));
        QCOMPARE(m_tree->read(root + QStringLiteral("/sub/mid.xls")), QByteArray("mid"));
        QCOMPARE(m_tree->read(root + QStringLiteral("/sub/deeper/low.doc")), QByteArray("low"));
        QCOMPARE(m_tree->modifiedNs(root + QStringLiteral("/top.doc")), New * 1000000000);
        QCOMPARE(m_tree->modifiedNs(root + QStringLiteral("/sub/deeper/low.doc")),
                 New * 1000000000 + 987654321);
    }

private Q_SLOTS:
    void init()
    {
        startSession();
        // A known range and start value give the progress checks fixed numbers: a full bar reads
        // 400.
        m_session->setProgressRange(0, 400);
        m_session->setProgressValue(0);
        // Recognisable texts let a test tell a panel that was cleared from one that was not
        // touched, such as panel 5.
        for (int panel = 1; panel <= 5; ++panel)
            m_session->setPanel(panel, QStringLiteral("before %1").arg(panel));
        // The setup above is itself recorded, so the histories are emptied last. What a test then
        // finds in them comes from its own command.
        for (auto& history : m_host->panelHistory)
            history.clear();
        m_host->progressHistory.clear();
    }

    void cleanup() { stopSession(); }

    void allEntriesCopyWholeFolders_data()
    {
        QTest::addColumn<bool>("toTarget");
        QTest::newRow("ST") << true;
        QTest::newRow("TS") << false;
    }

    void allEntriesCopyWholeFolders()
    {
        QFETCH(bool, toTarget);
        // The entry always reads src to dst; only the direction of the command changes. Swapping
        // from and into lets the same checks serve both rows.
        const QString from = toTarget ? QStringLiteral("src") : QStringLiteral("dst");
        const QString into = toTarget ? QStringLiteral("dst") : QStringLiteral("src");
        fillSide(from);
        // What is already there: a file to replace, one only at the destination.
        m_tree->write(into + QStringLiteral("/top.doc"), "older", Old);
        // Copying adds and replaces but does not delete, so this file must survive although the
        // other side lacks it.
        m_tree->write(into + QStringLiteral("/sub/only-here.bin"), "mine", Old);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        fillSide(QStringLiteral("src2"));
        // None of the folders in dst2/new/place exists yet for ST, so the copy has to create the
        // whole chain.
        addEntry(QStringLiteral("src2"), QStringLiteral("dst2/new/place"));
        // For TS the second entry's content must be on its target side. src2 is removed so that
        // the files found there later can only come from the copy.
        if (!toTarget) {
            QVERIFY(QDir(m_tree->path(QStringLiteral("src2"))).removeRecursively());
            fillSide(QStringLiteral("dst2/new/place"));
        }
        // A leftover error from an earlier run. The count of 1 checked at the end shows that Copy
        // All neither clears this list nor adds to it.
        m_session->errorsList().add(QStringLiteral("from the last synchronisation.txt"));

        toTarget ? CopyAllSourcesToTargets(*m_session) : CopyAllTargetsToSources(*m_session);

        checkCopied(into);
        checkCopied(toTarget ? QStringLiteral("dst2/new/place") : QStringLiteral("src2"));
        QCOMPARE(m_tree->read(into + QStringLiteral("/sub/only-here.bin")), QByteArray("mine"));
        // Panel n is recorded at index n - 1. Panel 1 is cleared, shows Copying once for each of
        // the two entries and ends on Ready; panels 2 to 4 are only cleared.
        QCOMPARE(m_host->panelHistory[0], (QStringList{"", "Copying", "Copying", "Ready"}));
        for (int panel = 2; panel <= 4; ++panel)
            QCOMPARE(m_host->panelHistory[static_cast<size_t>(panel - 1)], QStringList{""});
        QCOMPARE(m_session->panel(5), QStringLiteral("before 5"));
        QCOMPARE(m_host->prompter.beeps, 2);
        QCOMPARE(m_host->prompter.notices.size(), size_t(0));
        QVERIFY(!m_session->selectedEntriesOnly());
        // The first recorded value is a quarter of the 0 to 400 range, and the bar ends full.
        QCOMPARE(m_host->progressHistory.front().value, 100.0);
        QCOMPARE(m_session->progress().value, 400.0);
        QCOMPARE(m_session->errorsList().count(), 1);
    }

    void selectedEntriesOnly_data()
    {
        QTest::addColumn<QList<int>>("selected");
        // With nothing selected nothing is copied; an empty selection does not mean the whole
        // profile.
        QTest::newRow("none selected") << QList<int>{};
        QTest::newRow("two of three") << QList<int>{1, 3};
    }

    void selectedEntriesOnly()
    {
        QFETCH(QList<int>, selected);
        for (int i = 1; i <= 3; ++i) {
            m_tree->write(QStringLiteral("src%1/f.doc").arg(i), "f", New);
            addEntry(QStringLiteral("src%1").arg(i), QStringLiteral("dst%1").arg(i));
        }
        for (int r : selected)
            m_session->profileList().setSelected(r, true);
        CopyAllSourceToTargetOfSelectedEntries(*m_session);
        // For the selection {1, 3} this expects f.doc in dst1 and dst3 but not in dst2.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(m_tree->exists(QStringLiteral("dst%1/f.doc").arg(i)), selected.contains(i));
        // The flag stays set after the command, whereas the all-entries commands leave it false.
        QVERIFY(m_session->selectedEntriesOnly());
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready"));
        QCOMPARE(m_host->prompter.beeps, 2);
        // The progress bar is left alone by the one-entry commands.
        QVERIFY(m_host->progressHistory.empty());

        CopyAllTargetToSourceOfSelectedEntries(*m_session);
        // The beeps are not reset between the two commands: 2 from the first and 2 from this one.
        QCOMPARE(m_host->prompter.beeps, 4);
    }

    void emptyProfileStillEndsReadyWithTwoBeeps()
    {
        CopyAllTargetsToSources(*m_session);
        // Without entries Copying does not appear, but the clearing, the closing Ready and both
        // beeps still happen.
        QCOMPARE(m_host->panelHistory[0], (QStringList{"", "Ready"}));
        QCOMPARE(m_host->prompter.beeps, 2);
    }

    void unknownCodeCopiesNothing()
    {
        fillSide(QStringLiteral("src"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // A direction code other than ST or TS still ends on Ready, but with one beep where the
        // named commands give two.
        CopyAllFolders(*m_session, QStringLiteral("XX"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst")));
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready"));
        QCOMPARE(m_host->prompter.beeps, 1);
    }

    void cancelIsSeenBetweenEntries()
    {
        for (int i = 1; i <= 2; ++i) {
            m_tree->write(QStringLiteral("src%1/a.doc").arg(i), "a", New);
            m_tree->write(QStringLiteral("src%1/b.doc").arg(i), "b", New);
            addEntry(QStringLiteral("src%1").arg(i), QStringLiteral("dst%1").arg(i));
        }
        // An earlier cancel is cleared at the start; one during the first
        // entry lets that entry finish and stops before the next.
        m_session->setCancelRequested(true);
        // Asks for a cancel whenever the copy yields, so the request arrives while the first entry
        // is being worked on. If the request set just before were not cleared at the start, dst1
        // would stay empty too.
        m_host->onYield = [this](int) { m_session->setCancelRequested(true); };
        CopyAllFolders(*m_session, QStringLiteral("ST"));
        QVERIFY(m_tree->exists(QStringLiteral("dst1/a.doc")));
        QVERIFY(m_tree->exists(QStringLiteral("dst1/b.doc")));
        QVERIFY(!m_tree->exists(QStringLiteral("dst2")));
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready"));
        // The request is cleared at the start of a run, not at its end, so a caller can still see
        // that the copy was cancelled.
        QVERIFY(m_session->cancelRequested());
    }

    void failedFilesAreNamedInANotice()
    {
        m_tree->write(QStringLiteral("src/a.doc"), "a", New);
        m_tree->write(QStringLiteral("src/locked.doc"), "new", New);
        // a.doc and z.doc sort on either side of locked.doc, so finding both copied shows that one
        // failure does not end the entry.
        m_tree->write(QStringLiteral("src/z.doc"), "z", New);
        m_tree->write(QStringLiteral("dst/locked.doc"), "kept", Old);
        // Read-only mode makes opening the existing destination file for writing fail with EACCES.
        // Root is not held back by these mode bits, so the test needs an ordinary user.
        QVERIFY(::chmod(QFile::encodeName(m_tree->path(QStringLiteral("dst/locked.doc"))).constData(),
                        0444) == 0);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        m_session->errorsList().add(QStringLiteral("from the last synchronisation.txt"));
        CopyAllSourcesToTargets(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("dst/locked.doc")), QByteArray("kept"));
        QVERIFY(m_tree->exists(QStringLiteral("dst/a.doc")));
        QVERIFY(m_tree->exists(QStringLiteral("dst/z.doc")));
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        const Prompter::Notice& notice = m_host->prompter.notices.front();
        QVERIFY2(notice.text.startsWith(QLatin1String("1 file could not be copied:")),
                 qPrintable(notice.text));
        // The notice names the source path, not the destination that refused the write, followed
        // by the system's own error text.
        QVERIFY(notice.text.contains(m_tree->path(QStringLiteral("src/locked.doc")) + QStringLiteral(": ") +
                                     SystemErrorText(EACCES)));
        QCOMPARE(notice.icon, Prompter::Icon::Warning);
        // The synchronisation's error list is left as it was.
        QCOMPARE(m_session->errorsList().count(), 1);
        QCOMPARE(m_session->errorsList().text(1), QStringLiteral("from the last synchronisation.txt"));
    }

    void manyFailuresAreCountedAndTheFirstFewNamed()
    {
        for (int i = 0; i < 8; ++i)
            m_tree->write(QStringLiteral("src/sub/f%1.doc").arg(i), "f", New);
        // A file where the sub-folder should go: none of its files can be copied.
        m_tree->write(QStringLiteral("dst/sub"), "a file", Old);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        CopyAllSourcesToTargets(*m_session);
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        const QString text = m_host->prompter.notices.front().text;
        QVERIFY2(text.startsWith(QLatin1String("8 files could not be copied:")), qPrintable(text));
        // Of the 8 failures 5 are named, each with its reason, and the remaining 3 are only
        // counted in the last line.
        QCOMPARE(text.count(SystemErrorText(ENOTDIR)), 5);
        QVERIFY(text.endsWith(QLatin1String("... and 3 more")));
    }

    // A link to a file is copied as the file it points to, relative or absolute,
    // so the backup holds the content; links to folders and dangling links are
    // told in the closing notice, and nothing is made for them.
    void linksAreCopiedAsTheirContent()
    {
        m_tree->write(QStringLiteral("src/real.doc"), "real", New);
        m_tree->write(QStringLiteral("outside/far.doc"), "far", New);
        m_tree->write(QStringLiteral("outside/folder/inner.doc"), "inner", New);
        const QByteArray src = QFile::encodeName(m_tree->path(QStringLiteral("src")));
        const QByteArray far = QFile::encodeName(m_tree->path(QStringLiteral("outside/far.doc")));
        const QByteArray folder = QFile::encodeName(m_tree->path(QStringLiteral("outside/folder")));
        // A relative link is resolved from the folder that holds it, here src, and not from the
        // working directory.
        QVERIFY(::symlink("real.doc", (src + "/near.doc").constData()) == 0);
        QVERIFY(::symlink(far.constData(), (src + "/far.doc").constData()) == 0);
        QVERIFY(::symlink(folder.constData(), (src + "/folder").constData()) == 0);
        QVERIFY(::symlink("missing.doc", (src + "/gone.doc").constData()) == 0);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        CopyAllSourcesToTargets(*m_session);
        // Reading the content is not enough: a link copied as a link would give the same bytes
        // when read through.
        for (const char* name : {"dst/near.doc", "dst/far.doc"})
            QVERIFY2(!QFileInfo(m_tree->path(QLatin1String(name))).isSymLink(), name);
        QCOMPARE(m_tree->read(QStringLiteral("dst/near.doc")), QByteArray("real"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/far.doc")), QByteArray("far"));
        // A link to a folder is never followed, and nothing dangles in the backup.
        QVERIFY(!QFileInfo::exists(m_tree->path(QStringLiteral("dst/folder"))));
        // exists follows links and would report false for a dangling one, so the link itself has
        // to be looked for.
        QVERIFY(!QFileInfo(m_tree->path(QStringLiteral("dst/gone.doc"))).isSymLink());
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        const QString text = m_host->prompter.notices.front().text;
        QVERIFY2(text.startsWith(QLatin1String("2 files could not be copied:")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("The symbolic link points to a folder")));
        QVERIFY(text.contains(QLatin1String("The symbolic link points to nothing")));
    }

    void destinationInsideTheSourceIsNotCopiedIntoItself()
    {
        m_tree->write(QStringLiteral("src/a.doc"), "a", New);
        addEntry(QStringLiteral("src"), QStringLiteral("src/backup"));
        CopyAllSourcesToTargets(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("src/backup/a.doc")), QByteArray("a"));
        // The walk through src can meet the backup folder it is filling. It must skip that folder,
        // or the copy would nest inside itself.
        QVERIFY(!m_tree->exists(QStringLiteral("src/backup/backup")));
    }

    // A folder with a NUL (a record written by another program) names no real
    // folder: the part before the NUL is never copied from or into, the
    // person is told, and the other entries are copied.
    void entryWithANulIsNotCopied_data()
    {
        QTest::addColumn<bool>("toTarget");
        QTest::addColumn<bool>("nulInSource");
        QTest::addColumn<QString>("afterNul");
        // Direction, damaged side and what follows the NUL give 2 x 2 x 2 = 8 rows.
        for (const bool toTarget : {true, false}) {
            for (const bool nulInSource : {true, false}) {
                for (const char* afterNul : {"", "/elsewhere"}) {
                    const QByteArray name = QByteArray(toTarget ? "ST" : "TS") +
                                            (nulInSource ? ", NUL in the source" : ", NUL in the target") +
                                            (*afterNul ? ", a folder after it" : ", at the end");
                    QTest::newRow(name.constData())
                        << toTarget << nulInSource << QString::fromLatin1(afterNul);
                }
            }
        }
    }

    void entryWithANulIsNotCopied()
    {
        QFETCH(bool, toTarget);
        QFETCH(bool, nulInSource);
        QFETCH(QString, afterNul);
        fillSide(QStringLiteral("a"));
        fillSide(QStringLiteral("b"));
        // fillSide gives both folders the same files, so these two markers are what reveals a copy
        // between a and b.
        m_tree->write(QStringLiteral("a/only-a.doc"), "a", New);
        m_tree->write(QStringLiteral("b/only-b.doc"), "b", New);
        addEntry(QStringLiteral("a"), QStringLiteral("b"));
        // QString keeps its length separately, so the NUL and the text after it stay in the row. A
        // C-style file call would stop at the NUL and use the real folder a or b.
        const QString withNul = QChar(QChar::Null) + afterNul;
        TextListModel& list = m_session->profileList();
        if (nulInSource)
            list.setText(1, list.text(1) + withNul);
        else
            list.setSubItem(1, 1, list.subItem(1, 1) + withNul);
        // Only the side copied from is filled. This entry comes second, so checkCopied also proves
        // that the run goes on past the damaged one.
        fillSide(toTarget ? QStringLiteral("good") : QStringLiteral("good copy"));
        addEntry(QStringLiteral("good"), QStringLiteral("good copy"));

        toTarget ? CopyAllSourcesToTargets(*m_session) : CopyAllTargetsToSources(*m_session);

        QVERIFY(!m_tree->exists(QStringLiteral("a/only-b.doc")));
        QVERIFY(!m_tree->exists(QStringLiteral("b/only-a.doc")));
        // This folder would appear if the NUL were dropped and the two parts joined, as in
        // a/elsewhere.
        QVERIFY(!m_tree->exists(QStringLiteral("a/elsewhere")));
        QVERIFY(!m_tree->exists(QStringLiteral("b/elsewhere")));
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        const Prompter::Notice& notice = m_host->prompter.notices.front();
        QVERIFY2(notice.text.contains(QStringLiteral("is damaged")) &&
                     notice.text.contains(QStringLiteral("This entry is not copied.")),
                 qPrintable(notice.text));
        QCOMPARE(notice.icon, Prompter::Icon::Warning);
        checkCopied(toTarget ? QStringLiteral("good copy") : QStringLiteral("good"));
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready"));
    }

    void missingOrEmptyFolderCopiesNothingSilently()
    {
        addEntry(QStringLiteral("no such folder"), QStringLiteral("dst"));
        // A row with an empty source and no sub-items set. Like the missing folder above, it is
        // passed over without a notice, and the run still ends on Ready.
        m_session->profileList().add(QString());
        CopyAllSourcesToTargets(*m_session);
        QVERIFY(!m_tree->exists(QStringLiteral("dst")));
        QVERIFY(m_host->prompter.notices.empty());
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready"));
    }
};

// Builds a main around QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CopyAllTest)
#include "tst_copyall.moc"
