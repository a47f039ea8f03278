// The main window's controls under their names, their accessible names, and
// the entry list's pop-up and double-click.
#include "CliRunner.h"
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "platform/Shell.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "ui/ApplicationIcon.h"
#include "ui/ErrorsForm.h"
#include "ui/ListViews.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

// Builds the main window through a GuiHarness, looks its controls up by object name and checks
// what they show and what mouse input does to them. QTest calls the private slots in declaration
// order and runs controlsUnderTheirNames() once per row of its _data slot. A harness is local to
// its slot, so window and session state do not carry over. The icon test uses no harness but
// changes process-wide icon settings, and puts them back itself.
class MainFormTest : public QObject
{
    Q_OBJECT
public:
    // QTest calls a static initMain() before it constructs the application object, so the
    // isolation is in place before QApplication reads its surroundings.
    static void initMain() { TestEnvironment::isolate(); }

private:
    static QString accessibleName(QWidget* widget)
    {
        // The interface stays owned by QAccessible and must not be deleted. A widget without one
        // gives an empty name, so the caller's comparison fails instead of dereferencing null.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    }

private Q_SLOTS:
    void controlsUnderTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        // The kind is a class name in text form, so one test body can check controls of different
        // classes.
        QTest::addColumn<QString>("kind");
        QTest::newRow("tbrMain") << "tbrMain"
                                 << "QToolBar";
        QTest::newRow("ProgressBar1") << "ProgressBar1"
                                      << "QProgressBar";
        QTest::newRow("Label2") << "Label2"
                                << "QLabel";
        QTest::newRow("Label3") << "Label3"
                                << "QLabel";
        QTest::newRow("Label5") << "Label5"
                                << "QLabel";
        QTest::newRow("ProfileList") << "ProfileList"
                                     << "ProfileListView";
        QTest::newRow("ListView1") << "ListView1"
                                   << "ReportListView";
        QTest::newRow("ListView2") << "ListView2"
                                   << "ReportListView";
        QTest::newRow("StatusBar1") << "StatusBar1"
                                    << "QStatusBar";
    }

    void controlsUnderTheirNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        GuiHarness gui;
        // The search goes through the whole widget tree. Asking for the full list, not the first
        // match, lets a second control under the same name fail the test.
        const QList<QWidget*> found = gui.window.findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        // inherits() also accepts a subclass of the named kind. On failure the message gives the
        // control's real class.
        QVERIFY2(found.front()->inherits(qPrintable(kind)), found.front()->metaObject()->className());
    }

    void windowAndLabels()
    {
        GuiHarness gui;
        QCOMPARE(gui.window.objectName(), QStringLiteral("MainForm"));
        QCOMPARE(gui.window.windowTitle(), QStringLiteral("Velmora Backup"));
        const std::pair<const char*, const char*> labels[] = {
            {"Label2", "Profile Entries"}, {"Label3", "Source Files"}, {"Label5", "Target Files"}};
        for (const auto& [name, text] : labels) {
            auto* label = gui.window.findChild<QLabel*>(QLatin1String(name));
            QCOMPARE(label->text(), QLatin1String(text));
            QVERIFY(label->font().bold());
            // Only the horizontal centring bit is tested; the vertical alignment is left open.
            QVERIFY(label->alignment() & Qt::AlignHCenter);
            // Sized to its text.
            QCOMPARE(label->size(), label->sizeHint());
        }
    }

    // The desktop's theme icon when it has one; else the picture built into
    // the program, in its three sizes.
    void applicationIconFromTheThemeOrBuiltIn()
    {
        // A throwaway icon theme is built on disk, at first without any picture, so that both
        // outcomes can be tested whatever theme the desktop has.
        QTemporaryDir themes;
        QVERIFY(themes.isValid());
        const QString theme = themes.filePath(QStringLiteral("testtheme"));
        QVERIFY(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
        QFile index(theme + QStringLiteral("/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // The least the icon loader needs: one listed directory and its fixed size of 48, which
        // matches the picture saved later.
        index.write("[Icon Theme]\nName=testtheme\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n");
        // Closing flushes the text to disk before the icon loader reads it.
        index.close();
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        // Theme settings belong to the whole process. The guard also runs when a failed check
        // returns early, and as it is declared after the temporary folder it runs before that
        // folder is removed.
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(themeName);
        });
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("testtheme"));

        // The test theme is active but holds no picture yet, so this call has to fall back.
        const QIcon builtIn = ApplicationIcon();
        // An icon that did not come from a theme has an empty name, which tells the two sources
        // apart.
        QVERIFY(builtIn.name().isEmpty());
        QCOMPARE(builtIn.availableSizes(), (QList<QSize>{{32, 32}, {64, 64}, {256, 256}}));

        // Plain red, so that a single pixel is enough to recognise this picture later.
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(theme + QStringLiteral("/48x48/apps/%1.png").arg(ApplicationId)));
        // Setting the search paths again makes the loader look anew.
        QIcon::setThemeSearchPaths({themes.path()});
        const QIcon themed = ApplicationIcon();
        QCOMPARE(themed.name(), ApplicationId);
        // Asking for 48 matches the theme's fixed size. The read pixel is opaque, as qRgb() also
        // sets alpha to 255.
        QCOMPARE(themed.pixmap(48).toImage().pixel(10, 10), qRgb(255, 0, 0));
    }

    void listsAsDesigned()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        auto* profiles = gui.window.findChild<QListView*>(QStringLiteral("ProfileList"));
        QCOMPARE(profiles->viewMode(), QListView::IconMode);
        QCOMPARE(profiles->iconSize(), QSize(32, 32));
        QCOMPARE(profiles->toolTip(), QStringLiteral("Right Click for Menu"));
        // Both result lists must meet the same expectations.
        for (const char* name : {"ListView1", "ListView2"}) {
            auto* view = gui.window.findChild<ReportListView*>(QLatin1String(name));
            QVERIFY(view->listModel()->hasCheckBoxes());
            QVERIFY(!view->isHeaderHidden());
            QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        }
    }

    // Screen readers find the lists by their labels and the buttons by their tooltips.
    void accessibleNames()
    {
        GuiHarness gui;
        QCOMPARE(accessibleName(gui.window.findChild<QWidget*>(QStringLiteral("ProfileList"))),
                 QStringLiteral("Profile Entries"));
        QCOMPARE(accessibleName(gui.window.findChild<QWidget*>(QStringLiteral("ListView1"))),
                 QStringLiteral("Source Files"));
        QCOMPARE(accessibleName(gui.window.findChild<QWidget*>(QStringLiteral("ListView2"))),
                 QStringLiteral("Target Files"));
        QCOMPARE(accessibleName(gui.window.errorsForm()->errorsList()), QStringLiteral("Errors"));
        QAction* scan = gui.window.toolbarButton(QStringLiteral("Scan"));
        // The accessible name belongs to the button widget the toolbar made for the action, not to
        // the QAction, hence the detour through widgetForAction().
        QCOMPARE(accessibleName(gui.window.toolbar()->widgetForAction(scan)),
                 QStringLiteral("Scan Updated Files in Source and Target"));
    }

    void rightPressOnTheEntryListPopsUpProfileMnu()
    {
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        auto* profiles = gui.window.findChild<QListView*>(QStringLiteral("ProfileList"));
        // Mouse events of an item view arrive at its viewport, so they are sent there. The left
        // click comes first to show that not just any click opens the pop-up.
        QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!gui.window.profileMenu()->isVisible());
        // Shown even over an empty list.
        QTest::mousePress(profiles->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        // The menu may appear only after further events are handled, so the check is repeated with
        // the event loop running until the time limit.
        QTRY_VERIFY_WITH_TIMEOUT(gui.window.profileMenu()->isVisible(), WindowWaitMs);
        QCOMPARE(gui.window.profileMenu()->defaultAction(), gui.window.action(QStringLiteral("EditEntry")));
        // An open pop-up takes the mouse and keyboard, so it is closed before the window goes
        // away.
        gui.window.profileMenu()->hide();
    }

    void doubleClickOnTheEntryListRunsProperties()
    {
        GuiHarness gui;
        QStringList log;
        // Replaces what the command does with a recorder: the test sees the call without the real
        // command running.
        gui.window.setCommand(QStringLiteral("EditEntry"),
                              [&log](Session&) { log << QStringLiteral("EditEntry"); });
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        auto* profiles = gui.window.findChild<QListView*>(QStringLiteral("ProfileList"));
        QTest::mouseDClick(profiles->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        // Comparing the whole log also catches a command that runs twice for one double-click.
        QCOMPARE(log, QStringList{"EditEntry"});
    }

    // The picture the software centre shows (the AppStream metadata's
    // screenshot): the window on a small profile after a scan, 1024x640,
    // written to the build folder as screenshots/main-window.png.
    void screenshotForTheSoftwareCentre()
    {
        TempTree tree;
        // Path and side of each file. No path appears on both sides: four files exist only under
        // src and two only under dst, which gives the counts checked after the scan.
        const char* files[][2] = {{"Documents/report.odt", "src"},     {"Documents/budget.ods", "src"},
                                  {"Documents/notes/plan.txt", "src"}, {"Documents/letter.odt", "dst"},
                                  {"Photos/2026/beach.jpg", "src"},    {"Photos/2026/family.jpg", "dst"}};
        for (const auto& [file, side] : files) {
            const QString path = QLatin1String(file);
            // Splits at the first slash: "Documents/notes/plan.txt" gives the root "Documents" and
            // the rest "notes/plan.txt", so with side "src" the file becomes
            // "src/Documents/notes/plan.txt".
            const QString root = path.section(QLatin1Char('/'), 0, 0);
            const QString rest = path.section(QLatin1Char('/'), 1);
            tree.write(QStringLiteral("%1/%2/%3").arg(QLatin1String(side), root, rest), "content",
                       1800000000);
        }
        GuiHarness gui;
        CreateListColumns(gui.session);
        for (const char* folder : {"Documents", "Photos"}) {
            for (const char* side : {"src", "dst"})
                tree.makeFolder(QStringLiteral("%1/%2").arg(QLatin1String(side), QLatin1String(folder)));
            // One profile entry per top folder, pairing src/Documents with dst/Documents and
            // src/Photos with dst/Photos. The entries must be in the list before the scan.
            ProfileEntry entry;
            entry.source = tree.path(QStringLiteral("src/") + QLatin1String(folder));
            entry.target = tree.path(QStringLiteral("dst/") + QLatin1String(folder));
            entry.appendRow(gui.session.profileList());
        }
        gui.window.setWindowTitle(QStringLiteral("Velmora Backup [daily]"));
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(1024, 640);
        // A window system may apply the new size late, so the picture has to wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), QSize(1024, 640), WindowWaitMs);
        ScanUpdatedFiles(gui.session);
        // Three files from Documents and one from Photos.
        QCOMPARE(gui.session.listView1().count(), 4);
        QCOMPARE(gui.session.listView2().count(), 2);

        const QImage picture = gui.window.grab().toImage();
        // The grabbed image is in device pixels. At a ratio of 2 it measures 2048x1280, and the
        // division brings it back to 1024x640.
        QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(1024, 640));
        // Without a build folder the picture goes to the system's temporary folder, so the test
        // still runs.
        const QString folder = buildFolder().isEmpty() ? QDir::tempPath() : buildFolder();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/screenshots")));
        const QString file = folder + QStringLiteral("/screenshots/main-window.png");
        QVERIFY(picture.save(file, "PNG"));
        // Read back from disk, so the checks below judge the written file and not the image in
        // memory.
        QImage back(file);
        QCOMPARE(back.size(), picture.size());
        // Not a blank picture: the lists and their texts are drawn.
        QSet<QRgb> colours;
        // Every seventh pixel both ways is enough: at 1024x640 that is 147 columns by 92 rows, or
        // 13524 samples.
        for (int y = 0; y < back.height(); y += 7)
            for (int x = 0; x < back.width(); x += 7)
                colours.insert(back.pixel(x, y));
        // A blank picture would give one colour. The message reports how many were found.
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    }
};

QTEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
