// The real window following its unattended run on the run's own thread: it
// shows the run's progress as it goes, ends showing what it would show had it
// scanned and synchronised itself, and its Esc stops the run.
#include "GuiHarness.h"
#include "OpenGate.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "app/UnattendedRun.h"
#include "platform/Failure.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Registry.h"
#include "ui/ErrorsForm.h"
#include "ui/ListViews.h"
#include "ui/TipDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

void addEntry(TextListModel& list, const TempTree& tree, const QString& source, const QString& target)
{
    ProfileEntry entry;
    entry.source = tree.path(source);
    entry.target = tree.path(target);
    entry.appendRow(list);
}

// What the window shows once it is idle: every cell and check box of both
// result lists, the status panels, the progress bar, the caption and the
// pointer.
QStringList windowShows(GuiHarness& gui)
{
    QStringList texts;
    for (const char* name : {"ListView1", "ListView2"}) {
        auto* view = requireChild<QAbstractItemView>(&gui.window, QString::fromLatin1(name));
        const QAbstractItemModel* model = view->model();
        texts << QString::fromLatin1(name);
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data(Qt::DisplayRole).toString();
            cells << model->index(r, 0).data(Qt::CheckStateRole).toString();
            texts << cells.join(QLatin1Char('|'));
        }
    }
    for (int panel = 1; panel <= Session::PanelCount; ++panel)
        texts << gui.window.panelLabel(panel)->text();
    auto* bar = requireChild<QProgressBar>(&gui.window, QStringLiteral("ProgressBar1"));
    texts << QStringLiteral("progress %1 of %2").arg(bar->value()).arg(bar->maximum());
    texts << gui.window.windowTitle();
    texts << QStringLiteral("busy pointer %1").arg(QApplication::overrideCursor() != nullptr);
    texts << QStringLiteral("beeps %1").arg(gui.prompter.beeps);
    return texts;
}

// The run the window begins for the profile, gone on to its own thread.
std::unique_ptr<UnattendedRun> startedRun(const QString& profile)
{
    std::unique_ptr<UnattendedRun> run = UnattendedRun::Begin(profile);
    if (run)
        run->start();
    return run;
}

// Closes the error window when it comes, noting how many rows it showed.
void closeErrorWindow(std::shared_ptr<int> rows)
{
    onNextModal([rows](QWidget* modal) {
        auto* form = qobject_cast<ErrorsForm*>(modal);
        QVERIFY(form);
        *rows = form->errorsList()->model()->rowCount();
        form->okCommand()->click();
    });
}

} // namespace

class UnattendedRunWindowTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // The folders of the run, made anew: files each way, a changed file and
    // a read-only destination, whose copy fails.
    void makeFolders(TempTree& tree)
    {
        for (const char* folder : {"src", "dst"})
            QVERIFY(QDir(tree.path(QString::fromLatin1(folder))).removeRecursively());
        tree.write(QStringLiteral("src/a.txt"), "a", New);
        tree.write(QStringLiteral("src/sub/b.doc"), "b", New);
        tree.write(QStringLiteral("src/changed.txt"), "newer", New);
        tree.write(QStringLiteral("dst/changed.txt"), "older", Old);
        tree.write(QStringLiteral("dst/c.txt"), "c", New);
        tree.write(QStringLiteral("src/readonly.txt"), "newer", New);
        tree.write(QStringLiteral("dst/readonly.txt"), "read-only", Old);
        QVERIFY(QFile::setPermissions(tree.path(QStringLiteral("dst/readonly.txt")), QFileDevice::ReadOwner));
    }

private Q_SLOTS:
    void windowEndsShowingWhatItsOwnRunShows()
    {
        TempTree tree;
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, tree, QStringLiteral("src"), QStringLiteral("dst"));
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        makeFolders(tree);
        QStringList followed;
        auto followedErrors = std::make_shared<int>(-1);
        {
            GuiHarness gui;
            gui.session.setCommandLine(profile);
            std::unique_ptr<UnattendedRun> run = startedRun(profile);
            QVERIFY(run);
            closeErrorWindow(followedErrors);
            StartUp(gui.session, std::move(run));
            followed = windowShows(gui);
        }
        QCOMPARE(tree.read(QStringLiteral("dst/a.txt")), QByteArray("a"));
        QCOMPARE(tree.read(QStringLiteral("src/c.txt")), QByteArray("c"));
        QCOMPARE(*followedErrors, 1);

        makeFolders(tree);
        auto ownErrors = std::make_shared<int>(-1);
        GuiHarness gui;
        gui.session.setCommandLine(profile);
        closeErrorWindow(ownErrors);
        StartUp(gui.session);
        QCOMPARE(followed, windowShows(gui));
        QCOMPARE(*followedErrors, *ownErrors);
        // The source list shows its four rows, the target list its one.
        QCOMPARE(
            followed.indexOf(QStringLiteral("ListView2")) - followed.indexOf(QStringLiteral("ListView1")), 5);
        QCOMPARE(followed.indexOf(QStringLiteral("Ready  ")) - followed.indexOf(QStringLiteral("ListView2")),
                 2);
    }

    // While the run copies, the window's panels and progress bar move.
    void windowShowsTheRunsProgressAsItGoes()
    {
        constexpr int Files = 2000;
        TempTree tree;
        for (int i = 0; i < Files; ++i)
            tree.write(QStringLiteral("src/f%1.txt").arg(i), QByteArray::number(i), New);
        tree.makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, tree, QStringLiteral("src"), QStringLiteral("dst"));
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        // The run's second copy waits to open its source until the window
        // has shown a count short of the end, so that the window has a turn
        // during the copies however the two threads are scheduled.
        OpenGate gate;
        QString reason;
        if (!gate.watch(tree.path(QStringLiteral("src")), 1, &reason))
            QSKIP(qPrintable(reason));
        const auto isMidway = [](const QString& text) {
            return text.startsWith(QLatin1String("Copying|")) &&
                   text.endsWith(QStringLiteral(" of %1").arg(Files)) &&
                   text != QStringLiteral("Copying|%1 of %1").arg(Files);
        };

        GuiHarness gui;
        gui.session.setCommandLine(profile);
        QStringList seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString shown =
                gui.window.panelLabel(1)->text() + QLatin1Char('|') + gui.window.panelLabel(4)->text();
            if (seen.isEmpty() || seen.last() != shown)
                seen << shown;
            if (isMidway(shown))
                gate.release();
        });
        watch.start(1);
        std::unique_ptr<UnattendedRun> run = startedRun(profile);
        QVERIFY(run);
        StartUp(gui.session, std::move(run));
        watch.stop();
        gate.release();

        QCOMPARE(QDir(tree.path(QStringLiteral("dst"))).entryList(QDir::Files).size(), Files);
        // Copying, with a count short of the end, before the run's end was shown.
        const auto midway = std::find_if(seen.cbegin(), seen.cend(), isMidway);
        QVERIFY2(midway != seen.cend(), qPrintable(seen.join(QStringLiteral(", "))));
        QCOMPARE(gui.window.panelLabel(1)->text(), QStringLiteral("Ready  "));
        QCOMPARE(gui.window.panelLabel(4)->text(), QStringLiteral("%1 of %1  Files copied").arg(Files));
    }

    // Esc in the window while the run's notice is up: the run ends there,
    // before the entry after the notice is scanned.
    void escInTheWindowStopsTheRun()
    {
        TempTree tree;
        tree.write(QStringLiteral("one/inner/x.txt"), "x", Old);
        tree.write(QStringLiteral("src/a.txt"), "a", New);
        tree.makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, tree, QStringLiteral("one"), QStringLiteral("one/inner"));
        addEntry(list, tree, QStringLiteral("src"), QStringLiteral("dst"));
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        GuiHarness gui;
        gui.session.setCommandLine(profile);
        gui.prompter.onNotice = [&gui](const Prompter::Notice&) {
            QTest::keyClick(&gui.window, Qt::Key_Escape);
        };
        std::unique_ptr<UnattendedRun> run = startedRun(profile);
        QVERIFY(run);
        StartUp(gui.session, std::move(run));

        QCOMPARE(gui.prompter.notices.size(), size_t(1));
        QVERIFY(!tree.exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(
            requireChild<QAbstractItemView>(&gui.window, QStringLiteral("ListView1"))->model()->rowCount(),
            0);
        QCOMPARE(gui.window.panelLabel(1)->text(), QStringLiteral("Canceled"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // `velmora dialy.pfl`, mistyped for daily.pfl: the window says which
    // profile it could not open and why, over the window, then greets the
    // person as without a profile; the last profile stays the setting.
    void mistypedProfileIsToldAndTheLastProfileKept()
    {
        TempTree tree;
        TextListModel list(QStringLiteral("ProfileList"), false);
        addEntry(list, tree, QStringLiteral("src"), QStringLiteral("dst"));
        const QString daily = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(daily, list));
        QFile::remove(Registry::defaultStorePath());
        {
            Registry store(Registry::defaultStorePath());
            store.CreateKey(Registry::SettingsKey);
            store.SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"), daily);
        }
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tree.path()));
        GuiHarness gui;
        gui.session.setCommandLine(QStringLiteral("dialy.pfl"));
        bool windowShown = false;
        gui.prompter.onNotice = [&gui, &windowShown](const Prompter::Notice&) {
            windowShown = gui.window.isVisible();
        };
        bool welcomed = false;
        onNextModal([&welcomed](QWidget* modal) {
            welcomed = qobject_cast<TipDialog*>(modal) != nullptr;
            qobject_cast<QDialog*>(modal)->reject();
        });
        StartUp(gui.session, UnattendedRun::Begin(gui.session.commandLine()));
        QDir::setCurrent(previous);

        QCOMPARE(gui.prompter.notices.size(), size_t(1));
        QCOMPARE(gui.prompter.notices[0].text,
                 QStringLiteral("The profile\n%1\ncould not be opened:\n\n%2")
                     .arg(tree.path(QStringLiteral("dialy.pfl")), SystemErrorText(ENOENT)));
        QVERIFY(windowShown);
        QVERIFY(welcomed);
        QCOMPARE(gui.window.windowTitle(), QStringLiteral("Velmora Backup"));
        QVERIFY(!tree.exists(QStringLiteral("dialy.pfl")));
        gui.window.close();
        QCOMPARE(Registry(Registry::defaultStorePath())
                     .GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
                 daily);
        QCOMPARE(gui.prompter.unexpected, 0);
    }
};

QTEST_MAIN(UnattendedRunWindowTest)
#include "tst_unattendedrun_window.moc"
