// The menu bar and the two pop-up menus: captions with their access keys,
// check marks, hidden items, shortcut labels, the default items, and every
// item reaching its command.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "app/CommandTable.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QTranslator>

namespace {

// One line per item: name|caption|shortcut|flags, flags "c" checked,
// "h" hidden; "-" for a separator, with its name.
QStringList describe(const QMenu* menu)
{
    // Turns a menu into text so that a whole menu can be compared at once, order included.
    QStringList lines;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) {
            // A separator is dealt with first, as its name is all that is compared: one named AA
            // becomes "-AA".
            lines << QStringLiteral("-") + item->objectName();
            continue;
        }
        // "&Delete File", a tab and "Del" split into caption and key, giving "DeleteFile|&Delete
        // File|Del|". Without a tab the caption is the only part.
        const QStringList parts = item->text().split(QLatin1Char('\t'));
        QString flags;
        if (item->isCheckable() && item->isChecked())
            flags += QLatin1Char('c');
        // This is the action's own visibility, so items of a menu that is merely closed do not
        // count as hidden. An item both checked and hidden reads "ch", in that order.
        if (!item->isVisible())
            flags += QLatin1Char('h');
        // A pop-up's key is a label after a tab, the menu bar's a shortcut.
        const QString key =
            parts.size() > 1 ? parts.value(1) : item->shortcut().toString(QKeySequence::PortableText);
        // The three bars are written even when key or flags are empty, so an item with neither
        // ends in "||".
        lines << item->objectName() + QLatin1Char('|') + parts.value(0) + QLatin1Char('|') + key +
                     QLatin1Char('|') + flags;
    }
    return lines;
}

// Every item of the menu bar's menus, the two pop-up menus and the toolbar.
QList<QAction*> allItems(MainForm& window)
{
    // The order matters to callers: menu bar first, menu by menu, then the pop-ups, then the
    // toolbar.
    QList<QAction*> items;
    for (QAction* menu : window.menuBar()->actions())
        items << menu->menu()->actions();
    items << window.fileMenu()->actions() << window.profileMenu()->actions() << window.toolbar()->actions();
    // Separators run nothing, and unnamed actions owned by the toolbar could not be looked up by
    // name. An unnamed menu item is kept on purpose of the narrow condition.
    items.removeIf([&window](QAction* item) {
        return item->isSeparator() || (item->parent() == window.toolbar() && item->objectName().isEmpty());
    });
    return items;
}

} // namespace

// Compares the menus with expected text produced in describe()'s format, then checks that items,
// keys and toolbar buttons reach the right commands. Where commands are observed, setCommand()
// swaps each one for a recorder before anything is triggered; the remaining tests let the window's
// own commands run. allItems() supplies the items for the checks that span menus and toolbar.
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
        // The actions of a menu bar are the titles; the object name is taken from the menu behind
        // each.
        for (QAction* item : gui.window.menuBar()->actions())
            menus << item->menu()->objectName() + QLatin1Char('|') + item->text();
        QCOMPARE(menus, (QStringList{"ProfileMenu|&File", "ViewMnu|&View",
                                     "SynchronizationMnu|&Synchronization", "Help|&Help"}));
        // The ampersand marks the access key, so this caption answers to Alt+S.
        QCOMPARE(QKeySequence::mnemonic(QStringLiteral("&Synchronization")),
                 QKeySequence(Qt::ALT | Qt::Key_S));
    }

    void menuItems_data()
    {
        QTest::addColumn<QString>("menu");
        // One string per item, as describe() writes them, so a failure points at the first line
        // that differs.
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "ProfileMenu"
                              << QStringList{"NewProfileMnu|&New Profile|Ctrl+N|",
                                             "OpenProfileMnu|&Open Profile|Ctrl+O|",
                                             "SaveProfileMnu|&Save Profile|Ctrl+S|",
                                             "SaveProfileAsMnu|Save Profile &As|Ctrl+Shift+S|",
                                             "ExitMnu|E&xit|Ctrl+Q|"};
        // The four marks are on in a new window. The last two items are hidden yet still carry
        // their check mark.
        QTest::newRow("View") << "ViewMnu"
                              << QStringList{"ShowFileIconsMnu|Show File &Icons||c",
                                             "ShowStatusBarMnu|Show Sta&tus Bar||c",
                                             "CopySourceFilesMnu|Copy &Source Files||ch",
                                             "CopyTargetFilesMnu|Copy &Target Files||ch"};
        // Separators have names too, and both their names and positions are compared.
        QTest::newRow("Synchronization") << "SynchronizationMnu"
                                         << QStringList{"ScanCmd|&Scan Updated Files|F5|",
                                                        "SyncCmd|Synchronize &Updated Files||",
                                                        "ScanSyncMnu|Scan and Synchronize Updated &Files||",
                                                        "-AA",
                                                        "STMnu|Copy All &Source Files to Target||",
                                                        "TSMnu|Copy All &Target Files to Source||",
                                                        "-BB",
                                                        "ShowErrorsMnu|Show &Errors||",
                                                        "-CC",
                                                        "UndoSyncMnu|Undo &Last Synchronization||",
                                                        "ProfileOptionsMnu|Profile &Options...||"};
        QTest::newRow("Help") << "Help"
                              << QStringList{"HelpContentsMnu|Help &Contents|F1|", "AboutMnu|&About||"};
        // In the pop-ups the third field comes from the label inside the caption. Trailing spaces
        // in a caption are part of the expected text, as the comparison is exact.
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
                           "TSOnlyMnu|Copy All &Target Files to Source of this Entry ||",
                           "-C",
                           "ProfileOptions|Profile &Options...||"};
    }

    void menuItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        GuiHarness gui;
        // The menus of the bar and the pop-ups are both descendants of the window, so one lookup
        // by name serves all rows.
        const QMenu* found = gui.window.findChild<QMenu*>(menu);
        QVERIFY(found);
        QCOMPARE(describe(found), items);
    }

    void popUpMenusAreNotInTheMenuBar()
    {
        GuiHarness gui;
        QCOMPARE(gui.window.fileMenu()->title(), QStringLiteral("Menu"));
        // Mind the near-identical names: "ProfileMnu" is this pop-up, while "ProfileMenu" is the
        // object name of the menu bar's File menu.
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

    // The pop-up menus' shortcut labels are drawn only: the lists' key
    // handlers act on those keys. Only the menu bar's keys are shortcuts.
    void shortcutLabelsRegisterNoShortcut()
    {
        GuiHarness gui;
        const QList<QAction*> items = allItems(gui.window);
        // Keeps the check below from passing on a half-empty list. The menus tested above hold 19
        // items in the bar and 17 in the pop-ups, 36 together, so at least five must come from the
        // toolbar.
        QVERIFY(items.size() > 40);
        QStringList shortcuts;
        for (const QAction* item : items) {
            if (!item->shortcut().isEmpty())
                shortcuts << item->objectName();
        }
        // Listed in the order allItems() collects them. A shortcut on a pop-up item or toolbar
        // button would add a name and fail.
        QCOMPARE(shortcuts, (QStringList{"NewProfileMnu", "OpenProfileMnu", "SaveProfileMnu",
                                         "SaveProfileAsMnu", "ExitMnu", "ScanCmd", "HelpContentsMnu"}));
    }

    // The keys users expect, typed into the window, run their commands once.
    void shortcutsRunTheirCommands_data()
    {
        // The seven keys here belong to the seven items that shortcutLabelsRegisterNoShortcut()
        // expects to have a shortcut.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("command");
        QTest::newRow("Ctrl+N") << "Ctrl+N"
                                << "NewProfileMnu";
        QTest::newRow("Ctrl+O") << "Ctrl+O"
                                << "OpenProfileMnu";
        QTest::newRow("Ctrl+S") << "Ctrl+S"
                                << "SaveProfileMnu";
        QTest::newRow("Ctrl+Shift+S") << "Ctrl+Shift+S"
                                      << "SaveProfileAsMnu";
        QTest::newRow("Ctrl+Q") << "Ctrl+Q"
                                << "ExitMnu";
        QTest::newRow("F5") << "F5"
                            << "ScanCmd";
        QTest::newRow("F1") << "F1"
                            << "HelpContentsMnu";
    }

    void shortcutsRunTheirCommands()
    {
        QFETCH(QString, keys);
        QFETCH(QString, command);
        GuiHarness gui;
        QStringList ran;
        // The whole table is replaced, not just the expected command, so a key that reaches the
        // wrong one is recorded by name. It also keeps Ctrl+Q from running the real exit command.
        for (const CommandRow& row : Commands()) {
            const QString name = QLatin1String(row.objectName);
            gui.window.setCommand(name, [&ran, name](Session&) { ran.append(name); });
        }
        gui.window.show();
        // Window shortcuts fire only in the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(&gui.window, WindowWaitMs));
        // Typed where the focus is, in a result list, as a person would.
        QWidget* list = requireChild<QWidget>(&gui.window, QStringLiteral("ListView1"));
        list->setFocus();
        QTest::keySequence(list, QKeySequence::fromString(keys, QKeySequence::PortableText));
        // Exactly one entry: a key handled both by the list and by the shortcut would show up as
        // two.
        QCOMPARE(ran, QStringList{command});
    }

    // Each menu item is the command row of its object name, each toolbar button
    // the row its key names, and triggering it runs that row's command alone.
    void everyItemResolvesToATableRowAndRunsIt()
    {
        GuiHarness gui;
        QList<CommandId> ran;
        for (const CommandRow& row : Commands()) {
            // The id is copied into the recorder, which outlives this loop step; the log is shared
            // by reference.
            const CommandId id = row.id;
            gui.window.setCommand(QLatin1String(row.objectName), [&ran, id](Session&) { ran.append(id); });
        }
        QSet<CommandId> reached;
        for (QAction* item : allItems(gui.window)) {
            // Being owned by the toolbar or merely placed on it both count, since the two kinds of
            // item are looked up differently.
            const bool onToolbar =
                item->parent() == gui.window.toolbar() || gui.window.toolbar()->actions().contains(item);
            const CommandRow* row = nullptr;
            if (onToolbar) {
                // A button takes two steps: its object name finds the toolbar item, and that
                // item's command finds the table row.
                const ToolbarItem* button = FindToolbarButton(item->objectName());
                QVERIFY2(button, qPrintable(item->objectName()));
                row = &CommandFor(button->command);
            } else {
                row = FindCommand(item->objectName());
                QVERIFY2(row, qPrintable(item->objectName()));
            }
            // Emptied before each trigger, so the comparison sees this item's run alone.
            ran.clear();
            item->trigger();
            QCOMPARE(ran, QList<CommandId>{row->id});
            // A set, because a command reachable from several controls must count once.
            reached.insert(row->id);
        }
        // No command of the table is left without a control that runs it.
        QCOMPARE(reached.size(), static_cast<qsizetype>(CommandId::Count));
    }

    // The menus, the toolbar and the window's labels are shown through the
    // translation functions: a translator installed for the user's language
    // changes them all.
    void textsGoThroughTheTranslator()
    {
        // Puts brackets around any source text, so a caption that bypassed translation stands out
        // by lacking them.
        class Bracketing : public QTranslator
        {
        public:
            QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override
            {
                return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
            }
            // The base class judges by loaded messages, and there are none here. Returning false
            // makes the translator count as filled when it is installed.
            bool isEmpty() const override { return false; }
        };
        Bracketing translator;
        // Must come before the harness, because the window takes its texts while it is built. It
        // is removed straight afterwards, so later tests see plain captions.
        QCoreApplication::installTranslator(&translator);
        GuiHarness gui;
        QCoreApplication::removeTranslator(&translator);
        // The ampersand lies inside the brackets, so the access key is part of the text a
        // translator receives and can be moved.
        QCOMPARE(gui.window.action(QStringLiteral("NewProfileMnu"))->text(),
                 QStringLiteral("[&New Profile]"));
        // Index 2 is the third menu, in the order menuBarMenus() checks.
        QCOMPARE(gui.window.menuBar()->actions().at(2)->text(), QStringLiteral("[&Synchronization]"));
        QCOMPARE(gui.window.toolbarButton(QStringLiteral("Scan"))->toolTip(),
                 QStringLiteral("[Scan Updated Files in Source and Target]"));
        QCOMPARE(gui.window.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("[Profile Entries]"));
    }

    void exitClosesTheWindow()
    {
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        // No recorder is set here, so the window's own exit command runs.
        gui.window.action(QStringLiteral("ExitMnu"))->trigger();
        // Checked without waiting: the window has to be hidden by the time trigger() returns.
        QVERIFY(!gui.window.isVisible());
    }

    // The marks follow the session, also for the two hidden items.
    void checkMarksFollowTheSession()
    {
        GuiHarness gui;
        // Starts from the default marks and turns off one visible and one hidden item. The two
        // left alone must stay checked, which shows that each mark reaches its own item.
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
        // The row is listed while the icon mark is still on, so it has an icon that the command
        // could wrongly take away.
        gui.session.listView1().append(row, true);
        // Remembered beforehand, so the check does not depend on the mark's default.
        const bool statusBarShown = gui.session.marks().showStatusBar;

        gui.window.action(QStringLiteral("ShowFileIconsMnu"))->trigger();
        QVERIFY(!gui.session.marks().showFileIcons);
        QVERIFY(!gui.window.action(QStringLiteral("ShowFileIconsMnu"))->isChecked());
        QVERIFY(gui.session.listView1().hasIcon(1));
        QCOMPARE(gui.session.marks().showStatusBar, statusBarShown);

        // A second run must bring the mark back, in the session and on the menu item alike.
        gui.window.action(QStringLiteral("ShowFileIconsMnu"))->trigger();
        QVERIFY(gui.session.marks().showFileIcons);
        QVERIFY(gui.window.action(QStringLiteral("ShowFileIconsMnu"))->isChecked());
    }
};

QTEST_MAIN(MenusTest)
#include "tst_menus.moc"
