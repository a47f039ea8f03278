// Esc typed into any control of the main window asks the running job to stop.
#include "GuiHarness.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

// Sends keys straight to one control and reads the session's cancel flag afterwards. Each data row
// gets a fresh harness, because the flag has to start out unset.
class MainFormKeysTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void escapeInEveryControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("entry list") << "ProfileList";
        QTest::newRow("source results") << "ListView1";
        QTest::newRow("target results") << "ListView2";
        QTest::newRow("toolbar") << "tbrMain";
        QTest::newRow("progress bar") << "ProgressBar1";
        QTest::newRow("status panel") << "Panel1";
        QTest::newRow("window") << "MainForm";
    }

    void escapeInEveryControl()
    {
        QFETCH(QString, control);
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        // findChild() searches descendants only and would not find the window itself.
        QWidget* target =
            control == QLatin1String("MainForm") ? &gui.window : gui.window.findChild<QWidget*>(control);
        QVERIFY2(target, qPrintable(control));
        QVERIFY(!gui.session.cancelRequested());
        // An ordinary key must leave the flag alone, so the later change can be put down to Esc.
        QTest::keyClick(target, Qt::Key_A);
        QVERIFY(!gui.session.cancelRequested());
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(gui.session.cancelRequested());
    }

    void escapeInAnotherWindowIsNotTheMainWindows()
    {
        GuiHarness gui;
        gui.window.show();
        // A second top-level window in the same application: Esc handling that caught keys
        // application-wide would wrongly react to it.
        QWidget other;
        other.show();
        QTest::keyClick(&other, Qt::Key_Escape);
        QVERIFY(!gui.session.cancelRequested());
    }
};

QTEST_MAIN(MainFormKeysTest)
#include "tst_mainform_keys.moc"
