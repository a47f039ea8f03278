// The sync memory in the window: the Profile Options dialog, the Conflict and
// Delete rows of a scan with memory, and Undo Last Synchronization from the
// menu, also for a file deleted from a result list.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "memory/SyncMemory.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "sync/Synchronize.h"
#include "ui/ListViews.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace {

// Drives the real window over real files in a temporary folder tree and checks both the list rows
// and the disk afterwards. Before a test, init builds the src and dst folders, an empty profile
// file and a fresh window; cleanup takes them down and removes the memory file, the one piece of
// state that would otherwise last from test to test. The tests about rows and undo begin with
// startInStep, which stores the options and runs a first scan and synchronisation, then they
// change files, trigger the menu commands by name and read the outcome through cell. New is later
// than Old, so a file written with New is the newer one.
constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

} // namespace

class SyncMemoryWindowTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolation is already
    // in force when the application starts.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Both are made in init and released in cleanup, so the helpers below may be used only from
    // within a running test.
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<GuiHarness> m_gui;

    // The options are stored and looked up under this path, so the dialog, the session and the
    // tests must use the same one.
    QString profile() const { return m_tree->path(QStringLiteral("daily.pfl")); }

    // A failed check returns from this helper only; the test is marked as failed, but the calling
    // function goes on with its next line.
    void trigger(const char* name)
    {
        QAction* action = m_gui->window.action(QLatin1String(name));
        QVERIFY2(action, name);
        action->trigger();
    }

    // A profile of one entry, its options set, and a first synchronisation
    // that leaves a.txt and b.txt in step and recorded.
    void startInStep(ProfileOptions options)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_gui->session.profileList());
        m_gui->session.setCurrentProfilePath(profile());
        SyncMemory memory;
        // The options must be stored before the first scan, so that the run below already works
        // under them. The call returns something that tests as true on failure, hence the
        // negation.
        QVERIFY(!memory.setOptions(profile(), options));
        // Content and time are the same on both sides, so the first scan has nothing to list.
        for (const char* name : {"a.txt", "b.txt"}) {
            m_tree->write(QStringLiteral("src/") + QLatin1String(name), "first", Old);
            m_tree->write(QStringLiteral("dst/") + QLatin1String(name), "first", Old);
        }
        trigger("ScanCmd");
        trigger("SyncCmd");
        // Rows stay in the lists after a run, as later tests rely on, so a sum of 0 here means
        // that the scan listed nothing on either side.
        QCOMPARE(m_gui->session.listView1().count() + m_gui->session.listView2().count(), 0);
    }

    // Rows count from 1 as in the session's lists, while model indexes count from 0: cell(2, 1, 3,
    // role) reads index(0, 3) of listView2. Column 0 holds the file name and column 3 the action,
    // such as Conflict or Move.
    QVariant cell(int list, int row, int column, int role)
    {
        ResultListModel& model = list == 1 ? m_gui->session.listView1() : m_gui->session.listView2();
        return model.data(model.index(row - 1, column), role);
    }

private Q_SLOTS:
    // Runs before every test function and again for each data row, so OK and Cancel start from
    // separate trees and windows.
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        // The profile needs only to exist as a file; its rows come from the session, not from its
        // content.
        QFile profileFile(m_tree->path(QStringLiteral("daily.pfl")));
        QVERIFY(profileFile.open(QIODevice::WriteOnly));
        m_gui = std::make_unique<GuiHarness>();
        CreateListColumns(m_gui->session);
        m_gui->window.show();
    }

    void cleanup()
    {
        // The window and its session go first, while the folders they refer to still exist.
        m_gui.reset();
        m_tree.reset();
        // This file does not belong to the temporary tree, so resetting the tree leaves it behind;
        // removed here, it cannot bring options or records into the next test.
        QFile::remove(SyncMemory::defaultFile());
    }

    void profileOptionsDialogSetsTheOptions_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void profileOptionsDialogSetsTheOptions()
    {
        QFETCH(bool, accept);
        m_gui->session.setCurrentProfilePath(profile());
        bool shown = false;
        // The handler has to be in place before the trigger, because the dialog holds up that call
        // until it is closed. This is also why shown can be captured by reference and checked
        // straight after.
        onNextModal([&](QWidget* dialog) {
            shown = dialog->objectName() == QLatin1String("ProfileOptionsForm");
            auto* memory = requireChild<QCheckBox>(dialog, QStringLiteral("MemoryCheck"));
            auto* versions = requireChild<QCheckBox>(dialog, QStringLiteral("VersionsCheck"));
            auto* days = requireChild<QSpinBox>(dialog, QStringLiteral("KeepDaysSpin"));
            // A profile never set: memory off, no versions.
            QVERIFY(!memory->isChecked() && !versions->isChecked() && !days->isEnabled());
            // The click goes near the left edge, onto the box itself. The default position is the
            // widget's centre, which in a wide check box can lie beyond the label, where a click
            // does not toggle it.
            QTest::mouseClick(memory, Qt::LeftButton, {}, QPoint(4, memory->height() / 2));
            versions->click();
            // The days can be edited only once versions are switched on; before that the same
            // field was disabled.
            QVERIFY(days->isEnabled());
            days->setValue(9);
            auto* links = requireChild<QComboBox>(dialog, QStringLiteral("LinksCombo"));
            auto* emptyFolders = requireChild<QCheckBox>(dialog, QStringLiteral("EmptyFoldersCheck"));
            QCOMPARE(links->currentText(), QStringLiteral("copy what they point to"));
            QVERIFY(!emptyFolders->isChecked());
            // Chosen by its text, so the order of the entries in the box does not matter.
            links->setCurrentIndex(links->findText(QStringLiteral("keep them as links")));
            emptyFolders->click();
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        trigger("ProfileOptionsMnu");
        QVERIFY(shown);
        // Read back through a new SyncMemory, so the comparison sees what was stored and not what
        // the dialog's widgets held.
        SyncMemory memory;
        ProfileOptions options;
        QVERIFY(!memory.options(profile(), &options));
        // OK must store memory on, 9 days and the two later choices, {true, 9, true, true}; Cancel
        // must leave the defaults, although the same widgets were changed.
        QCOMPARE(options, accept ? (ProfileOptions{true, 9, true, true}) : ProfileOptions{});
    }

    void profileNotSavedHasNoOptions()
    {
        // The profile file exists on disk, but the session was never given its path, so a notice
        // appears in place of the dialog.
        trigger("ProfileOptionsMnu");
        QCOMPARE(m_gui->prompter.notices.size(), size_t(1));
        QVERIFY(m_gui->prompter.notices[0].text.contains(QStringLiteral("Save the profile first")));
    }

    void conflictAndDeleteRowsShowTheirStates()
    {
        // Memory on, with 0 days, so no versions are kept.
        startInStep({true, 0});
        // Both sides now differ from the recorded state. The target has the later time, New
        // against Old + 100, which puts the row in the second list.
        m_tree->write(QStringLiteral("src/a.txt"), "source edit", Old + 100);
        m_tree->write(QStringLiteral("dst/a.txt"), "target edit", New);
        // The target still holds the recorded copy, so the memory can tell a deletion from a file
        // that is new on the target.
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/b.txt"))));
        trigger("ScanCmd");
        // The conflict waits in the list of the newer side, unchecked.
        QCOMPARE(m_gui->session.listView2().count(), 1);
        QCOMPARE(cell(2, 1, 0, Qt::DisplayRole).toString(), QStringLiteral("a.txt"));
        QCOMPARE(cell(2, 1, 3, Qt::DisplayRole).toString(), QStringLiteral("Conflict"));
        QCOMPARE(cell(2, 1, 0, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        const QString tip = cell(2, 1, 0, Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("Changed on both sides")) &&
                     tip.contains(QStringLiteral("Source:")) && tip.contains(QStringLiteral("Target:")),
                 qPrintable(tip));
        // The deletion travels, checked.
        QCOMPARE(m_gui->session.listView1().count(), 1);
        QCOMPARE(cell(1, 1, 0, Qt::DisplayRole).toString(), QStringLiteral("b.txt"));
        QCOMPARE(cell(1, 1, 3, Qt::DisplayRole).toString(), QStringLiteral("Delete"));
        QCOMPARE(cell(1, 1, 0, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Only the checked deletion is carried out; the unchecked conflict leaves both edits as
        // they were.
        trigger("SyncCmd");
        QVERIFY(!m_tree->exists(QStringLiteral("dst/b.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("src/a.txt")), QByteArray("source edit"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("target edit"));
    }

    // A file moved on one side is one Move row, checked, whose tooltip names
    // both paths; the run moves the other side's file alike.
    void aMovedFileIsOneMoveRow()
    {
        startInStep({true, 0});
        // QFile::rename does not create missing folders, so the destination folder has to be made
        // first.
        QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("src/docs"))));
        // Folder and name both change, while content and modification time stay as they were.
        QVERIFY(QFile::rename(m_tree->path(QStringLiteral("src/a.txt")),
                              m_tree->path(QStringLiteral("src/docs/a-moved.txt"))));
        trigger("ScanCmd");
        QCOMPARE(m_gui->session.listView1().count(), 1);
        QCOMPARE(m_gui->session.listView2().count(), 0);
        QCOMPARE(cell(1, 1, 0, Qt::DisplayRole).toString(), QStringLiteral("a-moved.txt"));
        QCOMPARE(cell(1, 1, 3, Qt::DisplayRole).toString(), QStringLiteral("Move"));
        QCOMPARE(cell(1, 1, 0, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        const QString tip = cell(1, 1, 0, Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(m_tree->path(QStringLiteral("dst/a.txt"))) &&
                     tip.contains(m_tree->path(QStringLiteral("dst/docs/a-moved.txt"))),
                 qPrintable(tip));
        trigger("SyncCmd");
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("dst/docs/a-moved.txt")), QByteArray("first"));
        // The row's outcome comes first in its tooltip.
        QVERIFY2(cell(1, 1, 0, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Renamed\n")),
                 qPrintable(cell(1, 1, 0, Qt::ToolTipRole).toString()));
    }

    // Undo asks first, naming the run's time and what it would do, No the
    // default; once done, the lists, which no longer describe the folders,
    // are emptied and the status bar says to scan again.
    void undoFromTheMenuPutsTheFilesBack()
    {
        // With versions kept for 30 days, the replaced a.txt is still there to be put back.
        startInStep({true, 30});
        m_tree->write(QStringLiteral("src/a.txt"), "second", New);
        m_tree->write(QStringLiteral("src/made.txt"), "made by the run", New);
        trigger("ScanCmd");
        trigger("SyncCmd");
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("second"));
        // The two rows outlast the run; this count is the baseline for showing that No leaves the
        // lists alone.
        QCOMPARE(m_gui->session.listView1().count(), 2);

        m_gui->prompter.answers = {Prompter::Answer::No};
        trigger("UndoSyncMnu");
        QCOMPARE(m_gui->prompter.questions.size(), size_t(1));
        const Prompter::Question& asked = m_gui->prompter.questions.front();
        QCOMPARE(asked.defaultButton, Prompter::Answer::No);
        // The replaced file is a.txt and the made one is made.txt. The run's time is checked
        // loosely, by the year's last two digits: 2031 gives "31".
        QVERIFY2(asked.text.contains(QStringLiteral("1 file(s) it replaced or deleted put back")) &&
                     asked.text.contains(QStringLiteral("1 file(s) it made removed")) &&
                     asked.text.contains(QString::number(QDate::currentDate().year() % 100)),
                 qPrintable(asked.text));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("second"));
        QCOMPARE(m_gui->session.listView1().count(), 2);

        m_gui->prompter.answers = {Prompter::Answer::Yes};
        trigger("UndoSyncMnu");
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("first"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/made.txt")));
        QCOMPARE(m_gui->session.listView1().count(), 0);
        QVERIFY2(m_gui->session.panel(2).contains(QStringLiteral("scan again")),
                 qPrintable(m_gui->session.panel(2)));
        // The one notice of the whole test reports 2 changes: a.txt restored and made.txt removed.
        QCOMPARE(m_gui->prompter.notices.size(), size_t(1));
        QVERIFY2(m_gui->prompter.notices[0].text.contains(QStringLiteral("put back 2 change")),
                 qPrintable(m_gui->prompter.notices[0].text));
    }

    void listDeletionWithVersionsIsBroughtBackByUndo()
    {
        // Memory is off and only versions are kept, so this undo does not depend on the memory
        // option.
        startInStep({false, 30});
        m_tree->write(QStringLiteral("src/new.txt"), "precious", New);
        trigger("ScanCmd");
        QCOMPARE(m_gui->session.listView1().count(), 1);
        auto* view = requireChild<ReportListView>(&m_gui->window, QStringLiteral("ListView1"));
        view->setFocus();
        m_gui->session.listView1().setSelectedItem(1);
        // The prompter answers in the user's place, so the Yes must be ready before the key is
        // pressed.
        m_gui->prompter.answers = {Prompter::Answer::Yes};
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY(!m_tree->exists(QStringLiteral("src/new.txt")));
        QCOMPARE(m_gui->session.listView1().count(), 0);
        m_gui->prompter.answers = {Prompter::Answer::Yes};
        // What is undone is the deletion from the list, which came after the synchronisation in
        // startInStep.
        trigger("UndoSyncMnu");
        QCOMPARE(m_tree->read(QStringLiteral("src/new.txt")), QByteArray("precious"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it.
QTEST_MAIN(SyncMemoryWindowTest)
#include "tst_syncmemory_window.moc"
