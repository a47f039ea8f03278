// The welcome dialog TipDialog: its look, and OK leading into the entry dialog of
// a new profile through the real window.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "app/Welcome.h"
#include "session/Captions.h"
#include "ui/EntryDialog.h"
#include "ui/ListViews.h"
#include "ui/TipDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Closes a window the test leaves open, so that a failure ends the test.
void closeLater(QWidget* modal)
{
    // The timer has the dialog as its context, so destroying the dialog cancels the call; the
    // guarded pointer also turns null by then.
    QPointer<QWidget> window = modal;
    QTimer::singleShot(3000, modal, [window] {
        // A dialog the test has already closed is left alone.
        if (window && window->isVisible())
            window->close();
    });
}

} // namespace

// Two tests drive a TipDialog built by hand, the others the real window. Those expecting a dialog
// set their handler before the call that opens it, since the checks after that call read what the
// handler noted.
class WelcomeDialogTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it makes the application object, so the isolation is already in
    // place when the application starts.
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    // Runs before each test and each data row, so the zero written by settingAtZeroShowsNoDialog
    // cannot silence the greeting elsewhere. A missing file only makes the removal return false,
    // which is ignored.
    void init() { QFile::remove(WelcomeSettingsFile()); }

    void lookAndTexts()
    {
        TipDialog tip(WelcomeMessage);
        tip.show();
        // Position and frame are only settled once the window is on screen, so the geometry checks
        // below wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&tip, WindowWaitMs));
        // A twip is 1/1440 inch: at 96 dots per inch 15 of them make a pixel, so 120 stands for 8
        // pixels and 1215 for 81.
        auto px = [&tip](double twips) { return TwipsToPixels(twips, &tip); };
        QCOMPARE(tip.windowTitle(), QStringLiteral("Welcome to Velmora Backup"));
        QCOMPARE(tip.size(), QSize(px(5412), px(2940)));
        QVERIFY(!(tip.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(tip.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(tip.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!tip.windowIcon().isNull());

        // The frame counts the title bar, and the available area leaves out desktop panels.
        // Whole-pixel centres may round apart, so an offset of 1,1 passes while 2,1 fails.
        const QPoint offset = tip.frameGeometry().center() - tip.screen()->availableGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

        auto* panel = tip.findChild<QWidget*>(QStringLiteral("Picture1"));
        QVERIFY(panel);
        QCOMPARE(panel->geometry(), QRect(px(120), px(120), px(3735), px(2715)));
        // A plain child widget paints its palette's window colour only with autoFillBackground
        // set, so the white panel needs both.
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(panel->autoFillBackground());

        auto* heading = tip.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(heading);
        // Child positions count from the parent's corner, so the numbers below hold only while the
        // panel is the parent.
        QCOMPARE(heading->parentWidget(), panel);
        QCOMPARE(heading->text(), QStringLiteral("No Currently Saved Profiles !!"));
        QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(heading->pos(), QPoint(px(540), px(180)));

        auto* message = tip.findChild<QLabel*>(QStringLiteral("lblTipText"));
        QVERIFY(message);
        QCOMPARE(message->parentWidget(), panel);
        QCOMPARE(message->text(), WelcomeMessage);
        QCOMPARE(message->geometry(), QRect(px(180), px(945), px(3255), px(1410)));

        auto* ok = tip.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        auto* cancel = tip.findChild<QPushButton*>(QStringLiteral("cmdNextTip"));
        QVERIFY(ok && cancel);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // The Enter row of closingWays depends on this: QDialog passes Return to its default
        // button.
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->geometry(), QRect(px(4080), px(120), px(1215), px(375)));
        QCOMPARE(cancel->geometry(), QRect(px(4080), px(600), px(1215), px(375)));
    }

    // The number picks the case in closingWays; 4 has no case of its own and lands in the default,
    // which closes the window.
    void closingWays_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << 0 << true;
        QTest::newRow("Enter") << 1 << true;
        QTest::newRow("Cancel") << 2 << false;
        QTest::newRow("Esc") << 3 << false;
        QTest::newRow("close box") << 4 << false;
    }

    void closingWays()
    {
        QFETCH(int, way);
        QFETCH(bool, accepted);
        TipDialog tip(WelcomeMessage);
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tip, WindowWaitMs));
        switch (way) {
        case 0:
            QTest::mouseClick(tip.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
            break;
        // The key goes to the dialog itself, not to a button, so this also tests how the dialog
        // passes it on.
        case 1: QTest::keyClick(&tip, Qt::Key_Return); break;
        case 2:
            QTest::mouseClick(tip.findChild<QPushButton*>(QStringLiteral("cmdNextTip")), Qt::LeftButton);
            break;
        case 3: QTest::keyClick(&tip, Qt::Key_Escape); break;
        default: tip.close();
        }
        // A dialog's result starts out as Rejected, so for the three rejecting rows only this
        // check shows that the dialog really closed.
        QVERIFY(!tip.isVisible());
        QCOMPARE(tip.result() == QDialog::Accepted, accepted);
    }

    // Start-up without a profile greets; OK goes on into the first entry of a
    // new profile, and cancelling that leaves an empty new profile.
    void startUpOkLeadsIntoTheEntryDialog()
    {
        GuiHarness gui;
        bool welcomed = false;
        bool entryDialog = false;
        // The handler for the entry dialog is set inside this one, before OK is clicked, so it is
        // waiting when the second dialog opens. Each flag stays false if its dialog never comes,
        // and the test then fails.
        onNextModal([&](QWidget* modal) {
            welcomed = qobject_cast<TipDialog*>(modal) != nullptr;
            closeLater(modal);
            onNextModal([&](QWidget* next) {
                entryDialog = qobject_cast<EntryDialog*>(next) != nullptr;
                closeLater(next);
                QTest::mouseClick(requireChild<QPushButton>(next, QStringLiteral("Cancelcmd")),
                                  Qt::LeftButton);
            });
            QTest::mouseClick(requireChild<QPushButton>(modal, QStringLiteral("cmdOK")), Qt::LeftButton);
        });
        StartUp(gui.session);
        QVERIFY(welcomed);
        QVERIFY(entryDialog);
        QCOMPARE(gui.window.windowTitle(), NewProfileCaption);
        // The cancelled entry adds no row and does not mark the profile as changed.
        QCOMPARE(gui.session.profileList().count(), 0);
        QVERIFY(!gui.session.profileChanged());
        gui.window.hide();
    }

    void cancelLeavesTheEmptyWindow()
    {
        GuiHarness gui;
        bool welcomed = false;
        onNextModal([&welcomed](QWidget* modal) {
            welcomed = qobject_cast<TipDialog*>(modal) != nullptr;
            closeLater(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        ShowWelcomeDialog(gui.session);
        QVERIFY(welcomed);
        // The caption tells the two ways out apart: OK leads to NewProfileCaption, Esc leaves the
        // plain title.
        QCOMPARE(gui.window.windowTitle(), AppTitle);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void settingAtZeroShowsNoDialog()
    {
        // Opening a file for writing creates the file but not its folder.
        QDir().mkpath(QFileInfo(WelcomeSettingsFile()).absolutePath());
        QFile file(WelcomeSettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Options]\nShow Tips at Startup=0\n");
        // Closing flushes the text to disk before ShowWelcomeDialog looks for the setting.
        file.close();
        GuiHarness gui;
        bool anyModal = false;
        QTimer watch;
        // A modal dialog runs its own event loop, in which this timer still fires: a dialog shown
        // against the setting is noted and closed instead of blocking the test.
        QObject::connect(&watch, &QTimer::timeout, [&anyModal] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                anyModal = true;
                modal->close();
            }
        });
        watch.start(5);
        ShowWelcomeDialog(gui.session);
        // Gives the 5 ms timer several turns, so a dialog opened only after the call returned
        // would be caught too.
        QTest::qWait(50);
        QVERIFY(!anyModal);
        QCOMPARE(gui.window.windowTitle(), AppTitle);
    }
};

QTEST_MAIN(WelcomeDialogTest)
#include "tst_welcomedialog.moc"
