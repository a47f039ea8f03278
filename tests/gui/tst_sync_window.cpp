// Copy All and the Synchronize command started from the real window: the
// toolbar buttons, the pop-up items over the entry list, the status panels,
// the progress bar and the closing notice of a Copy All with failures.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "platform/FileSystem.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <sys/stat.h>

// Starts copying through the window's own toolbar and menu actions, on real files in a temporary
// tree, and then compares the files with what the window and the scripted prompter report. The
// Copy All tests fill the profile list with pairs of folders, while the Synchronize test puts a
// finished row into the result list. The commands have done their work by the time the call
// returns, so the checks follow without waiting.
class SyncWindowTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Adds one row with the source in the first column and the target as sub-item 1. The folders
    // are not created here, so a target may be missing when the copy starts.
    static void addEntry(GuiHarness& gui, const TempTree& tree, const QString& source, const QString& target)
    {
        TextListModel& list = gui.session.profileList();
        const int r = list.add(tree.path(source));
        list.setSubItem(r, 1, tree.path(target));
    }

private Q_SLOTS:
    void toolbarCopyAllCopiesEveryEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("ST") << "ST";
        QTest::newRow("TS") << "TS";
    }

    void toolbarCopyAllCopiesEveryEntry()
    {
        QFETCH(QString, key);
        TempTree tree;
        const bool toTarget = key == QLatin1String("ST");
        // The files are laid on the side that is copied from: "ST" starts with src1/sub/f.txt and
        // must produce dst1/sub/f.txt, and "TS" does the reverse.
        for (int i = 1; i <= 2; ++i)
            tree.write(QStringLiteral("%1%2/sub/f.txt").arg(toTarget ? "src" : "dst").arg(i), "f",
                       1000000000);
        GuiHarness gui;
        CreateListColumns(gui.session);
        addEntry(gui, tree, QStringLiteral("src1"), QStringLiteral("dst1"));
        addEntry(gui, tree, QStringLiteral("src2"), QStringLiteral("dst2"));
        gui.window.show();
        gui.window.toolbarButtonClick(key);
        for (int i = 1; i <= 2; ++i)
            QVERIFY(tree.exists(QStringLiteral("%1%2/sub/f.txt").arg(toTarget ? "dst" : "src").arg(i)));
        QCOMPARE(gui.window.panelLabel(1)->text(), QStringLiteral("Ready"));
        QCOMPARE(gui.prompter.beeps, 2);
        auto* bar = gui.window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        QVERIFY(bar);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(gui.prompter.notices.empty());
    }

    void popupCopiesTheSelectedEntryOnly()
    {
        TempTree tree;
        tree.write(QStringLiteral("src1/a.txt"), "a", 1000000000);
        tree.write(QStringLiteral("src2/b.txt"), "b", 1000000000);
        GuiHarness gui;
        CreateListColumns(gui.session);
        addEntry(gui, tree, QStringLiteral("src1"), QStringLiteral("dst1"));
        addEntry(gui, tree, QStringLiteral("src2"), QStringLiteral("dst2"));
        gui.window.show();
        // Rows count from 1, so this selects the src2 entry.
        gui.session.profileList().setSelectedItem(2);
        gui.window.action(QStringLiteral("STOnlyMnu"))->trigger();
        // Not even the folder may exist, which shows that the first entry was left alone
        // altogether.
        QVERIFY(!tree.exists(QStringLiteral("dst1")));
        QCOMPARE(tree.read(QStringLiteral("dst2/b.txt")), QByteArray("b"));
        // Two beeps for a single entry, as for the two entries of the toolbar test: the number
        // does not follow the entries.
        QCOMPARE(gui.prompter.beeps, 2);
    }

    void copyAllWithFailuresEndsWithANotice()
    {
        TempTree tree;
        tree.write(QStringLiteral("src/locked.txt"), "new", 1100000000);
        tree.write(QStringLiteral("dst/locked.txt"), "kept", 1000000000);
        // A target that may only be read makes the copy fail with EACCES, whose system text the
        // notice must contain.
        QVERIFY(::chmod(QFile::encodeName(tree.path(QStringLiteral("dst/locked.txt"))).constData(), 0444) ==
                0);
        GuiHarness gui;
        CreateListColumns(gui.session);
        addEntry(gui, tree, QStringLiteral("src"), QStringLiteral("dst"));
        gui.window.show();
        gui.window.action(QStringLiteral("STMnu"))->trigger();
        // Checked before front() is used, as a failed comparison leaves the test and an empty list
        // has no front.
        QCOMPARE(gui.prompter.notices.size(), size_t(1));
        QVERIFY(gui.prompter.notices.front().text.contains(SystemErrorText(EACCES)));
        // The failure is told in the notice only; the list behind the error window stays empty.
        QCOMPARE(gui.session.errorsList().count(), 0);
        QCOMPARE(tree.read(QStringLiteral("dst/locked.txt")), QByteArray("kept"));
    }

    void synchronizeFromTheMenuShowsItsPanels()
    {
        TempTree tree;
        tree.write(QStringLiteral("src/a.txt"), QByteArray(3 * 1024, 'a'), 1100000000);
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        // Filled by hand because no scan runs here. The time and both sizes have to agree with the
        // file written above: 3072 bytes are 3 KB.
        ResultRow row;
        row.name = "a.txt";
        row.sourceFolder = QFile::encodeName(tree.path(QStringLiteral("src")));
        // Neither dst nor dst/new exists yet, so the copy has to create both.
        row.targetFolder = QFile::encodeName(tree.path(QStringLiteral("dst/new")));
        // The LL suffix makes this a 64-bit multiplication; the result, 1.1e18, would overflow an
        // int.
        row.modifiedNs = 1100000000LL * 1000000000;
        row.sizeBytes = 3 * 1024;
        row.sizeKB = 3;
        row.copyOrNot = 1;
        gui.session.listView1().append(row);
        gui.session.totals().sourceFileCount = 1;
        gui.window.action(QStringLiteral("SyncCmd"))->trigger();
        QCOMPARE(tree.read(QStringLiteral("dst/new/a.txt")), QByteArray(3 * 1024, 'a'));
        // Panel 1 ends with two blanks here, unlike the plain "Ready" after a Copy All, and the
        // comparison is exact.
        const QStringList expected{"Ready  ", "", "Errors : 0", "1 of 1  Files copied", "3 KB Copied"};
        for (int panel = 1; panel <= 5; ++panel)
            QCOMPARE(gui.window.panelLabel(panel)->text(), expected[panel - 1]);
        QCOMPARE(gui.prompter.beeps, 1);
    }
};

QTEST_MAIN(SyncWindowTest)
#include "tst_sync_window.moc"
