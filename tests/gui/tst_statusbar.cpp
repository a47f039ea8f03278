// StatusBar1: five panels with their widths and texts, what a double-click on
// each does, and Show Status Bar leaving the bar's strip empty.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "ui/ErrorsForm.h"
#include "ui/StatusPanel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include <cmath>

// Checks the status bar through the session that feeds it: texts and progress set on the session
// must reach the panel labels and the progress bar, at once between jobs and held back while the
// busy pointer shows. Other tests resize the shown window to measure the panels and the cutting of
// long texts, double-click the panels, and hide and show the bar. Each test builds its own
// GuiHarness, so no state passes from one to the next. Those that depend on real sizes or mouse
// input first wait until the window is exposed.
class StatusBarTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void fivePanelsReadyAtStart()
    {
        GuiHarness gui;
        QStatusBar* bar = gui.window.statusBar();
        QCOMPARE(bar->objectName(), QStringLiteral("StatusBar1"));
        // Direct children only, so a label nested inside another widget of the bar would not be
        // counted as a panel.
        const QList<QLabel*> panels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(panels.size(), 5);
        QCOMPARE(gui.window.panelLabel(1)->text(), QStringLiteral("Ready"));
        for (int panel = 2; panel <= 5; ++panel)
            QCOMPARE(gui.window.panelLabel(panel)->text(), QString());
    }

    void panelsShowTheSessionsTexts()
    {
        GuiHarness gui;
        gui.session.setPanel(3, QStringLiteral("Errors : 2"));
        // The trailing blank has to arrive as well: the label shows the session's text unchanged.
        gui.session.setPanel(1, QStringLiteral("Canceled "));
        QCOMPARE(gui.window.panelLabel(3)->text(), QStringLiteral("Errors : 2"));
        QCOMPARE(gui.window.panelLabel(1)->text(), QStringLiteral("Canceled "));
    }

    void drawnAtTheWindowsTurnsDuringAJob_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the window's turn") << "turn";
        QTest::newRow("the busy pointer goes") << "pointer";
        QTest::newRow("a question") << "question";
    }

    // While a job shows the busy pointer, the panels and the progress bar are
    // drawn when the window gets its turn, before a question and when the
    // pointer goes, not at every change: a synchronisation changes them for
    // every file. Between jobs, at once.
    void drawnAtTheWindowsTurnsDuringAJob()
    {
        QFETCH(QString, then);
        GuiHarness gui;
        gui.session.setProgressRange(0, 100);
        gui.session.setBusyPointer(true);
        // Three changes in a row without a turn for the window. Only the last, "file 3" and 30,
        // may ever be seen.
        for (int file = 1; file <= 3; ++file) {
            gui.session.setPanel(2, QStringLiteral("file %1").arg(file));
            gui.session.setProgressValue(file * 10);
        }
        // Still the state from before the loop, which shows that the changes were held back and
        // not drawn one by one.
        QCOMPARE(gui.window.panelLabel(2)->text(), QString());
        QCOMPARE(gui.window.progressBar()->value(), 0);
        if (then == QLatin1String("turn")) {
            gui.session.yieldNow();
        } else if (then == QLatin1String("pointer")) {
            gui.session.setBusyPointer(false);
        } else {
            // The answer is queued first because askYesNo() returns with it. The question goes
            // through the session's host, the path on which the held changes must be drawn before
            // anyone is asked.
            gui.prompter.answers.push_back(Prompter::Answer::Yes);
            const Prompter::Question question{QStringLiteral("Go on?"), QString(), Prompter::Icon::Question,
                                              Prompter::Answer::Yes};
            QCOMPARE(gui.session.host().askYesNo(question), Prompter::Answer::Yes);
        }
        QCOMPARE(gui.window.panelLabel(2)->text(), QStringLiteral("file 3"));
        // The bar has its own scale, so the value is compared as a share of its maximum: 30 in a
        // range of 0 to 100 is 0.3, which on a maximum of 1000 would be 300.
        QCOMPARE(gui.window.progressBar()->value(),
                 int(std::lround(0.3 * gui.window.progressBar()->maximum())));
        // Ends the job for the "turn" and "question" rows; in the "pointer" row it has already
        // ended. The next text must then show without a turn.
        gui.session.setBusyPointer(false);
        gui.session.setPanel(2, QStringLiteral("done"));
        QCOMPARE(gui.window.panelLabel(2)->text(), QStringLiteral("done"));
    }

    // Panel 1 is half as wide as each of the others, whatever the texts say.
    void panelWidths_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("longText");
        QTest::newRow("800, short texts") << 800 << QString();
        QTest::newRow("1280, long file name") << 1280 << QString(200, QLatin1Char('x'));
        QTest::newRow("640, long file name") << 640 << QString(80, QLatin1Char('y'));
    }

    void panelWidths()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, longText);
        GuiHarness gui;
        // Set before the window is shown, so a long text has its chance to widen panel 2 when the
        // layout is first made.
        gui.session.setPanel(2, longText);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(windowWidth, 600);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.width(), windowWidth, WindowWaitMs);
        // Lets events still pending after the resize be handled before the panels are measured.
        QTest::qWait(0);
        const int first = gui.window.panelLabel(1)->width();
        // The sum of all five widths is checked at the end against nine tenths of the bar: a bar
        // 800 wide needs more than 720. Correct proportions alone would also hold for five tiny
        // panels.
        int total = first;
        for (int panel = 2; panel <= 5; ++panel) {
            const int width = gui.window.panelLabel(panel)->width();
            // Whole pixels make an exact double impossible at some widths. Sharing 800 as
            // 1:2:2:2:2 gives about 88.9 and 177.8; with 88 and 178 the difference is 178 - 176 =
            // 2, still accepted.
            QVERIFY2(std::abs(width - 2 * first) <= 2,
                     qPrintable(QStringLiteral("panel %1: %2 against %3").arg(panel).arg(width).arg(first)));
            total += width;
        }
        // Together they span the bar.
        QVERIFY(total > gui.window.statusBar()->width() * 9 / 10);
    }

    // A text longer than its panel is drawn cut with "…" and shown whole in
    // the panel's tooltip; one that fits has no tooltip. The text itself
    // stays whole.
    void longPanelTextsAreWholeInTheTooltip_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        // Panel 1 gets about a ninth of the width: some 35 pixels of 320, too few for "Comparing",
        // but some 142 of 1280.
        QTest::newRow("Comparing, narrow window") << 320 << 1 << "Comparing" << true;
        QTest::newRow("Comparing, wide window") << 1280 << 1 << "Comparing" << false;
        QTest::newRow("a long file name")
            << 800 << 2 << "/home/ann/" + QString(120, QLatin1Char('x')) << true;
        QTest::newRow("a short file name") << 800 << 2 << "/home/ann/a.txt" << false;
    }

    void longPanelTextsAreWholeInTheTooltip()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, panel);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(windowWidth, 600);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.width(), windowWidth, WindowWaitMs);
        gui.session.setPanel(panel, text);
        auto* label = qobject_cast<StatusPanel*>(gui.window.panelLabel(panel));
        QVERIFY(label);
        // text() must keep the whole text even when the panel draws less; shownText() is what is
        // drawn. Code that reads the label back therefore does not depend on the window's width.
        QCOMPARE(label->text(), text);
        QCOMPARE(label->shownText() != text, cut);
        if (cut)
            QVERIFY2(label->shownText().endsWith(QChar(0x2026)), qPrintable(label->shownText()));
        // Sent by hand instead of resting the pointer on the panel, so the test needs no hover
        // delay. The tooltip is read only after this event, which leaves the panel free to set it
        // as late as the hover.
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &hover);
        QCOMPARE(label->toolTip(), cut ? text : QString());
    }

    void doubleClickOnPanelOneStopsTheJob()
    {
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QTest::mouseDClick(gui.window.panelLabel(1), Qt::LeftButton);
        // No job is running here, so the request stays set and can be read after the click.
        QVERIFY(gui.session.cancelRequested());
        QCOMPARE(gui.prompter.beeps, 0);
    }

    // Panel 3 opens the error window modally, even with no errors listed.
    void doubleClickOnPanelThreeShowsTheErrors()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QWidget* shown = nullptr;
        // Must be set up before the double-click: the error window is modal and holds
        // mouseDClick() until it closes, so only this callback can close it.
        onNextModal([&shown](QWidget* modal) {
            shown = modal;
            modal->close();
        });
        QTest::mouseDClick(gui.window.panelLabel(3), Qt::LeftButton);
        QCOMPARE(shown, gui.window.errorsForm());
        // Once: a second window would wait here for a person.
        QTest::qWait(50);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Opening the errors must not count as the stop that a double-click on panel 1 asks for.
        QVERIFY(!gui.session.cancelRequested());
    }

    void doubleClickOnOtherPanelsDoesNothing_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("2") << 2;
        QTest::newRow("4") << 4;
        QTest::newRow("5") << 5;
    }

    void doubleClickOnOtherPanelsDoesNothing()
    {
        QFETCH(int, panel);
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QTest::mouseDClick(gui.window.panelLabel(panel), Qt::LeftButton);
        // Gives a window opened with a short delay time to appear before the checks that there is
        // none.
        QTest::qWait(20);
        QVERIFY(!gui.session.cancelRequested());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!gui.window.errorsForm()->isVisible());
    }

    // Hiding the bar moves nothing: its strip stays empty; showing it puts it back there.
    void showStatusBarLeavesAnEmptyStrip()
    {
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(900, 650);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), QSize(900, 650), WindowWaitMs);
        QStatusBar* bar = gui.window.statusBar();
        // Taken once the size has settled, since both the hidden and the shown state are compared
        // with these exact rectangles.
        const QRect strip = bar->geometry();
        QHash<QString, QRect> places;
        for (const char* name : {"ProfileList", "ListView1", "ListView2", "Label5", "tbrMain"})
            places.insert(QLatin1String(name),
                          gui.window.findChild<QWidget*>(QLatin1String(name))->geometry());
        QAction* toggle = gui.window.action(QStringLiteral("ShowStatusBarMnu"));

        toggle->trigger();

        QVERIFY(!bar->isVisible());
        QVERIFY(!toggle->isChecked());
        QVERIFY(!gui.session.marks().showStatusBar);
        // Had the layout given the strip's room to the other widgets, at least one of these
        // rectangles would have changed.
        for (auto it = places.cbegin(); it != places.cend(); ++it)
            QCOMPARE(gui.window.findChild<QWidget*>(it.key())->geometry(), it.value());
        // childAt() skips hidden widgets, so the middle of the strip must give no child at all or
        // the bare central widget. Anything else would mean that another widget had moved in.
        const QWidget* atStrip = gui.window.childAt(strip.center());
        QVERIFY(atStrip == nullptr || atStrip == gui.window.centralWidget());

        toggle->trigger();

        QVERIFY(bar->isVisible());
        QVERIFY(toggle->isChecked());
        QVERIFY(gui.session.marks().showStatusBar);
        QCOMPARE(bar->geometry(), strip);
        QCOMPARE(gui.window.childAt(strip.center())->window(), &gui.window);
        // The topmost widget at that point may be a panel inside the bar or the bar itself,
        // depending on where the centre falls.
        QVERIFY(bar->isAncestorOf(gui.window.childAt(strip.center())) ||
                gui.window.childAt(strip.center()) == bar);
    }

    // A screen reader reads each panel's text.
    void panelsReadTheirTexts()
    {
        GuiHarness gui;
        gui.session.setPanel(2, QStringLiteral("Source Files: 12"));
        // Qt keeps these interfaces and frees them itself, so the test must not delete them. The
        // query gives null for an object without one, hence the check before use.
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(gui.window.panelLabel(1));
        QAccessibleInterface* second = QAccessible::queryAccessibleInterface(gui.window.panelLabel(2));
        QVERIFY(first && second);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Ready"));
        QCOMPARE(second->text(QAccessible::Name), QStringLiteral("Source Files: 12"));
        // The name carries only the changing text, so the description is what tells a listener
        // which panel it is.
        QCOMPARE(second->text(QAccessible::Description), QStringLiteral("Status panel 2"));
    }
};

QTEST_MAIN(StatusBarTest)
#include "tst_statusbar.moc"
