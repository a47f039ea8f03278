// The toolbar tbrMain: its 27 items in order, the buttons' tooltips and icons,
// the dispatch by key, the Cancel button and the progress bar's place.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "ui/ListViews.h"

#include <QAction>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Checks the main window's toolbar: which items it holds, what its buttons show, which command a
// key leads to and where the progress bar lies. The tests share no members; each builds its own
// GuiHarness, so they can run in any order. Dispatch is tested by swapping the window's commands
// for ones that write their name to a list, so a click does no real work and the beeps counted by
// the prompter come from the toolbar alone. The tests of Cancel and of the progress bar keep the
// real commands and session.
class ToolbarTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Every command replaced by one that records its name.
    static void recordCommands(GuiHarness& gui, QStringList* log)
    {
        // These are command names, not button keys: the button Scan runs ScanCmd. SaveProfileAsMnu
        // and ExitMnu belong to no button in the table below and are recorded so that a wrong
        // dispatch to them would show in the log.
        const QStringList names{"NewProfileMnu", "OpenProfileMnu",   "SaveProfileMnu", "ScanCmd",
                                "SyncCmd",       "ScanSyncMnu",      "STMnu",          "TSMnu",
                                "ShowErrorsMnu", "CancelJob",        "CreateShortcut", "HelpContentsMnu",
                                "AboutMnu",      "SaveProfileAsMnu", "ExitMnu"};
        // The name is copied into the function because the list of names is gone once this
        // returns. The log is held by pointer, so the caller's list must still exist when a
        // command runs.
        for (const QString& name : names)
            gui.window.setCommand(name, [log, name](Session&) { log->append(name); });
    }

private Q_SLOTS:
    // "B" a button by its key, "P" a placeholder, "S" a separator.
    void itemsInOrder()
    {
        GuiHarness gui;
        // The 27 items are 13 buttons, 2 placeholders and 12 separators.
        const QStringList expected{"B:NewProfile",
                                   "B:OpenProfile",
                                   "B:SaveProfile",
                                   "P",
                                   "P",
                                   "B:Scan",
                                   "B:Sync",
                                   "S",
                                   "B:ScanSync",
                                   "S",
                                   "S",
                                   "B:ST",
                                   "B:TS",
                                   "S",
                                   "S",
                                   "B:ShowErrors",
                                   "S",
                                   "S",
                                   "B:Cancel",
                                   "S",
                                   "B:CreateShortCut",
                                   "S",
                                   "S",
                                   "B:Help",
                                   "B:About",
                                   "S",
                                   "S"};
        QStringList items;
        for (QAction* item : gui.window.toolbar()->actions()) {
            // Separators have to be sorted out first: their widget is no QToolButton either, so
            // without this case they would be counted as placeholders.
            if (item->isSeparator())
                items << QStringLiteral("S");
            else if (qobject_cast<QToolButton*>(gui.window.toolbar()->widgetForAction(item)))
                items << QStringLiteral("B:") + item->objectName();
            else
                items << QStringLiteral("P");
        }
        // Compared ahead of the content, so that a missing or extra item is reported as a plain
        // number.
        QCOMPARE(items.size(), 27);
        QCOMPARE(items, expected);
    }

    void buttonsShowIconsWithTheirTooltips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("NewProfile") << "NewProfile"
                                    << "New Profile";
        QTest::newRow("OpenProfile") << "OpenProfile"
                                     << "Open Profile";
        QTest::newRow("SaveProfile") << "SaveProfile"
                                     << "Save Profile";
        QTest::newRow("Scan") << "Scan"
                              << "Scan Updated Files in Source and Target";
        QTest::newRow("Sync") << "Sync"
                              << "Synchronize Updated Files in Sources and Targets";
        QTest::newRow("ScanSync") << "ScanSync"
                                  << "Scan and Synchronize Files in Sources and Targets";
        QTest::newRow("ST") << "ST"
                            << "Copy All Files From Sources to Targets";
        // The texts are compared character by character, so the two spaces after "From" and the
        // one at the end are part of what is expected.
        QTest::newRow("TS") << "TS"
                            << "Copy All Files From  Targets to Sources ";
        QTest::newRow("ShowErrors") << "ShowErrors"
                                    << "ShowErrors";
        QTest::newRow("Cancel") << "Cancel"
                                << "Stop Current Job";
        QTest::newRow("CreateShortCut") << "CreateShortCut"
                                        << "Create ShortCut";
        QTest::newRow("Help") << "Help"
                              << "Help";
        QTest::newRow("About") << "About"
                               << "About Velmora";
    }

    void buttonsShowIconsWithTheirTooltips()
    {
        QFETCH(QString, key);
        QFETCH(QString, tooltip);
        GuiHarness gui;
        QAction* button = gui.window.toolbarButton(key);
        QVERIFY(button);
        // The action and its button are checked separately, here and below, since the user sees
        // the button's tooltip while the text is set for the action.
        QCOMPARE(button->toolTip(), tooltip);
        auto* tool = qobject_cast<QToolButton*>(gui.window.toolbar()->widgetForAction(button));
        QVERIFY(tool);
        QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(tool->toolTip(), tooltip);
        // Even without an icon theme every button draws an icon.
        QVERIFY(!button->icon().isNull());
        // An icon that is not null can still yield no picture, so one is actually drawn at 16 by
        // 16.
        QVERIFY(!button->icon().pixmap(16, 16).isNull());
    }

    void buttonsRunTheirCommands_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("command");
        // The beeps expected with the commands replaced, which are therefore those the toolbar
        // adds itself.
        QTest::addColumn<int>("beeps");
        QTest::newRow("NewProfile") << "NewProfile"
                                    << "NewProfileMnu" << 0;
        QTest::newRow("OpenProfile") << "OpenProfile"
                                     << "OpenProfileMnu" << 0;
        QTest::newRow("SaveProfile") << "SaveProfile"
                                     << "SaveProfileMnu" << 0;
        // The command is replaced, so the single beep comes from the button's dispatch; Sync
        // behaves alike, while ScanSync adds none.
        QTest::newRow("Scan, then a beep") << "Scan"
                                           << "ScanCmd" << 1;
        QTest::newRow("Sync, then one more beep") << "Sync"
                                                  << "SyncCmd" << 1;
        QTest::newRow("ScanSync") << "ScanSync"
                                  << "ScanSyncMnu" << 0;
        QTest::newRow("ST") << "ST"
                            << "STMnu" << 0;
        QTest::newRow("TS") << "TS"
                            << "TSMnu" << 0;
        QTest::newRow("ShowErrors") << "ShowErrors"
                                    << "ShowErrorsMnu" << 0;
        // No beep here, though cancelStopsTheJobAndBeeps counts one: that beep belongs to the real
        // CancelJob, which is replaced in this test.
        QTest::newRow("Cancel") << "Cancel"
                                << "CancelJob" << 0;
        // Key and command differ only in the case of one letter, CreateShortCut against
        // CreateShortcut, so the two must not be interchanged.
        QTest::newRow("CreateShortCut") << "CreateShortCut"
                                        << "CreateShortcut" << 0;
        QTest::newRow("Help") << "Help"
                              << "HelpContentsMnu" << 0;
        QTest::newRow("About") << "About"
                               << "AboutMnu" << 0;
    }

    void buttonsRunTheirCommands()
    {
        QFETCH(QString, key);
        QFETCH(QString, command);
        QFETCH(int, beeps);
        GuiHarness gui;
        QStringList log;
        recordCommands(gui, &log);
        gui.window.show();
        // The click needs a button that is laid out and on screen, so the test waits for the
        // window first.
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QWidget* tool = gui.window.toolbar()->widgetForAction(gui.window.toolbarButton(key));

        // A real mouse click takes the whole way from the widget through its action to the
        // command, unlike a direct call of toolbarButtonClick.
        QTest::mouseClick(tool, Qt::LeftButton);

        // The whole log is compared, so a command run twice, or a second command beside the right
        // one, fails as well.
        QCOMPARE(log, QStringList{command});
        QCOMPARE(gui.prompter.beeps, beeps);
    }

    void keyMatchingNoButtonDoesNothing()
    {
        GuiHarness gui;
        QStringList log;
        recordCommands(gui, &log);
        // Keys must match exactly: "scan" and "CreateShortcut" differ from real keys only in case,
        // and "ScanCmd" is a command name, not a key.
        for (const char* key : {"", "scan", "ScanCmd", "Placeholder", "CreateShortcut"})
            gui.window.toolbarButtonClick(QLatin1String(key));
        QVERIFY(log.isEmpty());
        // The beep that follows Scan must not sound for a key that merely resembles it.
        QCOMPARE(gui.prompter.beeps, 0);
    }

    void cancelStopsTheJobAndBeeps()
    {
        GuiHarness gui;
        QVERIFY(!gui.session.cancelRequested());
        // Triggering the action needs no visible window, so none is shown here.
        gui.window.toolbarButton(QStringLiteral("Cancel"))->trigger();
        QVERIFY(gui.session.cancelRequested());
        QCOMPARE(gui.prompter.beeps, 1);
        // With no job running it stays set, for the next job to clear.
        gui.window.toolbarButton(QStringLiteral("Cancel"))->trigger();
        // A second press does not toggle the request back; it only beeps again.
        QVERIFY(gui.session.cancelRequested());
        QCOMPARE(gui.prompter.beeps, 2);
    }

    // The progress bar lies inside the toolbar at its design place, clear of every button.
    void progressBarSitsRightOfTheButtons()
    {
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QProgressBar* bar = gui.window.progressBar();
        // With the toolbar as parent, the bar's position and the buttons' geometry share one
        // coordinate system, which the overlap check below depends on.
        QCOMPARE(bar->parentWidget(), gui.window.toolbar());
        QVERIFY(bar->isVisible());
        // The design place is given in twips, 1440 to the inch. At 96 dots per inch that makes
        // 5985 / 15 = 399 and 45 / 15 = 3 pixels.
        QCOMPARE(bar->pos(), QPoint(TwipsToPixels(5985, &gui.window), TwipsToPixels(45, &gui.window)));
        for (QAction* button : gui.window.toolbar()->actions()) {
            // Buttons carry their key as object name, as itemsInOrder shows; items without a name
            // are passed over.
            if (button->objectName().isEmpty())
                continue;
            const QWidget* tool = gui.window.toolbar()->widgetForAction(button);
            QVERIFY2(tool->isVisible(), qPrintable(button->objectName()));
            QVERIFY2(!tool->geometry().intersects(bar->geometry()), qPrintable(button->objectName()));
            // The buttons are whole: as high as the toolbar, not cut by it.
            QCOMPARE(tool->geometry().bottom(), gui.window.toolbar()->rect().bottom());
        }
    }

    void progressFollowsTheSession()
    {
        GuiHarness gui;
        // The range is set ahead of the value, so that 1 is understood as one step of four.
        gui.session.setProgressRange(0, 4);
        gui.session.setProgressValue(1);
        QProgressBar* bar = gui.window.progressBar();
        // Compared as a share of the bar's own range, so the bar may scale the session's numbers:
        // 1 of 4 and 25 of 100 both give 0.25. Without the cast to double the integer division
        // would give 0.
        QCOMPARE(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), 0.25);
        gui.session.setProgressValue(4);
        // The last step must fill the bar exactly, whatever its maximum is.
        QCOMPARE(bar->value(), bar->maximum());
    }
};

// Supplies main with a QApplication, which the widgets need; the moc output follows because the
// class is defined in this .cpp file.
QTEST_MAIN(ToolbarTest)
#include "tst_toolbar.moc"
