// The scan driven through the real window: its menus and toolbar, the status
// panels it shows, the questions it asks, and the three ways to stop it.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>

// Runs scans by triggering the window's own menu and toolbar actions, then checks the panel texts,
// the rows in ListView1 and what the prompter recorded. Each test gets a fresh folder tree and
// window from init(), fills the tree, adds profile entries that point into it, and triggers the
// action. The scan has ended when trigger() returns, so answers must be queued before it and
// results can be read straight after. The cancel test therefore has to send its input from a timer
// that fires inside trigger().
class ScanWindowTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    std::unique_ptr<TempTree> m_tree;
    // Declared after m_tree and reset first in cleanup(), so the window and its session are gone
    // before the folders their entries name are removed.
    std::unique_ptr<GuiHarness> m_gui;

    void addEntry(const QString& source, const QString& target)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(source);
        entry.target = m_tree->path(target);
        entry.appendRow(m_gui->session.profileList());
    }

    // Panels count from 1, matching the object names Panel1 to Panel5.
    QString panel(int n) const
    {
        return requireChild<QLabel>(&m_gui->window, QStringLiteral("Panel%1").arg(n))->text();
    }

    QAction* menuAction(const char* name) const
    {
        return requireChild<QAction>(&m_gui->window, QLatin1String(name));
    }

    // Looks only among the actions on tbrMain, so an action of the same name elsewhere in the
    // window is not taken for the button. Gives nullptr when the toolbar has none.
    QAction* toolbarButton(const char* key) const
    {
        const auto* toolbar = requireChild<QToolBar>(&m_gui->window, QStringLiteral("tbrMain"));
        for (QAction* action : toolbar->actions()) {
            if (action->objectName() == QLatin1String(key))
                return action;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_gui = std::make_unique<GuiHarness>();
        CreateListColumns(m_gui->session);
        m_gui->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_gui->window, WindowWaitMs));
    }

    void cleanup()
    {
        m_gui.reset();
        m_tree.reset();
    }

    void emptyProfileFromTheToolbar()
    {
        QAction* scan = toolbarButton("Scan");
        QVERIFY(scan);
        scan->trigger();
        // The two trailing blanks matter: a window that has not scanned shows "Ready" without
        // them, so this text also proves that the scan ran to its end.
        QCOMPARE(panel(1), QStringLiteral("Ready  "));
        QCOMPARE(panel(2), QStringLiteral("Source Files: 0"));
        QCOMPARE(panel(3), QStringLiteral("Source Size: 0KB"));
        QCOMPARE(panel(4), QStringLiteral("Target Files: 0"));
        QCOMPARE(panel(5), QStringLiteral("Target Size: 0KB"));
        QCOMPARE(m_gui->prompter.beeps, 1);
    }

    void missingFolderAnswered_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    void missingFolderAnswered()
    {
        QFETCH(bool, create);
        m_tree->write(QStringLiteral("src/a.txt"), "a");
        m_tree->write(QStringLiteral("src/sub/b.txt"), "b");
        addEntry(QStringLiteral("src"), QStringLiteral("target"));
        // Queued before the trigger, because the question is asked and answered while trigger() is
        // still running.
        m_gui->prompter.answers = {create ? Prompter::Answer::Yes : Prompter::Answer::No};
        menuAction("ScanCmd")->trigger();
        QCOMPARE(m_gui->prompter.questions.size(), size_t(1));
        QCOMPARE(m_gui->prompter.questions.front().text,
                 QStringLiteral("The Folder   ") + m_tree->path(QStringLiteral("target")) +
                     QStringLiteral("   does not Exist , Create it ?"));
        QCOMPARE(m_tree->exists(QStringLiteral("target")), create);
        // After Yes the new target is empty, so a.txt and sub/b.txt are both listed, which makes
        // 2. After No the entry yields no rows, although its source holds the same two files.
        QCOMPARE(m_gui->session.listView1().count(), create ? 2 : 0);
        QCOMPARE(panel(2), create ? QStringLiteral("Source Files: 2") : QStringLiteral("Source Files: 0"));
        QCOMPARE(panel(1), QStringLiteral("Ready  "));
    }

    void scanOnlyFromTheEntryMenu_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("listed");
        // The expected counts follow from the files: s1 holds one and s2 holds two, one of them in
        // a subfolder. Row 2 alone gives 2, rows 1 and 2 give 1 + 2 = 3. With nothing selected the
        // result is 0, not a scan of the whole profile.
        QTest::newRow("none selected") << QList<int>{} << 0;
        QTest::newRow("one selected") << QList<int>{2} << 2;
        QTest::newRow("two selected") << QList<int>{1, 2} << 3;
    }

    void scanOnlyFromTheEntryMenu()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, listed);
        m_tree->write(QStringLiteral("s1/one.txt"), "1");
        m_tree->write(QStringLiteral("s2/two.txt"), "2");
        m_tree->write(QStringLiteral("s2/deeper/three.txt"), "3");
        m_tree->makeFolder(QStringLiteral("t1"));
        m_tree->makeFolder(QStringLiteral("t2"));
        addEntry(QStringLiteral("s1"), QStringLiteral("t1"));
        addEntry(QStringLiteral("s2"), QStringLiteral("t2"));
        for (int row : selected)
            m_gui->session.profileList().setSelected(row, true);
        menuAction("ScanOnly")->trigger();
        QCOMPARE(m_gui->session.listView1().count(), listed);
        QCOMPARE(panel(2), QStringLiteral("Source Files: %1").arg(listed));
        QCOMPARE(m_gui->prompter.beeps, 1);
        QVERIFY(m_gui->prompter.questions.empty());
    }

    void cancelMidScan_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("whileComparing");
        // Three ways to stop, each in both phases of the scan, give six rows.
        for (const char* how : {"Esc", "Cancel button", "double-click on panel 1"}) {
            QTest::addRow("%s while walking", how) << QString::fromLatin1(how) << false;
            QTest::addRow("%s while comparing", how) << QString::fromLatin1(how) << true;
        }
    }

    void cancelMidScan()
    {
        QFETCH(QString, how);
        QFETCH(bool, whileComparing);
        for (int i = 0; i < 200; ++i)
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), "x");
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));
        // The same pair a second time, so work remains after the first entry and a cancel has to
        // end the whole scan, not just the entry in hand.
        addEntry(QStringLiteral("src"), QStringLiteral("dst"));

        Session& session = m_gui->session;
        int ticks = 0;
        bool sent = false;
        QTimer stopper;
        // A zero interval makes the timer due each time events are handled. During the scan it can
        // fire only when the scan lets the window have its turn.
        stopper.setInterval(0);
        connect(&stopper, &QTimer::timeout, this, [&] {
            // While walking, the 50th tick that finds "Scanning" in panel 1 is the moment; other
            // ticks are not counted, since && stops before ++ticks. While comparing, the moment is
            // the first listed row.
            const bool due = whileComparing ? session.listView1().count() >= 1
                                            : panel(1) == QLatin1String("Scanning") && ++ticks == 50;
            if (sent || !due)
                return;
            // Set before the input goes out, so the lambda sends nothing more if it is entered
            // again while that input is being handled.
            sent = true;
            if (how == QLatin1String("Esc"))
                QTest::keyClick(requireChild<QWidget>(&m_gui->window, QStringLiteral("ListView1")),
                                Qt::Key_Escape);
            else if (how == QLatin1String("Cancel button"))
                toolbarButton("Cancel")->trigger();
            else
                QTest::mouseDClick(requireChild<QLabel>(&m_gui->window, QStringLiteral("Panel1")),
                                   Qt::LeftButton);
        });
        stopper.start();
        menuAction("ScanCmd")->trigger();
        stopper.stop();

        // Fails if the scan finished before the chosen moment came, in which case the checks below
        // would say nothing about cancelling.
        QVERIFY(sent);
        QCOMPARE(panel(1), QStringLiteral("Canceled"));
        // Seen within one file or row: nothing more is listed after it.
        QCOMPARE(session.listView1().count(), whileComparing ? 1 : 0);
        QCOMPARE(panel(2), QStringLiteral("Source Files: %1").arg(session.listView1().count()));
    }
};

QTEST_MAIN(ScanWindowTest)
#include "tst_scan_window.moc"
