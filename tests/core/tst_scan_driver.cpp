// The Scan command from start to end: status panels, progress, pointer,
// questions about missing folders, the entries it visits, the totals, the end
// texts, cancel, and the four scan commands; its two walks at once list what
// one walk after the other lists.
#include "FaultSupport.h"
#include "ProfileRows.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/ScanAndSync.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "scan/Compare.h"
#include "scan/Enumeration.h"
#include "scan/ExtensionFilter.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the rows through the list's own text call, whose index runs from 1 to count(), so an empty
// list gives an empty result without a special case.
QStringList names(const ResultListModel& list)
{
    QStringList result;
    for (int i = 1; i <= list.count(); ++i)
        result.append(list.text(i));
    return result;
}

// Every cell and mark of a list's rows, one text a row.
QStringList rowTexts(const ResultListModel& list)
{
    QStringList rows;
    // Rows are numbered from 1 here as well. Starting at 0 or stopping before count() would read a
    // wrong row or miss the last.
    for (int i = 1; i <= list.count(); ++i) {
        const ResultRow& r = list.row(i);
        // The name goes in as hex of its raw bytes, so two names that are not UTF-8 cannot look
        // equal after decoding. One arg() call with several strings takes nine at most, hence the
        // second group of nine in a text of its own. That call also fills its places in one pass,
        // so a "%1" inside a folder name stays as it is.
        rows.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                        .arg(QString::fromLatin1(r.name.toHex()), displayPath(r.sourceFolder),
                             displayPath(r.targetFolder), QString::fromLatin1(r.destinationName.toHex()),
                             ResultListModel::statusText(r.status), QString::number(r.modifiedNs),
                             QString::number(r.sizeBytes), QString::number(r.copyOrNot),
                             QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                                 .arg(list.checked(i))
                                 .arg(list.hasIcon(i))
                                 .arg(r.destinationExisted)
                                 .arg(r.destinationModifiedNs)
                                 .arg(r.destinationSizeBytes)
                                 .arg(r.sourceIsLink)
                                 .arg(r.sourceRootLength)
                                 .arg(r.targetRootLength)
                                 .arg(list.planFile(i))));
    }
    return rows;
}

// Keeps the value of each recorded progress step and drops its range, so a test can compare the
// whole course of the bar as one list of numbers.
QList<double> values(const std::vector<Host::Progress>& history)
{
    QList<double> result;
    for (const Host::Progress& p : history)
        result.append(p.value);
    return result;
}

} // namespace

// QObject has to stay the first base, because moc takes the first base class for the QObject one.
// The fixture brings the folder tree m_tree, the recording host m_host and the session m_session.
// A test builds folders in the tree, adds profile entries, runs a command, then reads the lists
// and what the host recorded.
class ScanDriverTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls this static function before it makes the application object, so the locale is
    // set before Qt reads it. Names in other scripts and the grouped size texts below depend on
    // that locale.
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    // Turns a name relative to the test's tree into the full path that profile entries, questions
    // and notices carry.
    QString path(const QString& relative) const { return m_tree->path(relative); }

    // The defaults give an entry that takes all files, excludes none and goes into sub-folders.
    // The row goes to the end of the profile list, so entries are scanned in the order of the
    // calls.
    void addEntry(const QString& source, const QString& target, const QString& include = QStringLiteral("*"),
                  const QString& exclude = QString(), qint16 subDirs = 1)
    {
        ProfileEntry entry;
        // A NUL or a trailing slash in the argument is kept as far as path() keeps it; the entry
        // gets no further clean-up here.
        entry.source = path(source);
        entry.target = path(target);
        entry.include = include;
        entry.exclude = exclude;
        entry.includeSubDirs = subDirs;
        entry.appendRow(m_session->profileList());
    }

    // A pair of folders: a.txt and sub/b.txt on the source only, c.txt newer on
    // the target, d.txt the same on both.
    void makePair(const QString& source, const QString& target)
    {
        // Only a.txt and b.txt count as source files to copy: 2048 + 1 bytes, shown as 2KB. On the
        // target c.txt counts with 3072 bytes, shown as 3KB. Many expected values below come from
        // these sizes, so a change here changes them too.
        m_tree->write(source + QStringLiteral("/a.txt"), QByteArray(2048, 'a'), 1000);
        m_tree->write(source + QStringLiteral("/sub/b.txt"), "b", 1000);
        m_tree->write(source + QStringLiteral("/c.txt"), "old", 1000);
        m_tree->write(target + QStringLiteral("/c.txt"), QByteArray(3072, 'c'), 2000);
        // Size and time agree on both sides, so d.txt must appear in neither list.
        m_tree->write(source + QStringLiteral("/d.txt"), "same", 1500);
        m_tree->write(target + QStringLiteral("/d.txt"), "same", 1500);
    }

    const QStringList& panels(int panel) const
    {
        // Panels are numbered from 1 and the history array from 0: panel 1 is element 0.
        return m_host->panelHistory[static_cast<size_t>(panel - 1)];
    }

    // Byte strings, since these bytes are not valid UTF-8. A hex escape runs on as long as hex
    // digits follow, and the "-" and the "." after them end it in time. The side's folder is part
    // of the name because the clean-up uses the same array to delete the files.
    static constexpr const char* NotUtf8Names[] = {"src/\xff\xfe-bytes.txt", "dst/caf\xe9.doc"};

    // Names in several scripts, names that differ only in case, a name that is
    // not UTF-8, links to a file, to a folder, out of the tree and to nothing,
    // and enough plain files that the two walks overlap in time.
    void makeMixedPair()
    {
        const QString s = QStringLiteral("src/");
        const QString t = QStringLiteral("dst/");
        // The names differ in the case of a letter outside ASCII, and the source is newer, so
        // pairing them needs Unicode case rules and not just A to Z.
        m_tree->write(s + QStringLiteral("Ärger.txt"), "new", 2000);
        m_tree->write(t + QStringLiteral("ärger.txt"), "old", 1000);
        m_tree->write(s + QStringLiteral("Σίσυφος.doc"), "greek", 1000);
        // Here the folder name and the file name both differ in case, and the target is the newer
        // side.
        m_tree->write(s + QStringLiteral("Привет/мир.txt"), "old", 1000);
        m_tree->write(t + QStringLiteral("привет/МИР.txt"), "newer", 3000);
        m_tree->write(s + QStringLiteral("日本語/ファイル.txt"), "same", 1500);
        m_tree->write(t + QStringLiteral("日本語/ファイル.txt"), "same", 1500);
        m_tree->write(t + QStringLiteral("مرحبا.txt"), "arabic", 1000);
        m_tree->write(t + QStringLiteral("שלום/קובץ.doc"), "hebrew", 1000);
        m_tree->write(s + QStringLiteral("नमस्ते/गहरा/फ़ाइल.txt"), "deep", 1000);
        // README and readme are two files in one folder, with a third spelling on the target. This
        // needs a file system that tells case apart; otherwise the second write would replace the
        // first.
        m_tree->write(s + QStringLiteral("README"), "upper", 1000);
        m_tree->write(s + QStringLiteral("readme"), "lower", 1000);
        m_tree->write(t + QStringLiteral("Readme"), "mixed", 500);
        m_tree->write(s + QStringLiteral("😀.txt"), "old", 1000);
        m_tree->write(t + QStringLiteral("😀.txt"), "new", 2000);
        // Written through the call that takes raw bytes, because a QString could not carry these
        // names unchanged.
        for (const char* name : NotUtf8Names)
            m_tree->writeNative(name, "latin-1", 1000);
        m_tree->write(QStringLiteral("outside.txt"), "outside", 1000);
        // 400 files on each side, spread over 20 folders: number 0 is bulk/f0/n0.doc and number 1
        // is bulk/f1/n1.txt. Every third is a doc, so the include and exclude lists of the data
        // rows split them.
        for (int i = 0; i < 400; ++i) {
            const QString name = QStringLiteral("bulk/f%1/n%2.%3")
                                     .arg(i % 20)
                                     .arg(i)
                                     .arg(QLatin1String(i % 3 ? "txt" : "doc"));
            // The two remainders make a mix of equal, newer and older pairs. Number 4 has 1004 on
            // both sides, number 5 has 1005 against 1000 and is newer on the source, number 7 has
            // 1000 against 1002 and is newer on the target.
            m_tree->write(s + name, "bulk", 1000 + i % 7);
            m_tree->write(t + name, "bulk", 1000 + i % 5);
        }
        // symlink() takes bytes, so the folder is encoded as Qt encodes file names.
        const QByteArray src = QFile::encodeName(path(QStringLiteral("src")));
        const QByteArray dst = QFile::encodeName(path(QStringLiteral("dst")));
        // A relative link is resolved from the folder that holds it, so this one leads to
        // src/Ärger.txt whatever the current folder is.
        QVERIFY(::symlink("Ärger.txt", (src + "/link-to-file.txt").constData()) == 0);
        QVERIFY(::symlink("Привет", (src + "/link-to-folder").constData()) == 0);
        QVERIFY(::symlink("nowhere.txt", (src + "/broken.txt").constData()) == 0);
        // One step up from dst is the root of the tree, where outside.txt lies beside both scanned
        // folders and belongs to neither.
        QVERIFY(::symlink("../outside.txt", (dst + "/outside-link.txt").constData()) == 0);
    }

private Q_SLOTS:
    // Runs before each test function and before each data row, so rows of one test do not share
    // lists, recorded panels or files.
    void init() { startSession(); }

    // Qt Test also runs this after a test that failed or was skipped half-way.
    void cleanup() { stopSession(); }

    void emptyProfileEndTexts()
    {
        // Leaves a range and value as an earlier job might, so the checks below show that the scan
        // sets its own.
        m_session->setProgressRange(0, 500);
        m_session->setProgressValue(400);
        m_host->progressHistory.clear();
        ScanUpdatedFiles(*m_session);
        // The end text has two spaces after "Ready" and the start text has none. Other tests use
        // this difference to tell a finished scan from one that has not begun.
        QCOMPARE(panels(1), (QStringList{"Ready", "Scanning", "Ready  "}));
        QCOMPARE(panels(2), (QStringList{"", "Source Files: 0"}));
        QCOMPARE(panels(3), (QStringList{"", "Source Size: 0KB"}));
        QCOMPARE(panels(4), (QStringList{"", "Target Files: 0"}));
        QCOMPARE(panels(5), (QStringList{"", "Target Size: 0KB"}));
        QCOMPARE(m_session->progress().minimum, 0.0);
        // The full range is the source KB plus the target KB plus 1. With no files that is 0 + 0 +
        // 1 = 1, so the range is never empty and the bar can still stand at its end.
        QCOMPARE(m_session->progress().maximum, 1.0);
        QCOMPARE(m_session->progress().value, 1.0);
        // The pointer turns busy once and is turned back once, even with no entry to scan.
        QCOMPARE(m_host->busyHistory, (std::vector<bool>{true, false}));
        QCOMPARE(m_host->prompter.beeps, 0);
        QVERIFY(m_host->prompter.questions.empty());
    }

    void oneEntryStepByStep()
    {
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        // An empty profile gives "Scanning" once; the second one here belongs to the entry, and
        // "Comparing" follows when both folders have been walked.
        QCOMPARE(panels(1), (QStringList{"Ready", "Scanning", "Scanning", "Comparing", "Ready  "}));
        // Counts files that are listed and not files found: the source holds four, but c.txt and
        // d.txt need no copy to the target.
        QCOMPARE(panels(2).last(), QStringLiteral("Source Files: 2"));
        QCOMPARE(panels(3).last(), QStringLiteral("Source Size: 2KB"));
        QCOMPARE(panels(4).last(), QStringLiteral("Target Files: 1"));
        QCOMPARE(panels(5).last(), QStringLiteral("Target Size: 3KB"));
        // Range 0 to 1 in steps per entry, then the range in KB, full.
        QCOMPARE(values(m_host->progressHistory), (QList<double>{0, 0, 0.1, 0.25, 0.5, 0.75, 0.75, 1, 1, 6}));
        // 2KB from the source, 3KB from the target and 1 more make 6.
        QCOMPARE(m_session->progress().maximum, 6.0);
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(names(m_session->listView2()), QStringList{"c.txt"});
        // A row carries the folder the file lies in, not the root of the entry, and carries it as
        // native bytes. Row 2 is b.txt from the sub-folder.
        QCOMPARE(m_session->listView1().row(2).sourceFolder,
                 QFile::encodeName(path(QStringLiteral("src/sub"))));
        // The matching target folder is named in the row although dst/sub does not exist yet.
        QCOMPARE(m_session->listView1().row(2).targetFolder,
                 QFile::encodeName(path(QStringLiteral("dst/sub"))));
        // c.txt exists on the source too and is older there, so the row is an overwrite and not a
        // new file.
        QCOMPARE(m_session->listView2().row(1).status, ResultStatus::OverWrite);
        QVERIFY(m_host->prompter.questions.empty());
        QVERIFY(m_host->prompter.notices.empty());
    }

    void sizeTextGroupedByTheLocale()
    {
        m_tree->write(QStringLiteral("src/big.bin"), QByteArray());
        // truncate() gives the empty file a length of 1234 * 1024 = 1,263,616 bytes without
        // writing that much data.
        QVERIFY(::truncate(QFile::encodeName(path(QStringLiteral("src/big.bin"))).constData(), 1234 * 1024) ==
                0);
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 1"));
        QCOMPARE(m_session->panel(3), QStringLiteral("Source Size: 1,234KB"));
        // The 1 on top again: 1234 + 0 + 1 = 1235.
        QCOMPARE(m_session->progress().maximum, 1235.0);
        // The size column groups digits like the panel but has no unit.
        QCOMPARE(m_session->listView1().subItem(1, 5), QStringLiteral("1,234"));
    }

    void missingSourceAnsweredNo()
    {
        makePair(QStringLiteral("src2"), QStringLiteral("dst2"));
        addEntry(QStringLiteral("nosuch"), QStringLiteral("nosuch-target"));
        addEntry(QStringLiteral("src2"), QStringLiteral("dst2"));
        // Answers are prepared before the scan, which asks its questions while it runs.
        m_host->prompter.answers = {Prompter::Answer::No};
        ScanUpdatedFiles(*m_session);
        // The target of the first entry is missing as well, yet there is one question: No to the
        // source gives up the entry before its target is asked about.
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        const Prompter::Question& q = m_host->prompter.questions.front();
        QCOMPARE(q.text, QStringLiteral("The Folder   ") + path(QStringLiteral("nosuch")) +
                             QStringLiteral("   does not Exist , Create it ?"));
        QCOMPARE(q.caption, QStringLiteral("Velmora Backup"));
        QCOMPARE(q.defaultButton, Prompter::Answer::Yes);
        QVERIFY(!m_tree->exists(QStringLiteral("nosuch")));
        QVERIFY(!m_tree->exists(QStringLiteral("nosuch-target")));
        // The second entry is scanned all the same, so No skips one entry and does not end the
        // scan.
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
    }

    void missingTargetAnsweredYes()
    {
        // c.txt and d.txt get their target copies in "unused", a folder no entry names. The folder
        // made by the scan starts empty, so all four source files are new.
        makePair(QStringLiteral("src"), QStringLiteral("unused"));
        addEntry(QStringLiteral("src"), QStringLiteral("made"));
        m_host->prompter.answers = {Prompter::Answer::Yes};
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        QVERIFY(m_host->prompter.questions.front().text.contains(path(QStringLiteral("made"))));
        QVERIFY(QFileInfo(path(QStringLiteral("made"))).isDir());
        const ResultListModel& lv1 = m_session->listView1();
        QStringList listed = names(lv1);
        // Sorted before the comparison, so the test does not depend on the order of the walk.
        listed.sort();
        QCOMPARE(listed, (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"}));
        for (int i = 1; i <= lv1.count(); ++i)
            QCOMPARE(lv1.row(i).status, ResultStatus::NewFile);
        QCOMPARE(m_session->listView2().count(), 0);
    }

    void folderThatCannotBeMadeListsTheOtherSideAsNew()
    {
        makePair(QStringLiteral("src"), QStringLiteral("unused"));
        // Two parents are missing above the last folder, so the creation fails although the answer
        // is Yes.
        addEntry(QStringLiteral("src"), QStringLiteral("no/such/parent"));
        m_host->prompter.answers = {Prompter::Answer::Yes};
        ScanUpdatedFiles(*m_session);
        // Checks the topmost missing parent: nothing was left behind by the attempt.
        QVERIFY(!m_tree->exists(QStringLiteral("no")));
        // The folder that could not be made counts as an empty side, so all four source files are
        // listed.
        QCOMPARE(m_session->listView1().count(), 4);
        QVERIFY(m_host->prompter.notices.empty());
    }

    void includeListOrdersThePatterns()
    {
        // The same five names go to both sides with the target newer, which puts the matching ones
        // into the second list as overwrites and leaves the first list empty.
        for (const char* side : {"src", "dst"}) {
            for (const char* name : {"1.xls", "2.doc", "3.txt", "4.DOC", "5.Xls"})
                m_tree->write(QStringLiteral("%1/%2").arg(QLatin1String(side), QLatin1String(name)), side,
                              side == QByteArrayView("src") ? 1000 : 2000);
        }
        // The order of the two patterns matters: 1.xls would come first by name, but doc stands
        // first in the list.
        addEntry(QStringLiteral("src"), QStringLiteral("dst"), QStringLiteral("doc, xls"));
        ScanUpdatedFiles(*m_session);
        const QStringList rows = names(m_session->listView2());
        // 2.doc, 4.DOC, 1.xls and 5.Xls match whatever their case; 3.txt matches neither pattern.
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[0].endsWith(QLatin1String("doc"), Qt::CaseInsensitive));
        QVERIFY(rows[1].endsWith(QLatin1String("doc"), Qt::CaseInsensitive));
        QVERIFY(rows[2].endsWith(QLatin1String("xls"), Qt::CaseInsensitive));
        QVERIFY(rows[3].endsWith(QLatin1String("xls"), Qt::CaseInsensitive));
        QCOMPARE(m_session->listView1().count(), 0);
    }

    void excludeListIsApplied()
    {
        m_tree->write(QStringLiteral("src/keep.txt"), "k");
        // Upper case against an exclude list in lower case, and dst/other.tmp on the other side:
        // both must be left out.
        m_tree->write(QStringLiteral("src/drop.TMP"), "d");
        m_tree->write(QStringLiteral("dst/other.tmp"), "o");
        addEntry(QStringLiteral("src"), QStringLiteral("dst"), QStringLiteral("*"), QStringLiteral("tmp"));
        ScanUpdatedFiles(*m_session);
        QCOMPARE(names(m_session->listView1()), QStringList{"keep.txt"});
        QCOMPARE(m_session->listView2().count(), 0);
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 1"));
    }

    void twoEntriesInARow()
    {
        makePair(QStringLiteral("s1"), QStringLiteral("t1"));
        m_tree->write(QStringLiteral("s2/z.txt"), "z", 1000);
        m_tree->write(QStringLiteral("t2/y.txt"), QByteArray(1024, 'y'), 1000);
        addEntry(QStringLiteral("s1"), QStringLiteral("t1"));
        addEntry(QStringLiteral("s2"), QStringLiteral("t2"));
        ScanUpdatedFiles(*m_session);
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt", "z.txt"}));
        QCOMPARE(names(m_session->listView2()), (QStringList{"c.txt", "y.txt"}));
        // Totals run on from entry to entry: 2 from the first and 1 from the second.
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 3"));
        QCOMPARE(m_session->panel(4), QStringLiteral("Target Files: 2"));
        // 3072 + 1024 bytes over the two entries make 4KB.
        QCOMPARE(m_session->panel(5), QStringLiteral("Target Size: 4KB"));
    }

    void bothSidesEqualListNothing()
    {
        // The names differ in case and the contents differ too, but size and time agree. The pair
        // counts as equal, since the scan compares neither the spelling nor the bytes.
        m_tree->write(QStringLiteral("src/x.txt"), "x", 1000);
        m_tree->write(QStringLiteral("dst/X.TXT"), "X", 1000);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // A row left in the list beforehand shows that a scan empties the lists before it adds its
        // own rows.
        m_session->listView1().append(ResultRow{});
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 0);
        QCOMPARE(m_session->listView2().count(), 0);
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 0"));
    }

    void sameOrNestedFoldersAreNotScanned_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        // The slash at the end must not make the same folder look like another one.
        QTest::newRow("same folder") << "src"
                                     << "src/";
        QTest::newRow("target inside source") << "src"
                                              << "src/sub";
        QTest::newRow("source inside target") << "src/sub"
                                              << "src";
    }

    void sameOrNestedFoldersAreNotScanned()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        // Also creates src/sub, which the nested rows use, so these folders exist and no question
        // about a missing one comes first.
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(source, target);
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        ScanUpdatedFiles(*m_session);
        // One notice for the first entry alone; the good entry after it adds none.
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        const QString text = m_host->prompter.notices.front().text;
        QVERIFY2(text.contains(path(source)) && text.contains(path(target)), qPrintable(text));
        // The next entry is scanned as usual.
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt"}));
    }

    // A record written by another program with a NUL in a folder: the scan
    // tells of it and leaves it, asks nothing about it, and goes on.
    void entryWithANulIsNotScanned_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("target");
        // The parts before the NUL are real folders with files: walking them
        // would list files of folders the entry does not name.
        QTest::newRow("NUL in the source") << QByteArray("src\0/elsewhere", 14) << QByteArray("dst");
        QTest::newRow("NUL in the target") << QByteArray("src") << QByteArray("dst\0", 4);
        QTest::newRow("NUL padding") << QByteArray("src") + QByteArray(20, '\0') << QByteArray("dst");
    }

    void entryWithANulIsNotScanned()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, target);
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        m_tree->write(QStringLiteral("other/x.txt"), "x", 1000);
        m_tree->makeFolder(QStringLiteral("other copy"));
        const QByteArray root = QFile::encodeName(path(QString()));
        const QString profile = path(QStringLiteral("damaged.pfl"));
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The record is put together byte by byte and written to the file directly, so the NUL
        // reaches the reader as another program might have left it.
        file.write(handRecord(root + source, root + target, "*", "", 1, 1, 1));
        file.write(handRecord(root + "other", root + "other copy", "*", "", 1, 1, 1));
        file.close();
        // Both records are read: the reader keeps the damaged one, and the scan is what has to
        // deal with it.
        QCOMPARE(ReadProfileFile(profile, m_session->profileList()).records, 2);
        // Makes sure the NUL survived the reading, in the source or in the target column. Without
        // it the rest of the test would prove nothing.
        QVERIFY(m_session->profileList().text(1).contains(QChar::Null) ||
                m_session->profileList().subItem(1, 1).contains(QChar::Null));

        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        const Prompter::Notice& notice = m_host->prompter.notices.front();
        QVERIFY2(notice.text.contains(QStringLiteral("is damaged")) &&
                     notice.text.contains(QStringLiteral("This entry is not scanned.")) &&
                     notice.text.contains(path(QStringLiteral("src"))),
                 qPrintable(notice.text));
        // A NUL in the message could cut the text short where it is shown.
        QVERIFY(!notice.text.contains(QChar::Null));
        QCOMPARE(notice.icon, Prompter::Icon::Warning);
        // A folder name with a NUL matches no existing folder, so a check for missing folders made
        // first would have offered to create it.
        QVERIFY(m_host->prompter.questions.empty());
        // Only the other entry is listed.
        QCOMPARE(names(m_session->listView1()), QStringList{"x.txt"});
        QCOMPARE(names(m_session->listView2()), QStringList{});
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 1"));
    }

    // A target named in any script, read back from a saved profile, is the
    // folder the scan and the synchronisation use; nothing lands in a folder
    // of question marks.
    void foldersInAnyScriptAreScannedAndFilledUnderTheirNames_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("Cyrillic") << "Документы";
        QTest::newRow("Chinese") << "写真";
        QTest::newRow("emoji") << "📷 Фото";
        QTest::newRow("Latin with accents") << "Café crème";
    }

    void foldersInAnyScriptAreScannedAndFilledUnderTheirNames()
    {
        QFETCH(QString, folder);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", 1000);
        m_tree->write(folder + QStringLiteral("/b.txt"), "beta", 2000);
        addEntry(QStringLiteral("src"), folder);
        const QString profile = path(QStringLiteral("scripts.pfl"));
        // The call gives back a value that counts as true on failure, hence the negation.
        QVERIFY(!WriteProfileFile(profile, m_session->profileList()));
        // Emptied first, so the rows checked next can come from the file alone.
        m_session->profileList().clear();
        ReadProfileFile(profile, m_session->profileList());
        QCOMPARE(m_session->profileList().subItem(1, 1), path(folder));

        ScanAndSynchronize(*m_session);
        QCOMPARE(names(m_session->listView1()), QStringList{"a.txt"});
        QCOMPARE(names(m_session->listView2()), QStringList{"b.txt"});
        // Each side receives the file it lacked, so the name is used correctly both as a place to
        // read from and as a place to write to.
        QCOMPARE(m_tree->read(folder + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/b.txt")), QByteArray("beta"));
        QVERIFY(m_host->prompter.notices.empty());
        QVERIFY(m_host->prompter.questions.empty());
        // Lists folders only, so the profile file in the same place does not count. A folder made
        // under a garbled name would show up as an extra entry.
        QStringList top = QDir(path(QString())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList expected{"src", folder};
        top.sort();
        expected.sort();
        QCOMPARE(top, expected);
    }

    void currentFolderStaysWhereItWas()
    {
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // The current folder belongs to the whole process, so a scan that changed it would also
        // change how relative paths are read elsewhere.
        const QString before = QDir::currentPath();
        ScanUpdatedFiles(*m_session);
        QCOMPARE(QDir::currentPath(), before);
        QCOMPARE(m_session->listView1().count(), 2);
    }

    void scanOnlyTakesTheSelectedEntries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("listed");
        // With nothing selected the scan lists nothing; it does not fall back to all entries.
        QTest::newRow("none") << QList<int>{} << QStringList{};
        QTest::newRow("second") << QList<int>{2} << QStringList{"two.txt"};
        QTest::newRow("first and third") << QList<int>{1, 3} << QStringList{"one.txt", "three.txt"};
    }

    void scanOnlyTakesTheSelectedEntries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, listed);
        const QStringList files{"one.txt", "two.txt", "three.txt"};
        // Folders are numbered from 0 and profile rows from 1: s0 is row 1, so selecting rows 1
        // and 3 gives one.txt and three.txt.
        for (int i = 0; i < 3; ++i) {
            m_tree->write(QStringLiteral("s%1/").arg(i) + files[i], "x");
            m_tree->makeFolder(QStringLiteral("t%1").arg(i));
            addEntry(QStringLiteral("s%1").arg(i), QStringLiteral("t%1").arg(i));
        }
        for (int row : selected)
            m_session->profileList().setSelected(row, true);
        ScanSelectedEntries(*m_session);
        // The session remembers which kind of scan ran last; the full scan sets this back, as the
        // test of the scan commands checks.
        QVERIFY(m_session->selectedEntriesOnly());
        QCOMPARE(names(m_session->listView1()), listed);
        // This command beeps once at its end, also when no entry was selected.
        QCOMPARE(m_host->prompter.beeps, 1);
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: %1").arg(listed.size()));
    }

    void scanCommandsAndTheirBeeps()
    {
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // The last command of this test works on selected entries, so the one entry has to be
        // selected.
        m_session->profileList().setSelected(1, true);

        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_host->prompter.beeps, 0);
        QVERIFY(!m_session->selectedEntriesOnly());

        // The Synchronize command beeps on its own: the scan-and-sync commands
        // add one beep to what it gives (ScanAndSynchronizeSelectedEntries none).
        const int before = m_host->prompter.beeps;
        SynchronizeUpdatedFiles(*m_session);
        // Measured and not written as a number, so the checks below test what the combined
        // commands add and not how often Synchronize beeps.
        const int syncBeeps = m_host->prompter.beeps - before;

        m_host->prompter.beeps = 0;
        ScanAndSynchronize(*m_session);
        QVERIFY(!m_session->selectedEntriesOnly());
        QCOMPARE(m_host->prompter.beeps, syncBeeps + 1);

        m_host->prompter.beeps = 0;
        ScanAndSynchronizeSelectedEntries(*m_session);
        QVERIFY(m_session->selectedEntriesOnly());
        // Equal to Synchronize alone: this command adds no beep, unlike ScanAndSynchronize.
        QCOMPARE(m_host->prompter.beeps, syncBeeps);
    }

    void cancelMidScanKeepsWhatWasListed()
    {
        for (int i = 0; i < 20; ++i)
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), "x");
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // The host calls this whenever the scan yields. The third row triggers the request, and
        // since exactly 3 are listed in the end, the scan yields and looks at the request between
        // rows.
        m_host->onYield = [this](int) {
            if (m_session->listView1().count() >= 3)
                m_session->setCancelRequested(true);
        };
        ScanUpdatedFiles(*m_session);
        const int listed = m_session->listView1().count();
        QCOMPARE(listed, 3);
        QCOMPARE(m_session->panel(1), QStringLiteral("Canceled"));
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 3"));
        // Panel and totals match the rows that stayed, so a cancelled scan still reports what it
        // listed.
        QCOMPARE(m_session->totals().sourceFileCount, 3);
        // The bar is filled on cancel too and does not stop part of the way.
        QCOMPARE(m_session->progress().value, m_session->progress().maximum);
        QVERIFY(!panels(1).contains(QStringLiteral("Ready  ")));

        // The next scan starts afresh.
        m_host->onYield = nullptr;
        // The test does not take back the cancel request, so this scan can only finish if it
        // clears the request at its start.
        ScanUpdatedFiles(*m_session);
        // Both entries name the same pair of folders, and each lists its 20 files: 2 * 20 = 40.
        QCOMPARE(m_session->listView1().count(), 40);
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
    }

    void sortedListIsPutBackInOrder()
    {
        // Written out of order, so neither the order of creation nor chance is likely to give the
        // sorted result.
        for (const char* name : {"b.txt", "c.txt", "a.txt"})
            m_tree->write(QStringLiteral("src/") + QLatin1String(name), "x");
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        m_session->listView1().setSortKey(0);
        m_session->listView1().setSorted(true);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt", "c.txt"}));
    }

    void aScanStartedWhileOneRunsIsLeftAlone()
    {
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        int nested = 0;
        // Starts a second scan from inside the first one, at the sixth yield. The equality lets
        // this happen once, because the counter has moved on by the next call.
        m_host->onYield = [this, &nested](int) {
            if (nested++ == 5)
                ScanUpdatedFiles(*m_session);
            // Checked after the inner call as well: the refused scan must not end the running job
            // on its way out.
            QVERIFY(m_session->jobRunning());
        };
        ScanUpdatedFiles(*m_session);
        QVERIFY(!m_session->jobRunning());
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt"}));
        // The count takes whole texts, so the end text with its two spaces is not included. Just
        // the text from the start of the session remains.
        QCOMPARE(panels(1).count(QStringLiteral("Ready")), 1);
    }

    void bothWalksAtOnceListAsOneAfterTheOther_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<qint16>("subDirs");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("every file") << "*"
                                    << "" << qint16(1) << false;
        QTest::newRow("every file, folders that cannot be read") << "*"
                                                                 << "" << qint16(1) << true;
        QTest::newRow("two extensions") << "doc, txt"
                                        << "" << qint16(1) << true;
        QTest::newRow("exclude list") << "*"
                                      << "doc" << qint16(1) << true;
        QTest::newRow("sub-folders off") << "*"
                                         << "" << qint16(0) << true;
    }

    // The scan walks the two folders at the same time. Its rows, their order,
    // the totals and the folders it could not read are those of the two
    // walks made one after the other on this thread, compared as the driver
    // compares them.
    void bothWalksAtOnceListAsOneAfterTheOther()
    {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(qint16, subDirs);
        QFETCH(bool, unreadable);
        makeMixedPair();
        // Root reads every folder: without its power to override permissions
        // in this thread, the walks' threads started from it lack it too.
        const QList<QByteArray> locked{QFile::encodeName(path(QStringLiteral("src/locked"))),
                                       QFile::encodeName(path(QStringLiteral("dst/Привет/sealed")))};
        // Runs on every way out, including a failed check or a skip, so the tree can be removed
        // afterwards. In rows without locked folders the chmod calls find nothing, and their
        // results are ignored.
        const auto unlock = qScopeGuard([this, &locked] {
            for (const QByteArray& folder : locked)
                ::chmod(folder.constData(), 0755);
            // Path-based removal cannot name these: the test removes them itself.
            for (const char* name : NotUtf8Names)
                ::unlink(m_tree->nativePath(name).constData());
        });
        // Declared after the guard, so it is destroyed before the guard runs, and the permissions
        // are restored with the thread's power back in place.
        std::unique_ptr<Faults::NoPermissionOverride> noOverride;
        if (unreadable) {
            // The files go in before the folders are locked, since nothing could be written there
            // afterwards. dst/Привет is a folder of its own beside dst/привет.
            m_tree->write(QStringLiteral("src/locked/hidden.txt"), "hidden", 1000);
            m_tree->write(QStringLiteral("dst/Привет/sealed/inside.txt"), "sealed", 1000);
            for (const QByteArray& folder : locked)
                QVERIFY(::chmod(folder.constData(), 0) == 0);
            noOverride = std::make_unique<Faults::NoPermissionOverride>();
            // Tries whether the lock holds. If the folder still opens, the expected reports of
            // unreadable folders could not come about, so the row is skipped.
            const int fd = ::open(locked.first().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                QSKIP("this process cannot give up root's power to read any folder");
            }
        }
        // Built here and not through addEntry(), because the reference walk below uses the same
        // fields.
        ProfileEntry entry;
        entry.source = path(QStringLiteral("src"));
        entry.target = path(QStringLiteral("dst"));
        entry.include = include;
        entry.exclude = exclude;
        entry.includeSubDirs = subDirs;
        entry.appendRow(m_session->profileList());

        // One walk after the other, on this thread.
        const QByteArray source = QFile::encodeName(entry.source);
        const QByteArray target = QFile::encodeName(entry.target);
        ExtensionFilter filter;
        filter.readIncludeText(include);
        filter.readExcludeText(exclude);
        const ExcludeList excludes(filter.ExcludeNone ? QStringList() : filter.ExcludeExts);
        // The source walk is given the identity of the target root and the other way round.
        // Without sub-folders a walk does not go down to another folder, so none is passed.
        const std::optional<FolderIdentity> sourceId = subDirs ? IdentityOf(source) : std::nullopt;
        const std::optional<FolderIdentity> targetId = subDirs ? IdentityOf(target) : std::nullopt;
        FileTable sourceTable;
        FileTable targetTable;
        const EnumerationReport sourceReport = FillFileTable(
            *m_session, source, sourceTable, filter.searchPatterns(), subDirs != 0, 1, excludes, targetId);
        const EnumerationReport targetReport = FillFileTable(
            *m_session, target, targetTable, filter.searchPatterns(), subDirs != 0, 1, excludes, sourceId);
        // One locked folder a side is reported. With sub-folders off the walk does not enter it,
        // so there is nothing to report.
        QCOMPARE(sourceReport.unreadable.size(), size_t(unreadable && subDirs ? 1 : 0));
        QCOMPARE(targetReport.unreadable.size(), size_t(unreadable && subDirs ? 1 : 0));
        // The order is part of the check: the source before the target and, within a side,
        // unreadable, then not examined, then passed over.
        QStringList expectedProblems;
        // Each side's folders it could not read, entries it could not examine,
        // and entries it passed over (links to folders, pipes and the like).
        for (const EnumerationReport* report : {&sourceReport, &targetReport}) {
            for (const EnumerationReport::Unreadable& folder : report->unreadable)
                expectedProblems.append(displayPath(folder.relPath));
            for (const EnumerationReport::Unreadable& unexamined : report->unexamined)
                expectedProblems.append(displayPath(unexamined.relPath));
            for (const EnumerationReport::PassedOver& passedOver : report->passedOver)
                expectedProblems.append(displayPath(passedOver.relPath));
        }
        const TimeKeeping sourceTimes = TimeKeepingOf(source);
        const TimeKeeping targetTimes = TimeKeepingOf(target);
        // Takes the coarser time step of the two sides, so a time rounded by one file system does
        // not look newer than on the other. With steps of 2 s and 1 ns the rule uses 2 s. The DOS
        // range applies as soon as one side has it.
        const TimeRule timeStep{std::max(sourceTimes.stepNs, targetTimes.stepNs),
                                sourceTimes.dosRange || targetTimes.dosRange};
        Session::ScanTotals& totals = m_session->totals();
        // Set to zero before the comparison, which adds to these totals.
        totals = {};
        CompareTables(*m_session, sourceTable, targetTable, source, target, timeStep);
        const QStringList expected1 = rowTexts(m_session->listView1());
        const QStringList expected2 = rowTexts(m_session->listView2());
        // A copy is needed: totals refers to the session's own record, which the scan below
        // overwrites.
        const Session::ScanTotals expectedTotals = totals;
        // Two empty lists would also compare equal, so the reference must hold rows on both sides.
        QVERIFY(!expected1.isEmpty());
        QVERIFY(!expected2.isEmpty());

        // The scan, with its two walks at once.
        ScanUpdatedFiles(*m_session);
        // The texts are compared in list order, so a row in another place fails as surely as a
        // wrong cell.
        QCOMPARE(rowTexts(m_session->listView1()), expected1);
        QCOMPARE(rowTexts(m_session->listView2()), expected2);
        QCOMPARE(m_session->totals().sourceFileCount, expectedTotals.sourceFileCount);
        QCOMPARE(m_session->totals().sourceSizeKB, expectedTotals.sourceSizeKB);
        QCOMPARE(m_session->totals().targetFileCount, expectedTotals.targetFileCount);
        QCOMPARE(m_session->totals().targetSizeKB, expectedTotals.targetSizeKB);
        QStringList problems;
        for (const Session::ScanProblem& problem : m_session->scanProblems())
            problems.append(problem.name);
        QCOMPARE(problems, expectedProblems);
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
    }

    void entriesRemovedDuringTheScan()
    {
        makePair(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // Empties the profile while the first entry is being compared, when two more entries are
        // still waiting.
        m_host->onYield = [this](int) {
            if (m_session->panel(1) == QLatin1String("Comparing"))
                m_session->profileList().clear();
        };
        ScanUpdatedFiles(*m_session);
        // The first entry is finished from what the scan already holds, and the two removed ones
        // add nothing; with them the list would have six rows.
        QCOMPARE(names(m_session->listView1()), (QStringList{"a.txt", "b.txt"}));
        // Running out of entries is a normal end and not a cancel.
        QCOMPARE(m_session->panel(1), QStringLiteral("Ready  "));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ScanDriverTest)
#include "tst_scan_driver.moc"
