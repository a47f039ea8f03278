// The result lists' own commands: check marks, deleting listed files from disk,
// the key table, opening a file and choosing the sort column.
#include "FaultSupport.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "listcmds/CheckAndDelete.h"
#include "listcmds/OpenAndSort.h"
#include "session/Session.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The wording the delete commands put to the user. Tests compare it whole with the recorded
// question, so it must match the commands character for character. In keyTable it is also the only
// sign of which delete command a key reached, since that test answers No.
const QString DeleteSelectedText = QStringLiteral("Permenantly Delete Selectd Files");
const QString DeleteCheckedText = QStringLiteral("Permenantly Delete All Checked Files From Disk");
const QString DeleteUncheckedText = QStringLiteral("Permenantly Delete All UnChecked Files From Disk");

using Answer = Prompter::Answer;

} // namespace

// Runs the command functions against a live Session and reads the outcome from the rows left in
// the lists, the files left in the tree, and what the fake prompter recorded. A test fills a list,
// makes it active where the command works on the active list, queues the answers, then runs the
// command. The answers have to be queued first, because the question is asked and answered inside
// the command call. Rows and files are made together by fill(), so a row that goes without its
// file, or a file without its row, shows up.
class ListCommandsTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // QTEST_GUILESS_MAIN calls a static initMain() before it constructs the application object, so
    // the isolation is in place before Qt sets up anything of its own.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Looks the list up in the current session at each call, so these two may be used only between
    // init() and cleanup(). Don't keep the reference beyond one test.
    ResultListModel& list1() { return m_session->listView1(); }
    ResultListModel& list2() { return m_session->listView2(); }

    // A row of the list whose file lies in the tree's folder side ("src" or
    // "tgt"), to be copied into the other one.
    void addRow(ResultListModel& list, const QByteArray& name, bool checked = true,
                ResultStatus status = ResultStatus::NewFile)
    {
        // The side is told by the list's address, not by its content. A row for list1 gets src as
        // its source folder and tgt as its target; a row for any other list gets the two swapped.
        const bool sourceSide = &list == &list1();
        ResultRow row;
        row.name = name;
        row.sourceFolder = m_tree->nativePath(sourceSide ? "src" : "tgt");
        row.targetFolder = m_tree->nativePath(sourceSide ? "tgt" : "src");
        row.status = status;
        row.checked = checked;
        row.copyOrNot = 1;
        list.append(row);
    }

    // Rows named "f1" ... "fn" in list, with their files on the list's side;
    // pattern gives the check marks ("1" checked, "0" not).
    void fill(ResultListModel& list, const QString& pattern)
    {
        const QString side = &list == &list1() ? QStringLiteral("src/") : QStringLiteral("tgt/");
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            // i counts from 0 but names and rows count from 1, so pattern "01" gives f1 unchecked
            // in row 1 and f2 checked in row 2.
            const QByteArray name = "f" + QByteArray::number(i + 1);
            m_tree->write(side + QString::fromLatin1(name), "content " + name);
            addRow(list, name, pattern[i] == QLatin1Char('1'));
        }
    }

    // Reads the marks back in the form fill() takes, so a test can compare before and after as
    // strings. An empty list gives a null QString, which compares equal to "".
    static QString checks(const ResultListModel& list)
    {
        QString marks;
        for (int i = 1; i <= list.count(); ++i)
            marks += list.checked(i) ? QLatin1Char('1') : QLatin1Char('0');
        return marks;
    }

    // Returns the first-column texts in row order, which for rows made by addRow() are the file
    // names. Comparing the whole list checks count, order and identity at once.
    static QStringList names(const ResultListModel& list)
    {
        QStringList result;
        for (int i = 1; i <= list.count(); ++i)
            result << list.text(i);
        return result;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no row, mark or
    // file carries over from one case to the next. Both folders exist even for tests that write no
    // file.
    void init()
    {
        startSession(ResultColumns::Made, Yields::AsTheWindow);
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("tgt"));
    }

    // Qt Test also calls this after a failed check or a skip, so a test that returns early still
    // has its session stopped.
    void cleanup() { stopSession(); }

    // "current" is the row made current, counted from 1, with 0 for none. Marks are given as in
    // fill(): with "1111" and current row 3, the toggle turns off the third mark only and leaves
    // "1101".
    void checkMarkCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("after");
        QTest::newRow("check all") << "CheckAll"
                                   << "0101" << 1 << "1111";
        QTest::newRow("uncheck all") << "UnCheckAll"
                                     << "1101" << 1 << "0000";
        QTest::newRow("invert") << "InvertChecking"
                                << "1100" << 1 << "0011";
        QTest::newRow("toggle current checked") << "CheckUnCheckFile"
                                                << "1111" << 3 << "1101";
        QTest::newRow("toggle current unchecked") << "CheckUnCheckFile"
                                                  << "0000" << 2 << "0100";
        // With no current row the toggle must change nothing, rather than fall back on the first
        // row.
        QTest::newRow("toggle without current row") << "CheckUnCheckFile"
                                                    << "1010" << 0 << "1010";
        QTest::newRow("check all, empty list") << "CheckAll"
                                               << "" << 0 << "";
    }

    void checkMarkCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, before);
        QFETCH(int, current);
        QFETCH(QString, after);
        fill(list2(), before);
        list2().setSelectedItem(current);
        m_session->setActiveResultList(&list2());

        // Data rows name the command as text, and this table turns the name into the function to
        // call. The names must match exactly, because a name found nowhere here runs nothing.
        const std::pair<const char*, void (*)(Session&)> commands[] = {
            {"CheckAll", CheckAll},
            {"UnCheckAll", UnCheckAll},
            {"InvertChecking", InvertChecking},
            {"CheckUnCheckFile", CheckUnCheckFile},
        };
        for (const auto& [name, run] : commands) {
            if (command == QLatin1String(name))
                run(*m_session);
        }
        QCOMPARE(checks(list2()), after);
        // Check mark commands work at once; none of them may put a question to the user.
        QVERIFY(m_host->prompter.questions.empty());
    }

    // Both lists hold the same two unchecked rows, so the active list is the only thing that can
    // decide which of them CheckAll marks.
    void checkMarksActOnTheActiveListOnly()
    {
        fill(list1(), QStringLiteral("00"));
        fill(list2(), QStringLiteral("00"));
        m_session->setActiveResultList(&list1());
        CheckAll(*m_session);
        QCOMPARE(checks(list1()), QStringLiteral("11"));
        QCOMPARE(checks(list2()), QStringLiteral("00"));
    }

    // Each key on release, with its exact shift state (1 Shift, 2 Ctrl, 4 Alt).
    // Questions are answered No, so a delete command shows only by its question.
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("after");
        // An empty text stands for "no question expected"; keyTable() turns it into an empty list
        // of questions.
        const QString none;
        QTest::newRow("Delete") << 46 << 0 << DeleteSelectedText << "1001";
        // Shift alone is the one state that picks another delete command. Adding Ctrl (1 + 2 = 3)
        // or Alt (1 + 4 = 5) brings back the question for selected files.
        QTest::newRow("Shift+Delete") << 46 << 1 << DeleteUncheckedText << "1001";
        QTest::newRow("Ctrl+Delete") << 46 << 2 << DeleteSelectedText << "1001";
        QTest::newRow("Ctrl+Shift+Delete") << 46 << 3 << DeleteSelectedText << "1001";
        QTest::newRow("Alt+Delete") << 46 << 4 << DeleteSelectedText << "1001";
        QTest::newRow("Shift+Alt+Delete") << 46 << 5 << DeleteSelectedText << "1001";
        // The letter keys need Ctrl and nothing else: state 2 works, while 3 (with Shift) and 6
        // (with Alt) leave the marks at "1001".
        QTest::newRow("Ctrl+A") << 65 << 2 << none << "1111";
        QTest::newRow("A") << 65 << 0 << none << "1001";
        QTest::newRow("Ctrl+Shift+A") << 65 << 3 << none << "1001";
        QTest::newRow("Ctrl+Alt+A") << 65 << 6 << none << "1001";
        QTest::newRow("Ctrl+U") << 85 << 2 << none << "0000";
        QTest::newRow("U") << 85 << 0 << none << "1001";
        QTest::newRow("Shift+U") << 85 << 1 << none << "1001";
        // Inverting "1001" gives "0110", a result that neither checking nor unchecking all rows
        // could produce.
        QTest::newRow("Ctrl+I") << 73 << 2 << none << "0110";
        QTest::newRow("I") << 73 << 0 << none << "1001";
        QTest::newRow("Ctrl+Shift+I") << 73 << 3 << none << "1001";
        QTest::newRow("Ctrl+B") << 66 << 2 << none << "1001";
        QTest::newRow("a key without a code") << 0 << 2 << none << "1001";
    }

    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, shift);
        QFETCH(QString, question);
        QFETCH(QString, after);
        // The mixed pattern makes check all, uncheck all and invert give three different results.
        // No row is selected, and Delete still asks its question, because a list with rows is
        // enough for that.
        fill(list1(), QStringLiteral("1001"));
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::No};

        ResultListKeyUp(*m_session, key, shift);

        // Comparing the whole list of questions also fails when a key asks a second question or
        // the wrong one.
        QCOMPARE(m_host->prompter.questionTexts(),
                 question.isEmpty() ? QStringList() : QStringList{question});
        QCOMPARE(checks(list1()), after);
        QCOMPARE(list1().count(), 4);
        QVERIFY(m_tree->exists(QStringLiteral("src/f1")));
    }

    void deleteFileDeletesTheSelectedRowsFiles()
    {
        // The checked rows (f1, f3) and the selected rows (f2, f4) have nothing in common, so the
        // files that disappear show that DeleteFile goes by selection and not by check marks.
        fill(list1(), QStringLiteral("1010"));
        list1().setSelected(2, true);
        list1().setSelected(4, true);
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};

        DeleteFile(*m_session);

        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        const Prompter::Question& asked = m_host->prompter.questions.front();
        QCOMPARE(asked.text, DeleteSelectedText);
        QCOMPARE(asked.caption, QStringLiteral("Velmora Backup"));
        QCOMPARE(asked.icon, Prompter::Icon::Question);
        // Yes is the default here, unlike in the two commands that go by check mark, where
        // deleteByCheckMark() expects No.
        QCOMPARE(asked.defaultButton, Answer::Yes);
        QCOMPARE(names(list1()), (QStringList{"f1", "f3"}));
        QVERIFY(m_tree->exists(QStringLiteral("src/f1")));
        QVERIFY(!m_tree->exists(QStringLiteral("src/f2")));
        QVERIFY(m_tree->exists(QStringLiteral("src/f3")));
        QVERIFY(!m_tree->exists(QStringLiteral("src/f4")));
        // f1 and f3 are now rows 1 and 2. Row 2 was selected when it held f2, and f3 must not
        // inherit that state by moving into its place.
        QVERIFY(!list1().selected(1));
        QVERIFY(!list1().selected(2));
    }

    void deleteFileAnsweredNoKeepsEverything()
    {
        fill(list1(), QStringLiteral("11"));
        list1().setSelected(1, true);
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::No};
        DeleteFile(*m_session);
        QCOMPARE(list1().count(), 2);
        QVERIFY(m_tree->exists(QStringLiteral("src/f1")));
    }

    // The question depends on the list having rows, not on a selection. After a Yes with nothing
    // selected, rows and files both stay.
    void deleteFileWithoutSelectedRowsAsksAndDeletesNothing()
    {
        fill(list1(), QStringLiteral("11"));
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};
        DeleteFile(*m_session);
        QCOMPARE(m_host->prompter.questionTexts(), QStringList{DeleteSelectedText});
        QCOMPARE(list1().count(), 2);
        QVERIFY(m_tree->exists(QStringLiteral("src/f1")));
        QVERIFY(m_tree->exists(QStringLiteral("src/f2")));
    }

    // With no rows DeleteFile returns without asking, which is why no answer is queued. The
    // commands by check mark differ: they ask even on an empty list.
    void deleteFileOnAnEmptyListAsksNothing()
    {
        m_session->setActiveResultList(&list1());
        DeleteFile(*m_session);
        QVERIFY(m_host->prompter.questions.empty());
    }

    // The rows are filled as "1010", so f1 and f3 are the checked ones. Yes on the checked ones
    // leaves f2 and f4, Yes on the unchecked ones leaves f1 and f3, and No leaves all four.
    void deleteByCheckMark_data()
    {
        QTest::addColumn<bool>("checkedOnes");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("remaining");
        QTest::newRow("checked, Yes") << true << true << QStringList{"f2", "f4"};
        QTest::newRow("checked, No") << true << false << QStringList{"f1", "f2", "f3", "f4"};
        QTest::newRow("unchecked, Yes") << false << true << QStringList{"f1", "f3"};
        QTest::newRow("unchecked, No") << false << false << QStringList{"f1", "f2", "f3", "f4"};
    }

    void deleteByCheckMark()
    {
        QFETCH(bool, checkedOnes);
        QFETCH(bool, yes);
        QFETCH(QStringList, remaining);
        fill(list2(), QStringLiteral("1010"));
        m_session->setActiveResultList(&list2());
        m_host->prompter.answers = {yes ? Answer::Yes : Answer::No};

        if (checkedOnes)
            DeleteChecked(*m_session);
        else
            DeleteUnchecked(*m_session);

        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        const Prompter::Question& asked = m_host->prompter.questions.front();
        QCOMPARE(asked.text, checkedOnes ? DeleteCheckedText : DeleteUncheckedText);
        QCOMPARE(asked.icon, Prompter::Icon::Question);
        QCOMPARE(asked.defaultButton, Answer::No);
        QCOMPARE(names(list2()), remaining);
        // Row and file must agree for each of the four names: the file is still on disk exactly
        // when its row is still listed.
        for (int i = 1; i <= 4; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            QCOMPARE(m_tree->exists(QStringLiteral("tgt/") + name), remaining.contains(name));
        }
    }

    // Pattern "10101" deletes rows 1, 3 and 5, so f2 moves from row 2 to row 1 and f4 from row 4
    // to row 2. The selection of f2 and the current row on f4 have to move with them.
    void rowsThatStayKeepTheirSelection()
    {
        fill(list1(), QStringLiteral("10101"));
        list1().setSelected(2, true);
        list1().setSelectedItem(4);
        // Set again after setSelectedItem(), so that f2 is selected whatever making row 4 current
        // did to the other rows' selection.
        list1().setSelected(2, true);
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};
        DeleteChecked(*m_session);
        QCOMPARE(names(list1()), (QStringList{"f2", "f4"}));
        QVERIFY(list1().selected(1));
        QCOMPARE(list1().selectedItem(), 2);
    }

    // Neither command looks at the row count before asking, so an empty list uses up one answer
    // for each of the two.
    void deleteByCheckMarkOnAnEmptyListStillAsks()
    {
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes, Answer::Yes};
        DeleteChecked(*m_session);
        DeleteUnchecked(*m_session);
        QCOMPARE(m_host->prompter.questionTexts(), (QStringList{DeleteCheckedText, DeleteUncheckedText}));
    }

    void commandsWithoutAnActiveListDoNothing()
    {
        // The list gets a checked, selected and current row, so each command would have something
        // to act on if it wrongly fell back on this list. No list has been made active since
        // init().
        fill(list1(), QStringLiteral("10"));
        list1().setSelected(1, true);
        list1().setSelectedItem(1);
        // The braced list works only while these functions share one signature, since auto* must
        // deduce a single pointer type.
        for (auto* command : {CheckAll, UnCheckAll, InvertChecking, CheckUnCheckFile, DeleteFile,
                              DeleteChecked, DeleteUnchecked})
            command(*m_session);
        QVERIFY(m_host->prompter.questions.empty());
        QCOMPARE(checks(list1()), QStringLiteral("10"));
    }

    // On POSIX, removing a file needs write permission on its folder, not on the file itself. Mode
    // 0444 alone would therefore not keep f1 on disk; the command has to treat a read-only file
    // specially. Its row goes all the same.
    void readOnlyFileSurvivesButItsRowGoes()
    {
        fill(list1(), QStringLiteral("11"));
        const QByteArray readOnly = m_tree->nativePath("src/f1");
        QCOMPARE(::chmod(readOnly.constData(), 0444), 0);
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};

        DeleteChecked(*m_session);

        QCOMPARE(list1().count(), 0);
        QVERIFY(m_tree->exists(QStringLiteral("src/f1")));
        QVERIFY(!m_tree->exists(QStringLiteral("src/f2")));
        ::chmod(readOnly.constData(), 0644);
    }

    // The file of row 2 is removed behind the list's back. Having nothing to delete must neither
    // keep that row nor stop the deletion of f1.
    void fileAlreadyGoneStillLosesItsRow()
    {
        fill(list1(), QStringLiteral("11"));
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/f2"))));
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};
        DeleteChecked(*m_session);
        QCOMPARE(list1().count(), 0);
        QVERIFY(!m_tree->exists(QStringLiteral("src/f1")));
    }

    void symbolicLinkIsRemovedNotItsTarget()
    {
        m_tree->write(QStringLiteral("elsewhere/precious"), "keep me");
        const QByteArray link = m_tree->nativePath("src/link");
        QCOMPARE(::symlink(m_tree->nativePath("elsewhere/precious").constData(), link.constData()), 0);
        // addRow() checks the row by default, which is what makes DeleteChecked pick it up.
        addRow(list1(), "link");
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};

        DeleteChecked(*m_session);

        // The word struct is needed because stat also names a function.
        struct stat status
        {
        };
        // lstat() looks at the link itself and does not follow it, so -1 here means that the link
        // is gone. The next check shows that the file it pointed to kept its content.
        QCOMPARE(::lstat(link.constData(), &status), -1);
        QCOMPARE(m_tree->read(QStringLiteral("elsewhere/precious")), QByteArray("keep me"));
    }

    // A file on a file system where no Trash can be had (here the place of
    // its Trash taken by a file) is deleted for good only after one more
    // question, No its default.
    void fileWithoutATrashIsDeletedOnlyAfterOneMoreQuestion_data()
    {
        QTest::addColumn<bool>("forGood");
        QTest::newRow("No: it stays") << false;
        QTest::newRow("Yes: deleted for good") << true;
    }

    void fileWithoutATrashIsDeletedOnlyAfterOneMoreQuestion()
    {
        QFETCH(bool, forGood);
        m_tree->makeFolder(QStringLiteral("stick"));
        const QString stick = m_tree->path(QStringLiteral("stick"));
        QString reason;
        // Mounting may not be possible where the test runs; the case is then skipped with the
        // reason given. The skip returns before the guard below exists, so only a successful mount
        // is undone.
        if (!Faults::mountSmallFileSystem(stick, 1 << 20, &reason))
            QSKIP(qPrintable(reason));
        // A failed check returns from the function at once. The guard unmounts on each of those
        // ways out, and before cleanup() stops the session.
        const auto unmount = qScopeGuard([&stick] { Faults::unmountSmallFileSystem(stick); });
        // The freedesktop.org Trash rules put the Trash of another file system in .Trash-<uid> at
        // its top. A plain file of that name keeps the folder from being made. It must be written
        // after the mount, which would otherwise hide it.
        m_tree->write(QStringLiteral("stick/.Trash-%1").arg(::getuid()), "not a folder");
        m_tree->write(QStringLiteral("stick/a.txt"), "on the stick");
        // Built by hand because addRow() can only place a row in src or tgt, and this file lies on
        // the mounted file system.
        ResultRow row;
        row.name = "a.txt";
        row.sourceFolder = m_tree->nativePath("stick");
        row.targetFolder = m_tree->nativePath("tgt");
        row.copyOrNot = 1;
        list1().append(row);
        list1().setSelected(1, true);
        m_session->setActiveResultList(&list1());
        // The first answer confirms the delete command itself; the second goes to the question
        // about deleting for good.
        m_host->prompter.answers = {Answer::Yes, forGood ? Answer::Yes : Answer::No};

        DeleteFile(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), size_t(2));
        QVERIFY2(
            m_host->prompter.questions.back().text.contains(QStringLiteral("cannot be moved to the Trash")),
            qPrintable(m_host->prompter.questions.back().text));
        QCOMPARE(m_host->prompter.questions.back().defaultButton, Answer::No);
        // The second answer alone decides: with No the file is still there, with Yes it is gone.
        QCOMPARE(m_tree->exists(QStringLiteral("stick/a.txt")), !forGood);
    }

    // To the Trash, under its very name.
    void fileNameThatIsNotUtf8IsDeleted()
    {
        // In UTF-8 the byte 0xE9 opens a sequence of three bytes, and the dot after it cannot
        // continue one, so the name is not valid UTF-8. A detour through QString could lose that
        // byte, so the test stays with QByteArray and native calls.
        const QByteArray name("caf\xe9.txt");
        m_tree->writeNative("src/" + name, "bytes");
        m_tree->write(QStringLiteral("src/other"), "stays");
        addRow(list1(), name);
        list1().setSelected(1, true);
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};

        DeleteFile(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        // The home Trash lies under XDG_DATA_HOME, with the trashed files in Trash/files. Finding
        // the same bytes there shows that the file was moved and not renamed on the way.
        const QByteArray trashed =
            QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME")) + "/Trash/files/" + name;
        QCOMPARE(::access(trashed.constData(), F_OK), 0);
        ::unlink(trashed.constData());

        // The result is taken before the unlink that follows and checked only after it, so a
        // failure in the checks below leaves no file behind that the tree could not remove.
        const int gone = ::access(m_tree->nativePath("src/" + name).constData(), F_OK);
        // The tree cannot remove such a name itself.
        ::unlink(m_tree->nativePath("src/" + name).constData());
        QCOMPARE(list1().count(), 0);
        QCOMPARE(gone, -1);
        QVERIFY(m_tree->exists(QStringLiteral("src/other")));
    }

    // ListView1 stands for source-side files, ListView2 for target-side ones,
    // even when both name the same file.
    void deletionStaysOnTheListsOwnSide()
    {
        m_tree->write(QStringLiteral("src/same.txt"), "newer source");
        m_tree->write(QStringLiteral("tgt/same.txt"), "older target");
        addRow(list1(), "same.txt", true, ResultStatus::OverWrite);
        addRow(list2(), "same.txt", true, ResultStatus::NewFile);
        m_session->setActiveResultList(&list1());
        // One answer for each of the two DeleteChecked calls below.
        m_host->prompter.answers = {Answer::Yes, Answer::Yes};

        DeleteChecked(*m_session);
        QVERIFY(!m_tree->exists(QStringLiteral("src/same.txt")));
        QVERIFY(m_tree->exists(QStringLiteral("tgt/same.txt")));
        QCOMPARE(list2().count(), 1);

        // The source file is put back so that the second deletion, now from list2, has a file of
        // the same name on the other side that it could wrongly remove.
        m_tree->write(QStringLiteral("src/same.txt"), "back again");
        m_session->setActiveResultList(&list2());
        DeleteChecked(*m_session);
        QVERIFY(!m_tree->exists(QStringLiteral("tgt/same.txt")));
        QVERIFY(m_tree->exists(QStringLiteral("src/same.txt")));
    }

    void deletionLeavesTheScanTotalsAlone()
    {
        fill(list1(), QStringLiteral("111"));
        // Totals and panel text describe what the scan found. Deleting the three listed files must
        // leave both as they were, although the list ends up empty.
        m_session->totals() = {3, 12, 0, 0};
        m_session->setPanel(2, QStringLiteral("Source Files: 3"));
        m_session->setActiveResultList(&list1());
        m_host->prompter.answers = {Answer::Yes};
        DeleteChecked(*m_session);
        QCOMPARE(list1().count(), 0);
        QCOMPARE(m_session->totals().sourceFileCount, 3);
        QCOMPARE(m_session->totals().sourceSizeKB, 12);
        QCOMPARE(m_session->panel(2), QStringLiteral("Source Files: 3"));
    }

    // No list is made active here: a double click works on the list it is given. The row numbers
    // differ (2 in list1, 3 in list2), so mixing up the lists would open the wrong file.
    void doubleClickOpensTheSelectedRowOnItsOwnSide()
    {
        fill(list1(), QStringLiteral("11"));
        fill(list2(), QStringLiteral("111"));
        list1().setSelectedItem(2);
        list2().setSelectedItem(3);

        ResultListDblClick(*m_session, list1());
        ResultListDblClick(*m_session, list2());

        QCOMPARE(m_host->prompter.opened.size(), size_t(2));
        QCOMPARE(m_host->prompter.opened[0], m_tree->nativePath("src/f2"));
        QCOMPARE(m_host->prompter.opened[1], m_tree->nativePath("tgt/f3"));
    }

    // Covers two cases: a list without rows, and a list with rows but no current one. Neither may
    // hand a path to the prompter.
    void doubleClickWithNothingToOpenOpensNothing()
    {
        ResultListDblClick(*m_session, list1());
        fill(list2(), QStringLiteral("11"));
        ResultListDblClick(*m_session, list2());
        QVERIFY(m_host->prompter.opened.empty());
    }

    // The attempt is still recorded once, but its failure brings up neither a notice nor a
    // question.
    void openingThatFailsSaysNothing()
    {
        fill(list1(), QStringLiteral("1"));
        list1().setSelectedItem(1);
        m_host->prompter.openSucceeds = false;
        ResultListDblClick(*m_session, list1());
        QCOMPARE(m_host->prompter.opened.size(), size_t(1));
        QVERIFY(m_host->prompter.notices.empty());
        QVERIFY(m_host->prompter.questions.empty());
    }

    // "&Open File" opens ListView1's row only when ListView1 is the active list.
    void openFileFollowsTheActiveList_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<QByteArray>("opened");
        QTest::newRow("ListView1") << 1 << QByteArray("src/f1");
        QTest::newRow("ListView2") << 2 << QByteArray("tgt/f2");
        // With no active list the command opens the current row of list2, so list2 is the fallback
        // and list1 the special case.
        QTest::newRow("none yet") << 0 << QByteArray("tgt/f2");
    }

    void openFileFollowsTheActiveList()
    {
        QFETCH(int, active);
        QFETCH(QByteArray, opened);
        fill(list1(), QStringLiteral("1"));
        fill(list2(), QStringLiteral("11"));
        list1().setSelectedItem(1);
        list2().setSelectedItem(2);
        // Any value other than 1 or 2 makes no list active, which is how the "none yet" row gets
        // its null pointer.
        m_session->setActiveResultList(active == 1 ? &list1() : active == 2 ? &list2() : nullptr);

        OpenFile(*m_session);

        QCOMPARE(m_host->prompter.opened.size(), size_t(1));
        QCOMPARE(m_host->prompter.opened.front(), m_tree->nativePath(opened));
    }

    // Positions count from 1 and sort keys from 0, so a click on column 4 must set key 3.
    void columnClickChoosesTheSortKey_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("sortKey");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("Name") << 1 << 0 << QStringList{"a.txt", "B.txt", "c.txt"};
        // B.txt comes first as the only NewFile row. The other two share a status and keep their
        // earlier order, which setSorted(true) had already made a.txt before c.txt, although c.txt
        // was added first.
        QTest::newRow("Status") << 4 << 3 << QStringList{"B.txt", "a.txt", "c.txt"};
    }

    void columnClickChoosesTheSortKey()
    {
        QFETCH(int, position);
        QFETCH(int, sortKey);
        QFETCH(QStringList, order);
        addRow(list1(), "c.txt", true, ResultStatus::OverWrite);
        addRow(list1(), "B.txt", true, ResultStatus::NewFile);
        addRow(list1(), "a.txt", true, ResultStatus::OverWrite);
        list1().setSorted(true);
        // Starts from a key that neither data row expects, so the click has to change it in both
        // cases.
        list1().setSortKey(5);

        ResultListColumnClick(*m_session, list1(), position);

        QCOMPARE(list1().sortKey(), sortKey);
        QVERIFY(list1().isSorted());
        QCOMPARE(names(list1()), order);
    }

    // Rows stay in the order added until a column is clicked. The click both sets the key and
    // turns sorting on, so "b", "a" becomes "a", "b".
    void firstColumnClickSortsAListInScanOrder()
    {
        addRow(list2(), "b");
        addRow(list2(), "a");
        QVERIFY(!list2().isSorted());
        QCOMPARE(names(list2()), (QStringList{"b", "a"}));
        ResultListColumnClick(*m_session, list2(), 1);
        QCOMPARE(list2().sortKey(), 0);
        QVERIFY(list2().isSorted());
        QCOMPARE(names(list2()), (QStringList{"a", "b"}));
    }

    void onlyTheRightButtonActivatesAndPopsUp_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("popsUp");
        QTest::newRow("left") << 1 << false;
        QTest::newRow("right") << 2 << true;
        QTest::newRow("middle") << 4 << false;
    }

    void onlyTheRightButtonActivatesAndPopsUp()
    {
        QFETCH(int, button);
        QFETCH(bool, popsUp);
        m_session->setActiveResultList(&list1());
        // The return value tells the caller whether to show the popup menu. The active list
        // changes in the same case only, so that the menu's commands act on the list that was
        // clicked.
        QCOMPARE(ResultListMouseDown(*m_session, list2(), button), popsUp);
        QCOMPARE(m_session->activeResultList(), popsUp ? &list2() : &list1());
    }

    void focusMakesTheListActive()
    {
        // A new session has no active list; focus is one of the events that sets it.
        QCOMPARE(m_session->activeResultList(), nullptr);
        ResultListGotFocus(*m_session, list2());
        QCOMPARE(m_session->activeResultList(), &list2());
        ResultListGotFocus(*m_session, list1());
        QCOMPARE(m_session->activeResultList(), &list1());
    }
};

// Runs on QCoreApplication, so the tests need no display; the lists are used as plain models
// without a view.
QTEST_GUILESS_MAIN(ListCommandsTest)
#include "tst_listcmds.moc"
