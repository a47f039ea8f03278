// The result lists in the real window: keys with their exact shift states,
// focus and right presses choosing the active list, the pop-up menu,
// double-clicks opening files and header clicks ordering the rows.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "ui/ListViews.h"

#include <QAction>
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

using Answer = Prompter::Answer;

// These strings are compared whole with what prompter.questionTexts() returns, so they must equal
// the program's question texts letter for letter, capitals included.
const QString DeleteSelectedText = QStringLiteral("Permenantly Delete Selectd Files");
const QString DeleteUncheckedText = QStringLiteral("Permenantly Delete All UnChecked Files From Disk");

} // namespace

// Each test slot gets its own window and temporary tree from init(). fill() puts rows in a model
// and their files on disk, focus() and the QTest calls send events to the view, and results are
// read back from the model, the session's active list, the prompter's record or the disk. Mind the
// two ways of counting: checked(), text(), selected() and setSelectedItem() on a list number rows
// from 1, while index() numbers them from 0.
class ResultListTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain() before it constructs the QApplication, so the isolated
    // environment is in place before Qt starts up.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Declared ahead of m_gui because members are destroyed in reverse order: the window goes
    // first and the folder its rows point into goes after it.
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<GuiHarness> m_gui;

    // The reference points into the current session, so it must not be kept beyond cleanup(),
    // which destroys m_gui. A number other than 1 gives the second list.
    ResultListModel& list(int n) { return n == 1 ? m_gui->session.listView1() : m_gui->session.listView2(); }
    ReportListView* view(int n)
    {
        // The widget is looked up by object name at each call, so the names ListView1 and
        // ListView2 are part of what these tests rely on.
        return requireChild<ReportListView>(&m_gui->window, n == 1 ? QStringLiteral("ListView1")
                                                                   : QStringLiteral("ListView2"));
    }

    // Rows "f1" ... "fn" in list n with their files on the list's side; pattern
    // gives the check marks.
    void fill(int n, const QString& pattern)
    {
        const QByteArray side = n == 1 ? "src" : "tgt";
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QByteArray name = "f" + QByteArray::number(i + 1);
            // The files are real because tests later look for them on disk: deleting must remove
            // them, and the trash test reads "content" back.
            m_tree->writeNative(side + '/' + name, "content");
            ResultRow row;
            row.name = name;
            // sourceFolder is the folder on the list's own side, and targetFolder is the opposite
            // one. For list 2 that makes sourceFolder "tgt", which is why opening its second row
            // is expected to give tgt/f2.
            row.sourceFolder = m_tree->nativePath(side);
            row.targetFolder = m_tree->nativePath(n == 1 ? "tgt" : "src");
            // The status alternates from row to row: f1 and f3 are OverWrite, f2 and f4 are
            // NewFile.
            row.status = i % 2 ? ResultStatus::NewFile : ResultStatus::OverWrite;
            row.checked = pattern[i] == QLatin1Char('1');
            row.copyOrNot = 1;
            list(n).append(row);
        }
        list(n).resort();
    }

    // Reads the marks back in the notation fill() takes, row 1 leftmost, so the two can be
    // compared directly. "1001" means that rows 1 and 4 are checked.
    QString checks(int n)
    {
        QString marks;
        for (int i = 1; i <= list(n).count(); ++i)
            marks += list(n).checked(i) ? QLatin1Char('1') : QLatin1Char('0');
        return marks;
    }

    // row counts from 1 and is lowered by one for the model index. The point is in viewport
    // coordinates, so mouse events using it must be sent to view(n)->viewport(), not to the view
    // itself.
    QPoint rowCentre(int n, int row) { return view(n)->visualRect(list(n).index(row - 1, 0)).center(); }

    void focus(int n)
    {
        view(n)->setFocus(Qt::OtherFocusReason);
        // Focus may arrive only once events have been processed, so it is waited for instead of
        // being checked straight away.
        QTRY_VERIFY_WITH_TIMEOUT(view(n)->hasFocus(), WindowWaitMs);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("tgt"));
        m_gui = std::make_unique<GuiHarness>();
        // The columns must exist before a test runs: rowCentre() measures column 0, and the header
        // test clicks sections up to number 5.
        CreateListColumns(m_gui->session);
        // A fixed size leaves empty space under a few rows, which the double-click below the rows
        // depends on.
        m_gui->window.resize(900, 700);
        m_gui->window.show();
        m_gui->window.activateWindow();
        // Key and focus tests need the active window. When this check fails in init(), QTest does
        // not run the test function that follows.
        QVERIFY(QTest::qWaitForWindowActive(&m_gui->window, WindowWaitMs));
    }

    void cleanup()
    {
        // Tests that press the right button can end with the pop-up still open, so it is closed
        // while its window exists.
        if (QMenu* menu = m_gui->window.fileMenu())
            menu->hide();
        // The window is destroyed before the folder is removed, so no row outlives the tree its
        // path names.
        m_gui.reset();
        m_tree.reset();
    }

    void focusMakesTheListActive()
    {
        // Showing and activating the window must not pick a list by itself. The later comparisons
        // are of addresses, so the session has to hand out the very model that list(n) returns.
        QCOMPARE(m_gui->session.activeResultList(), nullptr);
        focus(2);
        QCOMPARE(m_gui->session.activeResultList(), &list(2));
        focus(1);
        QCOMPARE(m_gui->session.activeResultList(), &list(1));
    }

    // Over ListView1 "&Open File" is the pop-up's default (bold) item; over ListView2 there is none.
    void rightPressPopsUpTheFileMenu_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("openIsDefault");
        QTest::newRow("ListView1") << 1 << true;
        QTest::newRow("ListView2") << 2 << false;
    }

    void rightPressPopsUpTheFileMenu()
    {
        QFETCH(int, n);
        QFETCH(bool, openIsDefault);
        fill(1, QStringLiteral("11"));
        fill(2, QStringLiteral("11"));
        // The other list is made active first, so the change to list n can only come from the
        // press. For ListView1 the test starts with list 2 active.
        focus(n == 1 ? 2 : 1);
        QMenu* menu = m_gui->window.fileMenu();
        QVERIFY(!menu->isVisible());

        // Only the press is sent here. The active list is compared at once, with no waiting, so it
        // has to change while the press is handled; the menu is given time to appear.
        QTest::mousePress(view(n)->viewport(), Qt::RightButton, {}, rowCentre(n, 2));

        QCOMPARE(m_gui->session.activeResultList(), &list(n));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WindowWaitMs);
        QCOMPARE(menu->defaultAction(),
                 openIsDefault ? m_gui->window.action(QStringLiteral("OpenFile")) : nullptr);
        // The menu's corner must lie near the pressed point, with the horizontal and vertical
        // distances added together. An offset of 15 and 20 pixels gives 35 and passes; 20 and 20
        // gives 40 and fails.
        const QPoint pressedAt = view(n)->viewport()->mapToGlobal(rowCentre(n, 2));
        QVERIFY((menu->pos() - pressedAt).manhattanLength() < 40);
        QTest::mouseRelease(view(n)->viewport(), Qt::RightButton, {}, rowCentre(n, 2));
    }

    void leftAndMiddlePressesPopUpNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void leftAndMiddlePressesPopUpNothing()
    {
        QFETCH(int, button);
        fill(2, QStringLiteral("1"));
        QTest::mouseClick(view(2)->viewport(), Qt::MouseButton(button), {}, rowCentre(2, 1));
        // Events are processed for a moment first, since a pop-up opened with a delay would slip
        // past an immediate check.
        QTest::qWait(20);
        QVERIFY(!m_gui->window.fileMenu()->isVisible());
    }

    void openFileFromThePopUpOverListView2OpensItsRow()
    {
        fill(1, QStringLiteral("11"));
        fill(2, QStringLiteral("11"));
        // Row 1 of the other list is made current as a decoy. Acting on the wrong list would open
        // src/f1, and the expected path is tgt/f2.
        list(1).setSelectedItem(1);
        QTest::mousePress(view(2)->viewport(), Qt::RightButton, {}, rowCentre(2, 2));
        QTest::mouseRelease(view(2)->viewport(), Qt::RightButton, {}, rowCentre(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(m_gui->window.fileMenu()->isVisible(), WindowWaitMs);

        // The action is triggered directly while the menu is still showing, so the row must
        // already have been settled by the right press.
        m_gui->window.action(QStringLiteral("OpenFile"))->trigger();

        QCOMPARE(m_gui->prompter.opened.size(), size_t(1));
        QCOMPARE(m_gui->prompter.opened.front(), m_tree->nativePath("tgt/f2"));
    }

    void popUpItemsActOnTheListThatWasPressed()
    {
        fill(1, QStringLiteral("00"));
        fill(2, QStringLiteral("00"));
        focus(1);
        // List 1 has the focus until this press. CheckAll is triggered right after it without a
        // wait, so the press itself must already have switched the active list.
        QTest::mousePress(view(2)->viewport(), Qt::RightButton, {}, rowCentre(2, 1));
        m_gui->window.action(QStringLiteral("CheckAll"))->trigger();
        QCOMPARE(checks(2), QStringLiteral("11"));
        QCOMPARE(checks(1), QStringLiteral("00"));
    }

    // Real key events in a focused list; questions are answered No.
    void keysInTheList_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("after");
        // Plain ints let the modifiers be joined with | and stored in an int column;
        // keysInTheList() turns them back into Qt::KeyboardModifiers.
        const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
        // Each case starts from "1001". The Delete cases end there too, because the question is
        // answered No and nothing is removed.
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << DeleteSelectedText << "1001";
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift << DeleteUncheckedText << "1001";
        // Only Shift by itself chooses the question about unchecked files. With Ctrl added, the
        // question is the one about selected files again.
        QTest::newRow("Ctrl+Shift+Delete")
            << int(Qt::Key_Delete) << (ctrl | shift) << DeleteSelectedText << "1001";
        QTest::newRow("Alt+Delete") << int(Qt::Key_Delete) << alt << DeleteSelectedText << "1001";
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << QString() << "1111";
        QTest::newRow("A") << int(Qt::Key_A) << 0 << QString() << "1001";
        // The letters act with Ctrl alone: adding Shift leaves the marks as they were, just like
        // the bare letter does.
        QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << (ctrl | shift) << QString() << "1001";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << QString() << "0000";
        // Inverting turns "1001" into "0110", a result that differs from both checking all rows
        // and unchecking them all.
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << ctrl << QString() << "0110";
        QTest::newRow("I") << int(Qt::Key_I) << 0 << QString() << "1001";
        QTest::newRow("Ctrl+Shift+I") << int(Qt::Key_I) << (ctrl | shift) << QString() << "1001";
    }

    void keysInTheList()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, question);
        QFETCH(QString, after);
        fill(1, QStringLiteral("1001"));
        // List 2 is the control: it is filled but not focused, and its marks must still be "0000"
        // after the key.
        fill(2, QStringLiteral("0000"));
        focus(1);
        // The answer is supplied in every case, also for keys that should ask nothing. The
        // recorded questions, not the answers left over, show whether something was asked.
        m_gui->prompter.answers = {Answer::No};

        QTest::keyClick(view(1), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(m_gui->prompter.questionTexts(), question.isEmpty() ? QStringList() : QStringList{question});
        QCOMPARE(checks(1), after);
        QCOMPARE(checks(2), QStringLiteral("0000"));
        QCOMPARE(list(1).count(), 4);
    }

    // A fast typist or a key-sending tool lets go of the modifier right after
    // the letter goes down: the letter's release reports none, and still the
    // key acts with the modifiers of its press. The other way round, a
    // modifier pressed only after the letter does not count.
    void keysActWithTheModifiersOfTheirPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<bool>("modifierFirst");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("after");
        QTest::newRow("Ctrl+U, Ctrl let go first")
            << int(Qt::Key_U) << int(Qt::Key_Control) << true << QString() << "0000";
        QTest::newRow("Ctrl+I, Ctrl let go first")
            << int(Qt::Key_I) << int(Qt::Key_Control) << true << QString() << "0110";
        QTest::newRow("Ctrl+A, Ctrl let go first")
            << int(Qt::Key_A) << int(Qt::Key_Control) << true << QString() << "1111";
        QTest::newRow("Shift+Delete, Shift let go first")
            << int(Qt::Key_Delete) << int(Qt::Key_Shift) << true << DeleteUncheckedText << "1001";
        // U is pressed bare and released with Ctrl held. Reading the modifiers from the release
        // would uncheck every row and give "0000" in place of "1001".
        QTest::newRow("U, then Ctrl before U's release")
            << int(Qt::Key_U) << int(Qt::Key_Control) << false << QString() << "1001";
        QTest::newRow("I, then Ctrl before I's release")
            << int(Qt::Key_I) << int(Qt::Key_Control) << false << QString() << "1001";
    }

    void keysActWithTheModifiersOfTheirPress()
    {
        QFETCH(int, key);
        QFETCH(int, modifier);
        QFETCH(bool, modifierFirst);
        QFETCH(QString, question);
        QFETCH(QString, after);
        fill(1, QStringLiteral("1001"));
        focus(1);
        m_gui->prompter.answers = {Answer::No};
        // Only Control and Shift occur in the data; a key other than Control is taken as Shift, so
        // a case with Alt would need its own branch here.
        const Qt::KeyboardModifiers held =
            modifier == Qt::Key_Control ? Qt::ControlModifier : Qt::ShiftModifier;

        if (modifierFirst) {
            QTest::keyPress(view(1), Qt::Key(modifier), held);
            QTest::keyPress(view(1), Qt::Key(key), held);
            // The modifier's own release already reports no modifier, and so does the release of
            // the letter after it. Only the two presses carry the held one.
            QTest::keyRelease(view(1), Qt::Key(modifier), Qt::NoModifier);
            QTest::keyRelease(view(1), Qt::Key(key), Qt::NoModifier);
        } else {
            QTest::keyPress(view(1), Qt::Key(key), Qt::NoModifier);
            QTest::keyPress(view(1), Qt::Key(modifier), held);
            QTest::keyRelease(view(1), Qt::Key(key), held);
            QTest::keyRelease(view(1), Qt::Key(modifier), Qt::NoModifier);
        }

        QCOMPARE(m_gui->prompter.questionTexts(), question.isEmpty() ? QStringList() : QStringList{question});
        QCOMPARE(checks(1), after);
    }

    // Ctrl+A checks every row; it must not also select them all for the next Delete.
    void ctrlASelectsNothing()
    {
        fill(1, QStringLiteral("000"));
        focus(1);
        // Starting from no marks and no selection, the key must change the first and leave the
        // second alone.
        QTest::keyClick(view(1), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(checks(1), QStringLiteral("111"));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!list(1).selected(i));
    }

    // Del, answered Yes, moves the selected file to the desktop's Trash (here
    // the test's own $XDG_DATA_HOME/Trash), with the information a file
    // manager restores it by.
    void deleteMovesTheFileToTheTrash()
    {
        fill(1, QStringLiteral("10"));
        list(1).setSelectedItem(1);
        list(1).setSelected(1, true);
        focus(1);
        // The name is taken before the key is sent, because row 1 belongs to another file once the
        // deletion is done.
        const QString name = list(1).text(1);
        const QString original = m_tree->path(QStringLiteral("src/") + name);
        m_gui->prompter.answers = {Answer::Yes};

        QTest::keyClick(view(1), Qt::Key_Delete);

        QCOMPARE(m_gui->prompter.questionTexts(), QStringList{DeleteSelectedText});
        QVERIFY(!QFileInfo::exists(original));
        // The path is built from the environment variable at run time, so the test looks in the
        // same place as the program does.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
        QFile kept(trash + QStringLiteral("/files/") + name);
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        QCOMPARE(kept.readAll(), QByteArray("content"));
        // The freedesktop trash layout keeps the file itself under files and a record of the same
        // name, ending in .trashinfo, under info.
        QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        QVERIFY2(info.open(QIODevice::ReadOnly), qPrintable(info.fileName()));
        const QByteArray restore = info.readAll();
        // The record stores the path percent-encoded with its slashes left as they are, so a space
        // in the folder name would be looked for as %20.
        QVERIFY2(restore.startsWith("[Trash Info]") && restore.contains("\nPath=") &&
                     restore.contains(QUrl::toPercentEncoding(original, "/")) &&
                     restore.contains("DeletionDate="),
                 restore.constData());
        QCOMPARE(list(1).count(), 1);
    }

    // Holding a key down repeats its press and release: only the real release counts.
    void repeatedKeyReleaseDoesNothing()
    {
        fill(1, QStringLiteral("10"));
        focus(1);
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_I, Qt::ControlModifier, QString(), true);
        QApplication::sendEvent(view(1), &repeat);
        QCOMPARE(checks(1), QStringLiteral("10"));
    }

    void spaceTurnsTheCurrentRowsMarkOver()
    {
        fill(2, QStringLiteral("11"));
        focus(2);
        // Row 2 is made current first, so Space must clear the second mark alone and turn "11"
        // into "10".
        list(2).setSelectedItem(2);
        QTest::keyClick(view(2), Qt::Key_Space);
        QCOMPARE(checks(2), QStringLiteral("10"));
    }

    void deleteKeyDeletesTheSelectedFiles()
    {
        fill(2, QStringLiteral("111"));
        focus(2);
        QTest::mouseClick(view(2)->viewport(), Qt::LeftButton, {}, rowCentre(2, 1));
        // The Ctrl click adds row 3 to the selection and leaves row 2 out, so the deletion has to
        // cope with a gap between its rows.
        QTest::mouseClick(view(2)->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2, 3));
        QVERIFY(list(2).selected(1) && !list(2).selected(2) && list(2).selected(3));
        m_gui->prompter.answers = {Answer::Yes};

        QTest::keyClick(view(2), Qt::Key_Delete);

        QCOMPARE(m_gui->prompter.questionTexts(), QStringList{DeleteSelectedText});
        QCOMPARE(view(2)->model()->rowCount(), 1);
        // The row that was not selected moves up to row 1, and its file is the only one of the
        // three still on disk.
        QCOMPARE(list(2).text(1), QStringLiteral("f2"));
        QVERIFY(!m_tree->exists(QStringLiteral("tgt/f1")));
        QVERIFY(m_tree->exists(QStringLiteral("tgt/f2")));
        QVERIFY(!m_tree->exists(QStringLiteral("tgt/f3")));
    }

    void deleteKeyInAnEmptyListAsksNothingButShiftDeleteAsks()
    {
        focus(1);
        m_gui->prompter.answers = {Answer::No};
        QTest::keyClick(view(1), Qt::Key_Delete);
        QVERIFY(m_gui->prompter.questions.empty());
        // The record is not emptied between the two keys, so a list of exactly one question
        // afterwards also confirms that plain Delete asked nothing.
        QTest::keyClick(view(1), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(m_gui->prompter.questionTexts(), QStringList{DeleteUncheckedText});
    }

    void doubleClickOpensTheRowOnTheListsSide_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("ListView1") << 1 << QByteArray("src/f2");
        QTest::newRow("ListView2") << 2 << QByteArray("tgt/f2");
    }

    void doubleClickOpensTheRowOnTheListsSide()
    {
        QFETCH(int, n);
        QFETCH(QByteArray, file);
        fill(1, QStringLiteral("111"));
        fill(2, QStringLiteral("111"));
        // No click or focus comes before this, so the double-click must find the list and the row
        // by itself. It is made of several mouse events, and the file must still be opened just
        // once.
        QTest::mouseDClick(view(n)->viewport(), Qt::LeftButton, {}, rowCentre(n, 2));
        QCOMPARE(m_gui->prompter.opened.size(), size_t(1));
        QCOMPARE(m_gui->prompter.opened.front(), m_tree->nativePath(file));
    }

    void doubleClickBelowTheRowsOpensTheCurrentRow()
    {
        fill(1, QStringLiteral("11"));
        QTest::mouseClick(view(1)->viewport(), Qt::LeftButton, {}, rowCentre(1, 1));
        // The point lies 5 pixels above the viewport's lower edge, far beneath the two rows. The
        // next check makes sure that no row is there.
        const QPoint below(rowCentre(1, 2).x(), view(1)->viewport()->height() - 5);
        QVERIFY(!list(1).index(0, 0).isValid() || view(1)->indexAt(below) == QModelIndex());
        QTest::mouseDClick(view(1)->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(m_gui->prompter.opened.size(), size_t(1));
        // The expected file is f1, the row clicked earlier, and not f2, which lies nearer to the
        // double-click.
        QCOMPARE(m_gui->prompter.opened.front(), m_tree->nativePath("src/f1"));
    }

    void doubleClickInAnEmptyListOpensNothing()
    {
        QTest::mouseDClick(view(2)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(m_gui->prompter.opened.empty());
    }

    // The lists keep their rows in ascending order of the column whose header was clicked.
    void headerClickOrdersTheRows_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("order");
        // The capital B shows that case is ignored: compared by character code, "B.txt" would come
        // before "a.txt".
        QTest::newRow("Name") << 0 << QStringList{"a.txt", "B.txt", "c.txt"};
        // Equal texts keep their order: the rows as they were appended.
        QTest::newRow("Status") << 3 << QStringList{"c.txt", "a.txt", "B.txt"};
        QTest::newRow("Source") << 1 << QStringList{"c.txt", "B.txt", "a.txt"};
    }

    void headerClickOrdersTheRows()
    {
        QFETCH(int, section);
        QFETCH(QStringList, order);
        // The rows are appended in reverse order of name, so the Name case needs a real
        // reordering. Their folders need not exist, since only the texts and the status are
        // compared.
        const std::tuple<QByteArray, QByteArray, ResultStatus> rows[] = {
            {"c.txt", "/one", ResultStatus::NewFile},
            {"B.txt", "/two", ResultStatus::OverWrite},
            {"a.txt", "/zzz", ResultStatus::NewFile},
        };
        for (const auto& [name, folder, status] : rows) {
            ResultRow row;
            row.name = name;
            row.sourceFolder = folder;
            row.status = status;
            list(1).append(row);
        }
        QHeaderView* header = view(1)->header();
        // Click another header first, so that each case sees a real change.
        const int other = section == 5 ? 4 : 5;
        // sectionViewportPosition() gives the section's left edge as it is currently scrolled. The
        // click lands 5 pixels inside it, at half the header's height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(other) + 5, header->height() / 2));
        QCOMPARE(list(1).sortKey(), other);

        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));

        QCOMPARE(list(1).sortKey(), section);
        // The names are read through the view's own model, in the order the rows are shown, rather
        // than from the list's stored rows.
        QStringList shown;
        for (int row = 0; row < view(1)->model()->rowCount(); ++row)
            shown << view(1)->model()->index(row, 0).data().toString();
        QCOMPARE(shown, order);
        QCOMPARE(header->sortIndicatorSection(), section);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void rowsKeepTheScanOrderUntilAHeaderClick()
    {
        QVERIFY(!list(1).isSorted());
        QVERIFY(!list(2).isSorted());
        QVERIFY(!view(2)->header()->isSortIndicatorShown());
    }

    // With Show File Icons on, every row draws its file type's icon. Types
    // without one of their own share the style's picture, in both lists.
    void rowsDrawTheirFileTypesIcon()
    {
        // The made-up extensions stand for unknown file types. Two names share one, so sharing a
        // picture is tested both within a type and across types.
        const QStringList names{"a.velmoraone", "b.velmoratwo", "c.velmoraone"};
        for (int n = 1; n <= 2; ++n) {
            for (const QString& name : names) {
                ResultRow row;
                row.name = name.toUtf8();
                row.sourceFolder = m_tree->nativePath(n == 1 ? "src" : "tgt");
                row.targetFolder = m_tree->nativePath(n == 1 ? "tgt" : "src");
                row.status = ResultStatus::NewFile;
                // fill() leaves the second argument at its default. Here it is true, and the loop
                // below expects an icon key for each row added this way.
                list(n).append(row, true);
            }
        }
        QList<qint64> pictures;
        for (int n = 1; n <= 2; ++n) {
            auto* delegate = qobject_cast<IconDelegate*>(view(n)->itemDelegate());
            QVERIFY(delegate);
            for (int r = 0; r < int(names.size()); ++r) {
                const QString key = list(n).index(r, 0).data(ListViewModel::IconKeyRole).toString();
                QVERIFY(!key.isEmpty());
                const QIcon icon = delegate->iconFor(key);
                QVERIFY(!icon.isNull());
                // An icon can be non-null and still yield no picture, so one is asked for at 16
                // pixels as well.
                QVERIFY(!icon.pixmap(16).isNull());
                pictures.append(icon.cacheKey());
            }
        }
        // A theme with its own icon for such files makes the single shared picture unpredictable,
        // so only the last comparison is skipped; the checks in the loop have already run.
        if (!QFileIconProvider().icon(QFileInfo(names[0])).isNull())
            QSKIP("the desktop's theme has an icon for files of unknown types");
        // Two lists of three rows give six cache keys. Copies of one icon have the same key, so
        // the set must shrink to one.
        QCOMPARE(QSet<qint64>(pictures.begin(), pictures.end()).size(), 1);
    }

    void listsHaveTheirAccessibleNames()
    {
        QCOMPARE(view(1)->accessibleName(), QStringLiteral("Source Files"));
        QCOMPARE(view(2)->accessibleName(), QStringLiteral("Target Files"));
    }
};

QTEST_MAIN(ResultListTest)
#include "tst_resultlist.moc"
