// The menu bar and the two pop-up menus: captions with their access keys,
// check marks, hidden items, shortcut labels, the default items, and every
// item reaching its command.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "app/WindowCommands.h"
#include "listcmds/CheckAndDelete.h"
#include "listcmds/OpenAndSort.h"
#include "profile/DesktopShortcut.h"
#include "profile/EntryCommands.h"
#include "profile/ProfileCommands.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// One line per item: name|caption|shortcut label|flags, flags "c" checked,
// "h" hidden; "-" for a separator, with its name.
QStringList describe(const QMenu* menu)
{
    QStringList lines;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            lines << QStringLiteral("-") + item->objectName();
            continue;
        }
        const QStringList parts = item->text().split(QLatin1Char('\t'));
        QString flags;
        if (item->isCheckable() && item->isChecked())
            flags += QLatin1Char('c');
        if (!item->isVisible())
            flags += QLatin1Char('h');
        lines << item->objectName() + QLatin1Char('|') + parts.value(0) + QLatin1Char('|') + parts.value(1) +
                     QLatin1Char('|') + flags;
    }
    return lines;
}

const QStringList AllItems{"NewProfileMnu",
                           "OpenProfileMnu",
                           "SaveProfileMnu",
                           "SaveProfileAsMnu",
                           "ExitMnu",
                           "ShowFileIconsMnu",
                           "ShowStatusBarMnu",
                           "CopySourceFilesMnu",
                           "CopyTargetFilesMnu",
                           "ScanCmd",
                           "SyncCmd",
                           "ScanSyncMnu",
                           "STMnu",
                           "TSMnu",
                           "ShowErrorsMnu",
                           "HelpContentsMnu",
                           "AboutMnu",
                           "OpenFile",
                           "DeleteFile",
                           "DeleteChecked",
                           "DeleteUnchecked",
                           "CheckUnCheckFile",
                           "CheckAll",
                           "UnCheckAll",
                           "InvertChecking",
                           "NewEntryMnu",
                           "EditEntry",
                           "DelEntry",
                           "CreateShortcut",
                           "ScanOnly",
                           "ScanSyncOnly",
                           "STOnlyMnu",
                           "TSOnlyMnu"};

} // namespace

class MenusTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void menuBarMenus()
    {
        GuiHarness gui;
        QStringList menus;
        for (QAction* item : gui.window.menuBar()->actions())
            menus << item->menu()->objectName() + QLatin1Char('|') + item->text();
        QCOMPARE(menus, (QStringList{"ProfileMenu|&File", "ViewMnu|&View",
                                     "SynchronizationMnu|&Synchronization", "Help|&Help"}));
        QCOMPARE(QKeySequence::mnemonic(QStringLiteral("&Synchronization")),
                 QKeySequence(Qt::ALT | Qt::Key_S));
    }

    void menuItems_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "ProfileMenu"
                              << QStringList{"NewProfileMnu|&New Profile||", "OpenProfileMnu|&Open Profile||",
                                             "SaveProfileMnu|&Save Profile||",
                                             "SaveProfileAsMnu|Save Profile &As||", "ExitMnu|E&xit||"};
        QTest::newRow("View") << "ViewMnu"
                              << QStringList{"ShowFileIconsMnu|Show File &Icons||c",
                                             "ShowStatusBarMnu|Show Sta&tus Bar||c",
                                             "CopySourceFilesMnu|Copy &Source Files||ch",
                                             "CopyTargetFilesMnu|Copy &Target Files||ch"};
        QTest::newRow("Synchronization") << "SynchronizationMnu"
                                         << QStringList{"ScanCmd|&Scan Updated Files||",
                                                        "SyncCmd|Synchronize &Updated Files||",
                                                        "ScanSyncMnu|Scan and Synchronize Updated &Files||",
                                                        "-AA",
                                                        "STMnu|Copy All &Source Files to Target||",
                                                        "TSMnu|Copy All &Target Files to Source||",
                                                        "-BB",
                                                        "ShowErrorsMnu|Show &Errors||"};
        QTest::newRow("Help") << "Help"
                              << QStringList{"HelpContentsMnu|Help &Contents||", "AboutMnu|&About||"};
        QTest::newRow("FileMenu pop-up")
            << "FileMenu"
            << QStringList{"OpenFile|&Open File||",
                           "DeleteFile|&Delete File|Del|",
                           "DeleteChecked|Delete &Checked Files  ||",
                           "DeleteUnchecked|Delete &UnChecked Files|Shift+Del|",
                           "CheckUnCheckFile|Check / UnCheck &File||",
                           "CheckAll|Check &All Files|Ctrl+A|",
                           "UnCheckAll|UnChec&k All Files|Ctrl+U|",
                           "InvertChecking|&Invert Checking of All Files|Ctrl+I|"};
        QTest::newRow("ProfileMnu pop-up")
            << "ProfileMnu"
            << QStringList{"NewEntryMnu|&New Entry||",
                           "EditEntry|&Properties||",
                           "DelEntry|&Delete Entry||",
                           "CreateShortcut|&Create Shortcut||",
                           "-A",
                           "ScanOnly|Scan Files of this &Entry ||",
                           "ScanSyncOnly|&Scan and Synchronize Files of this Entry ||",
                           "-B",
                           "STOnlyMnu|Copy All &Source Files to Target of this Entry ||",
                           "TSOnlyMnu|Copy All &Target Files to Source of this Entry ||"};
    }

    void menuItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        GuiHarness gui;
        const QMenu* found = gui.window.findChild<QMenu*>(menu);
        QVERIFY(found);
        QCOMPARE(describe(found), items);
    }

    void popUpMenusAreNotInTheMenuBar()
    {
        GuiHarness gui;
        QCOMPARE(gui.window.fileMenu()->title(), QStringLiteral("Menu"));
        QCOMPARE(gui.window.profileMenu()->title(), QStringLiteral("ProfileMnu"));
        for (QAction* item : gui.window.menuBar()->actions()) {
            QVERIFY(item->menu() != gui.window.fileMenu());
            QVERIFY(item->menu() != gui.window.profileMenu());
        }
        QVERIFY(!gui.window.fileMenu()->isVisible());
        QVERIFY(!gui.window.profileMenu()->isVisible());
        // "&Properties" is drawn as the default (bold) item of ProfileMnu.
        QCOMPARE(gui.window.profileMenu()->defaultAction(), gui.window.action(QStringLiteral("EditEntry")));
    }

    // The shortcut labels are drawn only: the lists' key handlers act on the keys.
    void shortcutLabelsRegisterNoShortcut()
    {
        GuiHarness gui;
        for (const QString& name : AllItems)
            QVERIFY2(gui.window.action(name)->shortcut().isEmpty(), qPrintable(name));
    }

    void everyItemRunsItsCommand_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : AllItems)
            QTest::newRow(qPrintable(name)) << name;
    }

    void everyItemRunsItsCommand()
    {
        QFETCH(QString, name);
        GuiHarness gui;
        QStringList log;
        for (const QString& other : AllItems)
            gui.window.setCommand(other, [&log, other](Session&) { log.append(other); });
        gui.window.action(name)->trigger();
        QCOMPARE(log, QStringList{name});
    }

    // Each item runs the core entry point of its command.
    void commandsAreTheCoreEntryPoints_data()
    {
        using Function = void (*)(Session&);
        QTest::addColumn<QString>("name");
        QTest::addColumn<quintptr>("function");
        const std::pair<const char*, Function> table[] = {
            {"NewProfileMnu", NewProfileMnu},
            {"OpenProfileMnu", OpenProfileMnu},
            {"SaveProfileMnu", SaveProfileMnu},
            {"SaveProfileAsMnu", SaveProfileAsMnu},
            {"ShowFileIconsMnu", ToggleShowFileIcons},
            {"ShowStatusBarMnu", ToggleShowStatusBar},
            {"CopySourceFilesMnu", ToggleCopySourceFiles},
            {"CopyTargetFilesMnu", ToggleCopyTargetFiles},
            {"ScanCmd", ScanCmd},
            {"SyncCmd", SyncCmd},
            {"ScanSyncMnu", ScanSyncMnu},
            {"STMnu", STMnu},
            {"TSMnu", TSMnu},
            {"ShowErrorsMnu", ShowErrorsMnu},
            {"OpenFile", OpenFile},
            {"DeleteFile", DeleteFile},
            {"DeleteChecked", DeleteChecked},
            {"DeleteUnchecked", DeleteUnchecked},
            {"CheckUnCheckFile", CheckUnCheckFile},
            {"CheckAll", CheckAll},
            {"UnCheckAll", UnCheckAll},
            {"InvertChecking", InvertChecking},
            {"NewEntryMnu", NewEntryMnu},
            {"EditEntry", EditEntry},
            {"DelEntry", DelEntry},
            {"CreateShortcut", CreateShortcut},
            {"ScanOnly", ScanOnly},
            {"ScanSyncOnly", ScanSyncOnly},
            {"STOnlyMnu", STOnlyMnu},
            {"TSOnlyMnu", TSOnlyMnu},
            {"CancelJob", CancelJob},
        };
        for (const auto& [name, function] : table)
            QTest::newRow(name) << QString::fromLatin1(name) << reinterpret_cast<quintptr>(function);
    }

    void commandsAreTheCoreEntryPoints()
    {
        using Function = void (*)(Session&);
        QFETCH(QString, name);
        QFETCH(quintptr, function);
        GuiHarness gui;
        const MainForm::Command command = gui.window.command(name);
        const Function* target = command.target<Function>();
        QVERIFY2(target, qPrintable(name));
        QCOMPARE(reinterpret_cast<quintptr>(*target), function);
    }

    void exitClosesTheWindow()
    {
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window));
        gui.window.action(QStringLiteral("ExitMnu"))->trigger();
        QVERIFY(!gui.window.isVisible());
    }

    // The marks follow the session, also for the two hidden items.
    void checkMarksFollowTheSession()
    {
        GuiHarness gui;
        Session::ViewMarks marks;
        marks.showFileIcons = false;
        marks.copyTargetFiles = false;
        gui.session.setMarks(marks);
        QVERIFY(!gui.window.action(QStringLiteral("ShowFileIconsMnu"))->isChecked());
        QVERIFY(gui.window.action(QStringLiteral("ShowStatusBarMnu"))->isChecked());
        QVERIFY(gui.window.action(QStringLiteral("CopySourceFilesMnu"))->isChecked());
        QVERIFY(!gui.window.action(QStringLiteral("CopyTargetFilesMnu"))->isChecked());
    }

    // Show File Icons turns its mark over and nothing else: listed rows keep their icons.
    void showFileIconsInvertsOnlyTheMark()
    {
        GuiHarness gui;
        ResultRow row;
        row.name = "a.txt";
        row.hasIcon = true;
        gui.session.listView1().append(row);
        const bool statusBarShown = gui.session.marks().showStatusBar;

        gui.window.action(QStringLiteral("ShowFileIconsMnu"))->trigger();
        QVERIFY(!gui.session.marks().showFileIcons);
        QVERIFY(!gui.window.action(QStringLiteral("ShowFileIconsMnu"))->isChecked());
        QVERIFY(gui.session.listView1().row(1).hasIcon);
        QCOMPARE(gui.session.marks().showStatusBar, statusBarShown);

        gui.window.action(QStringLiteral("ShowFileIconsMnu"))->trigger();
        QVERIFY(gui.session.marks().showFileIcons);
        QVERIFY(gui.window.action(QStringLiteral("ShowFileIconsMnu"))->isChecked());
    }
};

QTEST_MAIN(MenusTest)
#include "tst_menus.moc"
