// The main window's layout rule: the pure steps at a few sizes and DPIs,
// then the real window after resizes, minimise and restore; on a 1280x800
// screen at scale factors 1 and 2, the window and the entry dialog on screen
// and whole, and the window's place, size and split kept between runs.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/EntryEditor.h"
#include "ui/EntryDialog.h"
#include "ui/ListViews.h"
#include "ui/MainLayout.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <cmath>

namespace {

// The rule as written, in twips, each step on the pixels the earlier steps
// left; a negative size keeps the control as it was.
struct Expected
{
    int lv1Width, lv2Width, plHeight, lv1Height, lv1Top, label5Top, lv2Height, lv2Top, progressWidth;
};

Expected expectedLayout(const MainForm& window)
{
    const double tw = 1440.0 / window.logicalDpiY();
    auto px = [tw](double twips, int current) {
        return twips < 0 ? current : static_cast<int>(std::lround(twips / tw));
    };
    auto* profileList = window.findChild<QWidget*>(QStringLiteral("ProfileList"));
    auto* lv1 = window.findChild<QWidget*>(QStringLiteral("ListView1"));
    auto* lv2 = window.findChild<QWidget*>(QStringLiteral("ListView2"));
    auto* label2 = window.findChild<QWidget*>(QStringLiteral("Label2"));
    auto* label5 = window.findChild<QWidget*>(QStringLiteral("Label5"));
    const double w = window.frameGeometry().width() * tw;
    const double h = window.frameGeometry().height() * tw;
    Expected e{};
    e.lv1Width = px(w - profileList->width() * tw - 50, lv1->width());
    e.lv2Width = px(e.lv1Width * tw - 50, lv2->width());
    e.plHeight = px(h - (window.statusBar()->height() * tw + 2.7 * window.toolbar()->height() * tw +
                         label2->height() * tw),
                    profileList->height());
    e.lv1Height = px((e.plHeight * tw - label5->height() * tw) / 2, lv1->height());
    e.lv1Top = profileList->y();
    e.label5Top = e.lv1Top + e.lv1Height;
    e.lv2Height = e.lv1Height;
    e.lv2Top = e.label5Top + label5->height();
    e.progressWidth = px(0.36 * w, window.progressBar()->width());
    return e;
}

// The cases below run at a given scale factor on a 1280x800 screen: the test
// program runs itself again for that one case, on the offscreen platform set
// up so, and the child does the checking.
constexpr char ScaleVariable[] = "VELMORA_TEST_SCALE";

bool inChildAt(const QString& scale)
{
    return qEnvironmentVariable(ScaleVariable) == scale;
}

// Runs the current test case in a child at that scale; true when it passed.
bool passesInChildAt(const QString& scale)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})");
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.insert(QLatin1String(ScaleVariable), scale);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                             QLatin1String(QTest::currentDataTag()))});
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("%s", output.constData());
        return false;
    }
    return output.contains("PASS   : LayoutTest::") && !output.contains("SKIP   :");
}

// The whole window, from its frame's top (the title bar) to the status bar's
// bottom, lies inside the screen's available area.
void verifyOnScreen(const MainForm& window)
{
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
    const QWidget* menuBar = window.menuBar();
    const QWidget* statusBar = window.statusBar();
    // Both bars are the window's own children, placed in its client area.
    const QRect menu = menuBar->geometry().translated(window.geometry().topLeft());
    const QRect status = statusBar->geometry().translated(window.geometry().topLeft());
    QVERIFY2(menuBar->isVisible() && available.contains(menu),
             qPrintable(QStringLiteral("menu bar %1,%2 %3x%4")
                            .arg(menu.x())
                            .arg(menu.y())
                            .arg(menu.width())
                            .arg(menu.height())));
    QVERIFY2(statusBar->isVisible() && available.contains(status),
             qPrintable(QStringLiteral("status bar %1,%2 %3x%4")
                            .arg(status.x())
                            .arg(status.y())
                            .arg(status.width())
                            .arg(status.height())));
}

} // namespace

class LayoutTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    static QWidget* child(const MainForm& window, const char* name)
    {
        return requireChild<QWidget>(&window, QLatin1String(name));
    }

    static void verifyLayout(const MainForm& window, const Expected& e)
    {
        QWidget* profileList = child(window, "ProfileList");
        QWidget* lv1 = child(window, "ListView1");
        QWidget* lv2 = child(window, "ListView2");
        QWidget* label5 = child(window, "Label5");
        QCOMPARE(lv1->width(), e.lv1Width);
        QCOMPARE(lv2->width(), e.lv2Width);
        QCOMPARE(profileList->height(), e.plHeight);
        QCOMPARE(lv1->height(), e.lv1Height);
        QCOMPARE(lv1->y(), e.lv1Top);
        QCOMPARE(label5->y(), e.label5Top);
        QCOMPARE(lv2->height(), e.lv2Height);
        QCOMPARE(lv2->y(), e.lv2Top);
        QCOMPARE(window.progressBar()->width(), e.progressWidth);
        // Left edges never move.
        QCOMPARE(profileList->x(), 0);
        QCOMPARE(lv1->x(), TwipsToPixels(1440, &window));
        QCOMPARE(lv2->x(), TwipsToPixels(1440, &window));
        QCOMPARE(child(window, "Label2")->pos(),
                 QPoint(TwipsToPixels(12, &window), TwipsToPixels(384, &window)));
        QCOMPARE(child(window, "Label3")->pos(),
                 QPoint(TwipsToPixels(1536, &window), TwipsToPixels(384, &window)));
        QCOMPARE(label5->x(), TwipsToPixels(1530, &window));
        QCOMPARE(window.toolbar()->geometry().topLeft(), QPoint(0, 0));
    }

    static void verifyColumns(const MainForm& window, const ResultListModel& list, const char* viewName)
    {
        const double w = PixelsToTwips(child(window, viewName)->width(), &window);
        const double expected[] = {w / 4.5, w * 1.5 / 8, w * 1.5 / 8, w / 9, w / 6, w / 9, 0};
        auto* view = window.findChild<ReportListView*>(QLatin1String(viewName));
        for (int column = 1; column <= 7; ++column) {
            QVERIFY2(std::abs(list.columnWidth(column) - expected[column - 1]) < 1e-6,
                     qPrintable(QStringLiteral("%1 column %2").arg(QLatin1String(viewName)).arg(column)));
            QCOMPARE(view->header()->sectionSize(column - 1), TwipsToPixels(expected[column - 1], &window));
        }
        QVERIFY(view->isColumnHidden(6));
    }

private Q_SLOTS:
    void stepsInPixels_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QList<int>>("in");  // window w, h, profile list w, top, h, lv1 w, h, lv2 w, h,
                                             // status bar h, toolbar h, label2 h, label5 h, progress w
        QTest::addColumn<QList<int>>("out"); // lv1 w, lv2 w, pl h, lv1 h, lv1 top, label5 top, lv2 h, lv2
                                             // top, progress w
        QTest::newRow("1280x800 at 96 dpi")
            << 96.0 << QList<int>{1280, 800, 97, 38, 355, 496, 163, 496, 175, 25, 22, 14, 14, 228}
            << QList<int>{1180, 1177, 702, 344, 38, 382, 344, 396, 461};
        QTest::newRow("1600x1000 at 120 dpi")
            << 120.0 << QList<int>{1600, 1000, 121, 48, 444, 620, 204, 620, 219, 31, 28, 17, 17, 285}
            << QList<int>{1475, 1471, 876, 430, 48, 478, 430, 495, 576};
        // ListView1's height would be negative: it keeps its own, and the
        // steps after it work on that.
        QTest::newRow("too low for the lists")
            << 96.0 << QList<int>{200, 100, 97, 38, 355, 700, 344, 697, 344, 25, 22, 14, 14, 228}
            << QList<int>{100, 97, 2, 344, 38, 382, 344, 396, 72};
        // ListView1's width and ProfileList's height refused: ListView2 is still
        // 50 twips narrower than what ListView1 kept.
        QTest::newRow("too small for anything")
            << 96.0 << QList<int>{80, 60, 97, 38, 702, 700, 344, 697, 344, 25, 22, 14, 14, 228}
            << QList<int>{700, 697, 702, 344, 38, 382, 344, 396, 29};
    }

    void stepsInPixels()
    {
        QFETCH(double, dpi);
        QFETCH(QList<int>, in);
        QFETCH(QList<int>, out);
        MainLayoutInput input;
        input.dpi = dpi;
        int* fields[] = {&input.windowWidth,     &input.windowHeight,      &input.profileListWidth,
                         &input.profileListTop,  &input.profileListHeight, &input.listView1Width,
                         &input.listView1Height, &input.listView2Width,    &input.listView2Height,
                         &input.statusBarHeight, &input.toolbarHeight,     &input.label2Height,
                         &input.label5Height,    &input.progressBarWidth};
        for (int i = 0; i < in.size(); ++i)
            *fields[i] = in[i];

        const MainLayoutResult r = ComputeMainLayout(input);

        const QList<int> got{r.listView1Width,  r.listView2Width, r.profileListHeight,
                             r.listView1Height, r.listView1Top,   r.label5Top,
                             r.listView2Height, r.listView2Top,   r.progressBarWidth};
        QCOMPARE(got, out);
        QCOMPARE(r.listView1WidthTwips, out[0] * 1440.0 / dpi);
        QCOMPARE(r.listView2WidthTwips, out[1] * 1440.0 / dpi);
    }

    void resultColumnWidths()
    {
        QCOMPARE(ResultColumnWidth(1, 9000), 2000.0);
        QCOMPARE(ResultColumnWidth(2, 8000), 1500.0);
        QCOMPARE(ResultColumnWidth(3, 8000), 1500.0);
        QCOMPARE(ResultColumnWidth(4, 9000), 1000.0);
        QCOMPARE(ResultColumnWidth(5, 9000), 1500.0);
        QCOMPARE(ResultColumnWidth(6, 9000), 1000.0);
        QVERIFY(ResultColumnWidth(7, 9000) < 0);
    }

    void controlsStartAtTheirDesignPlaces()
    {
        GuiHarness gui;
        auto place = [&gui](double left, double top, double width, double height) {
            return QRect(TwipsToPixels(left, &gui.window), TwipsToPixels(top, &gui.window),
                         TwipsToPixels(width, &gui.window), TwipsToPixels(height, &gui.window));
        };
        QCOMPARE(child(gui.window, "ProfileList")->geometry(), place(0, 576, 1452, 5328));
        QCOMPARE(child(gui.window, "ListView1")->geometry(), place(1440, 600, 7440, 2448));
        QCOMPARE(child(gui.window, "ListView2")->geometry(), place(1440, 3375, 7440, 2625));
        QCOMPARE(gui.window.progressBar()->geometry(), place(5985, 45, 3420, 285));
        QCOMPARE(gui.window.progressBar()->parentWidget(), gui.window.toolbar());
        QCOMPARE(gui.window.toolbar()->height(), TwipsToPixels(336, &gui.window));
        QCOMPARE(gui.window.statusBar()->height(), TwipsToPixels(372, &gui.window));
        QCOMPARE(child(gui.window, "Label5")->pos(),
                 QPoint(TwipsToPixels(1530, &gui.window), TwipsToPixels(3150, &gui.window)));
        // The restored size is the design size.
        QCOMPARE(gui.window.size(),
                 QSize(TwipsToPixels(8892, &gui.window), TwipsToPixels(6408, &gui.window)));
    }

    void resizesLayOutTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("640x480") << QSize(640, 480);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }

    void resizesLayOutTheWindow()
    {
        QFETCH(QSize, size);
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), size, WindowWaitMs);

        verifyLayout(gui.window, expectedLayout(gui.window));
        QCOMPARE(gui.window.toolbar()->width(), gui.window.centralWidget()->width());
        verifyColumns(gui.window, gui.session.listView1(), "ListView1");
        verifyColumns(gui.window, gui.session.listView2(), "ListView2");
        // The two lists and Label5 fill exactly the height of ProfileList.
        QWidget* profileList = child(gui.window, "ProfileList");
        QWidget* lv2 = child(gui.window, "ListView2");
        QVERIFY(std::abs(lv2->geometry().bottom() - profileList->geometry().bottom()) <= 1);
    }

    // The column widths start at the first widths of start-up and take the
    // rule's at the first resize; the seventh stays hidden at width 0.
    void firstResizeReplacesTheFirstColumnWidths()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        QCOMPARE(gui.session.listView1().columnWidth(1), 7440.0 / 4);
        QCOMPARE(gui.session.listView1().columnWidth(4), 7440.0 / 10);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        verifyColumns(gui.window, gui.session.listView1(), "ListView1");
        verifyColumns(gui.window, gui.session.listView2(), "ListView2");
        QCOMPARE(gui.session.listView1().columnWidth(7), 0.0);
    }

    void resizeOverridesDraggedColumnWidths()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        auto* view = gui.window.findChild<ReportListView*>(QStringLiteral("ListView1"));
        view->header()->resizeSection(0, 33);
        QCOMPARE(gui.session.listView1().columnWidth(1), PixelsToTwips(33, &gui.window));
        gui.window.resize(gui.window.width() + 40, gui.window.height());
        QTRY_VERIFY_WITH_TIMEOUT(gui.session.listView1().columnWidth(1) != PixelsToTwips(33, &gui.window),
                                 WindowWaitMs);
        verifyColumns(gui.window, gui.session.listView1(), "ListView1");
    }

    void restoringFromMinimisedLaysOutAgain()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(900, 650);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), QSize(900, 650), WindowWaitMs);
        const Expected before = expectedLayout(gui.window);
        // Whatever happened to the controls meanwhile is laid out again.
        child(gui.window, "ListView1")->setGeometry(96, 10, 50, 50);
        gui.session.listView2().setColumnWidth(1, 100);

        gui.window.setWindowState(Qt::WindowMinimized);
        gui.window.setWindowState(Qt::WindowNoState);

        verifyLayout(gui.window, before);
        verifyColumns(gui.window, gui.session.listView2(), "ListView2");
    }

    // A hidden status bar still counts: the next resize subtracts its height.
    void hiddenStatusBarStillCounts()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.window.resize(900, 650);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), QSize(900, 650), WindowWaitMs);
        const int heightShown = child(gui.window, "ProfileList")->height();
        gui.window.setStatusBarVisible(false);
        gui.window.resize(900, 651);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), QSize(900, 651), WindowWaitMs);
        gui.window.resize(900, 650);
        QTRY_COMPARE_WITH_TIMEOUT(gui.window.size(), QSize(900, 650), WindowWaitMs);
        QCOMPARE(child(gui.window, "ProfileList")->height(), heightShown);
    }

    void scales_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("scale 1") << "1";
        QTest::newRow("scale 2") << "2";
    }

    // At the first start the window opens maximised; its restored size, the
    // design size, is moved and shrunk where it must be to lie on the screen,
    // and the layout rule holds at that size.
    void windowFitsTheScreen_data() { scales_data(); }
    void windowFitsTheScreen()
    {
        QFETCH(QString, scale);
        if (!inChildAt(scale)) {
            QVERIFY(passesInChildAt(scale));
            return;
        }
        GuiHarness gui;
        CreateListColumns(gui.session);
        QCOMPARE(gui.window.screen()->size() * gui.window.devicePixelRatioF(), QSize(1280, 800));
        gui.window.host().showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QVERIFY(gui.window.isMaximized());
        verifyOnScreen(gui.window);
        gui.window.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!gui.window.isMaximized(), WindowWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            gui.window.screen()->availableGeometry().contains(gui.window.frameGeometry()), WindowWaitMs);
        verifyOnScreen(gui.window);
        verifyLayout(gui.window, expectedLayout(gui.window));
        verifyColumns(gui.window, gui.session.listView1(), "ListView1");
    }

    // Place, size, maximised or not, and the split between the entry list and
    // the result lists come back at the next start; a place kept from a larger
    // screen is brought onto this one.
    void placementComesBackAfterARestart_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("fits");
        QTest::newRow("scale 1") << "1" << QRect(70, 60, 700, 500) << false << true;
        QTest::newRow("scale 2") << "2" << QRect(40, 50, 520, 300) << false << true;
        QTest::newRow("scale 1, maximised") << "1" << QRect(70, 60, 700, 500) << true << true;
        QTest::newRow("scale 2, kept from a larger screen")
            << "2" << QRect(900, 700, 1500, 900) << false << false;
    }

    void placementComesBackAfterARestart()
    {
        QFETCH(QString, scale);
        QFETCH(QRect, kept);
        QFETCH(bool, maximized);
        QFETCH(bool, fits);
        if (!inChildAt(scale)) {
            QVERIFY(passesInChildAt(scale));
            return;
        }
        int split = 0;
        if (fits) {
            GuiHarness first;
            CreateListColumns(first.session);
            first.window.host().showMainWindow();
            QVERIFY(QTest::qWaitForWindowExposed(&first.window, WindowWaitMs));
            first.window.showNormal();
            QTRY_VERIFY_WITH_TIMEOUT(!first.window.isMaximized(), WindowWaitMs);
            first.window.setGeometry(kept);
            QTRY_COMPARE_WITH_TIMEOUT(first.window.geometry(), kept, WindowWaitMs);
            // As a drag of the handle between the lists leaves it.
            auto* profileList = requireChild<QWidget>(&first.window, QStringLiteral("ProfileList"));
            first.window.setSplit(profileList->width() + 60);
            split = profileList->width();
            if (maximized) {
                first.window.showMaximized();
                QTRY_VERIFY_WITH_TIMEOUT(first.window.isMaximized(), WindowWaitMs);
            }
            first.window.close();
        } else {
            WindowPlacement placement;
            placement.normal = kept;
            placement.maximized = false;
            WriteWindowPlacement(placement);
        }

        GuiHarness second;
        CreateListColumns(second.session);
        second.window.host().showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&second.window, WindowWaitMs));
        QCOMPARE(second.window.isMaximized(), maximized);
        QTRY_VERIFY_WITH_TIMEOUT(
            second.window.screen()->availableGeometry().contains(second.window.frameGeometry()),
            WindowWaitMs);
        if (fits) {
            // Maximised, the place kept is where the window goes back to.
            QCOMPARE(maximized ? second.window.normalGeometry() : second.window.geometry(), kept);
            QCOMPARE(requireChild<QWidget>(&second.window, QStringLiteral("ProfileList"))->width(), split);
            // The result lists begin where the entry list ends.
            QCOMPARE(requireChild<QWidget>(&second.window, QStringLiteral("ListView1"))->x(),
                     TwipsToPixels(1440, &second.window) + split - TwipsToPixels(1452, &second.window));
        }
        verifyOnScreen(second.window);
    }

    // Every text of the entry dialog is shown whole: labels, check boxes and
    // buttons at least as wide as their texts need, the frame captions inside
    // their frames, and the dialog itself on the screen.
    void entryDialogShowsItsTexts_data() { scales_data(); }
    void entryDialogShowsItsTexts()
    {
        QFETCH(QString, scale);
        if (!inChildAt(scale)) {
            QVERIFY(passesInChildAt(scale));
            return;
        }
        GuiHarness gui;
        EntryEditor editor(gui.session);
        EntryDialog dialog(editor, &gui.window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, WindowWaitMs));
        QVERIFY2(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())
                                .arg(dialog.frameGeometry().x())
                                .arg(dialog.frameGeometry().y())));
        int texts = 0;
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            if (!qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractButton*>(control))
                continue;
            QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                     qPrintable(control->objectName()));
            QVERIFY2(control->height() >= control->minimumSizeHint().height(),
                     qPrintable(control->objectName()));
            ++texts;
        }
        QCOMPARE(texts, 15);
        for (QGroupBox* frame : dialog.findChildren<QGroupBox*>()) {
            const int title = QFontMetrics(frame->font()).horizontalAdvance(frame->title());
            QVERIFY2(title < frame->width(), qPrintable(frame->objectName()));
        }
    }

    void opensMaximised()
    {
        GuiHarness gui;
        gui.window.host().showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QVERIFY(gui.window.isMaximized());
        verifyLayout(gui.window, expectedLayout(gui.window));
    }
};

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
