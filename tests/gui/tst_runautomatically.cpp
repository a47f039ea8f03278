// Run automatically in the real Profile Options dialog: the choice writes the
// profile's systemd user units (or removes them), tells of a machine without
// user systemd with the cron line, and the dialog shows the schedule the
// units hold.
#include "CliRunner.h"
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "platform/UserSchedule.h"
#include "profile/ProfileEntry.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <memory>

// Drives the schedule controls of a live Profile Options dialog and compares the result with the
// unit files on disk. editSchedule() registers its handler before it triggers the menu action,
// because the modal dialog holds up the caller until the handler presses a button. The outcome is
// then read with ReadSchedule() and ScheduleUnitFiles(), and from the notices the prompter
// recorded. init() sets up a profile with one folder pair, and cleanup() removes the whole unit
// folder so that one test's schedule does not reach the next.
class RunAutomaticallyTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        // This has to stay first: cleanup() deletes UserUnitFolder() with everything in it.
        TestEnvironment::isolate();
        // systemctl --user then finds no manager: nothing reaches the person's own.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<GuiHarness> m_gui;

    // The schedule functions identify the profile by this path, so the session is given the same
    // string in init().
    QString profile() const { return m_tree->path(QStringLiteral("daily.pfl")); }

    // Opens Profile Options, lets choose work on the Run automatically
    // controls, then presses OK (or Cancel).
    void editSchedule(const std::function<void(QComboBox*, QTimeEdit*)>& choose, bool accept = true)
    {
        // Stays false if no dialog opens or one with another name does, and is checked once
        // trigger() has returned.
        bool shown = false;
        onNextModal([&](QWidget* dialog) {
            shown = dialog->objectName() == QLatin1String("ProfileOptionsForm");
            // The choice is made before the button is clicked, since the click closes the dialog
            // and its controls.
            choose(requireChild<QComboBox>(dialog, QStringLiteral("RunAutomatically")),
                   requireChild<QTimeEdit>(dialog, QStringLiteral("RunAtTime")));
            dialog->findChild<QDialogButtonBox*>()
                ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        QAction* action = m_gui->window.action(QStringLiteral("ProfileOptionsMnu"));
        QVERIFY(action);
        action->trigger();
        QVERIFY(shown);
    }

    // An unknown text gives index -1 and fails with the text in the message. Inside editSchedule()
    // the parameter named choose hides this function; the lambdas in the tests call this one.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_tree->write(QStringLiteral("daily.pfl"), "");
        m_gui = std::make_unique<GuiHarness>();
        CreateListColumns(m_gui->session);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_gui->session.profileList());
        m_gui->session.setCurrentProfilePath(profile());
        // The window's velmora-cli is the one beside it: here, the one built.
        m_gui->session.setProgramFolder(buildFolder() + QStringLiteral("/src"));
        m_gui->window.show();
    }
    void cleanup()
    {
        m_gui.reset();
        m_tree.reset();
        QDir(UserUnitFolder()).removeRecursively();
    }

    void EveryDayAtWritesTheUnits()
    {
        editSchedule([](QComboBox* runs, QTimeEdit* at) {
            // With no units on disk the dialog starts at Never and the time is disabled until a
            // daily run is chosen. A failed check leaves only the lambda, so editSchedule() still
            // closes the dialog.
            QCOMPARE(runs->currentText(), QStringLiteral("Never"));
            QVERIFY(!at->isEnabled());
            choose(runs, QStringLiteral("Every day at"));
            QVERIFY(at->isEnabled());
            at->setTime(QTime(21, 45));
        });
        RunSchedule daily;
        daily.when = RunSchedule::When::Daily;
        daily.at = QTime(21, 45);
        QCOMPARE(ReadSchedule(profile()), daily);
        const QString name = ScheduleUnitName(profile());
        // The comparison is of the ordered list: the .service file first, then the .timer file,
        // both named after the profile.
        QCOMPARE(ScheduleUnitFiles(profile()),
                 (QStringList{UserUnitFolder() + QLatin1Char('/') + name + QStringLiteral(".service"),
                              UserUnitFolder() + QLatin1Char('/') + name + QStringLiteral(".timer")}));
        // Without user systemd the units wait, and the person is given the cron line.
        QCOMPARE(m_gui->prompter.notices.size(), size_t(1));
        const Prompter::Notice& notice = m_gui->prompter.notices.front();
        QVERIFY(notice.icon == Prompter::Icon::Warning);
        QVERIFY2(notice.text.contains(QStringLiteral("no user systemd")), qPrintable(notice.text));
        // The expected line is built with cliPath(), so the program folder set in init() must lead
        // the window to the same program.
        QVERIFY2(notice.text.contains(ScheduleCronLine(profile(), daily, cliPath())),
                 qPrintable(notice.text));

        // The dialog shows what the units hold; Never removes them.
        editSchedule([](QComboBox* runs, QTimeEdit* at) {
            QCOMPARE(runs->currentText(), QStringLiteral("Every day at"));
            QCOMPARE(at->time(), QTime(21, 45));
            choose(runs, QStringLiteral("Never"));
        });
        QVERIFY(ScheduleUnitFiles(profile()).isEmpty());
        // The count is still the one notice from the first edit: removing the units adds no other.
        QCOMPARE(m_gui->prompter.notices.size(), size_t(1));
    }

    void CancelAndNoChangeLeaveTheUnits_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Cancel") << false;
        QTest::newRow("OK without a change") << true;
    }
    void CancelAndNoChangeLeaveTheUnits()
    {
        QFETCH(bool, accept);
        RunSchedule hourly;
        hourly.when = RunSchedule::When::Hourly;
        // The units are written directly, bypassing the window, so a notice found later can only
        // come from the dialog.
        SetSchedule(profile(), hourly, cliPath());
        editSchedule(
            [accept](QComboBox* runs, QTimeEdit*) {
                QCOMPARE(runs->currentText(), QStringLiteral("Every hour"));
                // Only the Cancel case changes the choice, to At login, which must then be
                // dropped. The OK case accepts the dialog untouched, and both must end with the
                // hourly schedule.
                if (!accept)
                    choose(runs, QStringLiteral("At login"));
            },
            accept);
        QCOMPARE(ReadSchedule(profile()), hourly);
        QCOMPARE(ScheduleUnitFiles(profile()).size(), 2);
        // A rewrite would have told of the missing user systemd.
        QVERIFY(m_gui->prompter.notices.empty());
    }

    void WhenPluggedWithoutADiskSaysSo()
    {
        RunSchedule found;
        // Success means that the target's disk can be followed, and then the refusal tested below
        // would not occur. The target folder is passed first, the source second.
        if (!FollowDiskOf(QFile::encodeName(m_tree->path(QStringLiteral("dst"))),
                          QFile::encodeName(m_tree->path(QStringLiteral("src"))), &found))
            QSKIP("the temporary folder is on a disk of its own here, so a run when plugged can be set");
        editSchedule(
            [](QComboBox* runs, QTimeEdit*) { choose(runs, QStringLiteral("When its disk is plugged in")); });
        // The refused choice must leave no unit behind, and the one notice has to mention the
        // UUID.
        QVERIFY(ScheduleUnitFiles(profile()).isEmpty());
        QCOMPARE(m_gui->prompter.notices.size(), size_t(1));
        QVERIFY2(m_gui->prompter.notices.front().text.contains(QStringLiteral("UUID")),
                 qPrintable(m_gui->prompter.notices.front().text));
    }
};

QTEST_MAIN(RunAutomaticallyTest)
#include "tst_runautomatically.moc"
