// velmora-cli schedule as a user runs it, on a machine without user systemd:
// the units written under the test's own config folder, the cron line given
// instead, the schedule shown and removed, bad arguments refused; and sync
// --notify-errors keeping the run's exit code where no desktop listens.
#include "CliRunner.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/ProfilePath.h"
#include "platform/UserSchedule.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

// Each test runs the built tool as a child process through runCli and judges it by its exit code,
// its output and the unit files it leaves behind. init gives every data row a new tree and
// profile, and cleanup empties the unit folder, so a check that no units exist speaks for that row
// alone. With no user systemd to reach, setting a schedule ends with 1 even though its units are
// written, while refused arguments or a missing profile end with 2 and showing or removing ends
// with 0.
class CliScheduleTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        // Qt Test calls initMain before it creates the application object, so the changed
        // environment is in place before any test or child process starts.
        TestEnvironment::isolate();
        // systemctl --user then finds no manager, as on a server or in CI.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::unique_ptr<TempTree> m_tree;
    // Points into m_tree, so it names a file that exists only between init and cleanup.
    QString m_profile;

    QString unitFolder() const { return TestEnvironment::home() + QStringLiteral("/.config/systemd/user"); }
    // Sorted by name, so a .service comes before its .timer and whole lists can be compared. A
    // folder that does not exist gives an empty list, the same as one without units.
    QStringList unitsThere() const
    {
        return QDir(unitFolder()).entryList({QStringLiteral("velmora-sync-*")}, QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        // The spaces make quoting necessary in the cron line, and the percent sign must be escaped
        // there, since cron reads a bare one as a line break.
        m_profile = m_tree->path(QStringLiteral("my daily 100%.pfl"));
        addEntry(m_profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
    }
    void cleanup()
    {
        // The unit folder lies under the test's home and not in the tree, so dropping the tree
        // would leave the units for the next row to find.
        QDir(unitFolder()).removeRecursively();
        m_tree.reset();
    }

    void DailyWritesUnitsShowsThemAndOffRemovesThem()
    {
        // The units go under the test's home, never the person's.
        QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"),
                 TestEnvironment::home() + QStringLiteral("/.config"));
        const CliRun set = runCli(
            {QStringLiteral("schedule"), m_profile, QStringLiteral("--daily"), QStringLiteral("03:30")});
        QVERIFY(set.finished);
        // The exit code reports that nothing could be enabled. The units are on disk all the same,
        // as the checks below show.
        QCOMPARE(set.exitCode, 1);
        const QString err = QString::fromUtf8(set.err);
        QVERIFY2(err.contains(QStringLiteral("no user systemd")), set.err.constData());
        // The tool is expected to write the resolved path, which can differ from m_profile where
        // the temporary folder is reached through a link. Only the profile's path gets its percent
        // signs escaped here.
        QString quoted = CanonicalProfilePath(m_profile);
        quoted.replace(QStringLiteral("%"), QStringLiteral("\\%"));
        // Cron puts the minute first and needs no leading zero, so 03:30 becomes "30 3". Both
        // paths go into one arg call, because a second call would search the first path for place
        // markers too.
        const QString cron = QStringLiteral("30 3 * * * '%1' sync --notify-errors '%2'")
                                 .arg(QFileInfo(cliPath()).absoluteFilePath(), quoted);
        QVERIFY2(err.contains(cron), qPrintable(err + QStringLiteral("\nwanted: ") + cron));
        const QString name = ScheduleUnitName(m_profile);
        // Comparing the whole list also rules out stray units from another name.
        QCOMPARE(unitsThere(),
                 (QStringList{name + QStringLiteral(".service"), name + QStringLiteral(".timer")}));

        // A separate process answers here, so the schedule has to outlive the run that set it.
        const CliRun show = runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--show")});
        QCOMPARE(show.exitCode, 0);
        QVERIFY2(show.out.startsWith("Runs by itself: every day at 03:30\n"), show.out.constData());
        QVERIFY2(show.out.contains(
                     QFile::encodeName(unitFolder() + QLatin1Char('/') + name + QStringLiteral(".timer"))),
                 show.out.constData());
        // No kind given shows it too.
        QCOMPARE(runCli({QStringLiteral("schedule"), m_profile}).out, show.out);

        const QJsonObject json =
            runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--json")}).json();
        QCOMPARE(json.value(QStringLiteral("schedule")).toString(), QStringLiteral("daily"));
        QCOMPARE(json.value(QStringLiteral("at")).toString(), QStringLiteral("03:30"));
        QCOMPARE(json.value(QStringLiteral("unitFiles")).toArray().size(), 2);
        QCOMPARE(json.value(QStringLiteral("cronLine")).toString(), cron);

        const CliRun off = runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--off")});
        QCOMPARE(off.exitCode, 0);
        QVERIFY2(off.out.startsWith("Runs by itself: never\n"), off.out.constData());
        QVERIFY(unitsThere().isEmpty());
        // Off again, with nothing to remove, is no failure.
        QCOMPARE(runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--off")}).exitCode, 0);
    }

    void EachKindWritesItsUnits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        // The number of files: 2 for a service with its timer, 1 where login alone starts the run.
        QTest::addColumn<int>("units");
        QTest::newRow("hourly") << QStringList{QStringLiteral("--hourly")} << QStringLiteral("every hour")
                                << 2;
        QTest::newRow("at login") << QStringList{QStringLiteral("--at-login")} << QStringLiteral("at login")
                                  << 1;
        // A single hour digit is accepted and shown padded, 7:05 as 07:05.
        QTest::newRow("daily, one hour digit")
            << QStringList{QStringLiteral("--daily"), QStringLiteral("7:05")}
            << QStringLiteral("every day at 07:05") << 2;
    }
    void EachKindWritesItsUnits()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        QFETCH(int, units);
        const CliRun set = runCli(QStringList{QStringLiteral("schedule"), m_profile} + arguments);
        QCOMPARE(set.exitCode, 1); // no user systemd to enable them
        QVERIFY2(set.out.startsWith(QStringLiteral("Runs by itself: %1\n").arg(shown).toUtf8()),
                 set.out.constData());
        QCOMPARE(unitsThere().size(), units);
        // A new kind replaces the last one's units.
        runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--at-login")});
        // After the hourly or daily row this drops from 2 to 1, so a timer left behind would be
        // noticed. The at login row only sets the same kind again.
        QCOMPARE(unitsThere().size(), 1);
        QCOMPARE(runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--off")}).exitCode, 0);
        QVERIFY(unitsThere().isEmpty());
    }

    void BadArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // This row expects the full wording; the later time rows check just the part that quotes
        // the rejected value.
        QTest::newRow("hour 25") << QStringList{QStringLiteral("--daily"), QStringLiteral("25:00")}
                                 << QStringLiteral(
                                        "--daily takes a time of day as HH:MM (00:00 to 23:59), not '25:00'");
        QTest::newRow("minute 60") << QStringList{QStringLiteral("--daily"), QStringLiteral("12:60")}
                                   << QStringLiteral("not '12:60'");
        QTest::newRow("no minutes") << QStringList{QStringLiteral("--daily"), QStringLiteral("3")}
                                    << QStringLiteral("not '3'");
        QTest::newRow("two kinds") << QStringList{QStringLiteral("--hourly"), QStringLiteral("--at-login")}
                                   << QStringLiteral("--hourly, --at-login exclude each other; give one");
        QTest::newRow("off and daily")
            << QStringList{QStringLiteral("--daily"), QStringLiteral("03:00"), QStringLiteral("--off")}
            << QStringLiteral("--daily, --off exclude each other");
    }
    void BadArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const CliRun run = runCli(QStringList{QStringLiteral("schedule"), m_profile} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        // Refusal has to come before anything is written.
        QVERIFY(unitsThere().isEmpty());
    }

    void AMissingProfileIsNotScheduled()
    {
        const QString missing = m_tree->path(QStringLiteral("missing.pfl"));
        const CliRun run = runCli({QStringLiteral("schedule"), missing, QStringLiteral("--hourly")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("no such profile"), run.err.constData());
        QVERIFY(unitsThere().isEmpty());
    }

    void WhenPluggedNeedsTheDiskOfAnEntry()
    {
        RunSchedule found;
        // Success means there is a disk the schedule could follow, so the refusal tested below
        // would not happen. The value of found is not used.
        if (!FollowDiskOf(QFile::encodeName(m_tree->path(QStringLiteral("dst"))),
                          QFile::encodeName(m_tree->path(QStringLiteral("src"))), &found))
            QSKIP("the temporary folder is on a disk of its own here, so a run when plugged can be set");
        const CliRun run = runCli({QStringLiteral("schedule"), m_profile, QStringLiteral("--when-plugged")});
        // The arguments are well formed, hence 1 and not 2, but unlike the other kinds no unit is
        // written.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("UUID"), run.err.constData());
        QVERIFY(unitsThere().isEmpty());
    }

    void NotifyErrorsKeepsTheRunsExitCode_data()
    {
        QTest::addColumn<bool>("missingProfile");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("an entry skipped") << false << 1;
        QTest::newRow("no such profile") << true << 2;
    }
    void NotifyErrorsKeepsTheRunsExitCode()
    {
        QFETCH(bool, missingProfile);
        QFETCH(int, exitCode);
        QString profile = m_profile;
        if (missingProfile) {
            profile = m_tree->path(QStringLiteral("missing.pfl"));
        } else {
            // An unplugged source is skipped in a run nobody watches.
            QVERIFY(QDir(m_tree->path(QStringLiteral("src"))).removeRecursively());
        }
        // The run without the option is the yardstick for the second one.
        const CliRun plain = runCli({QStringLiteral("sync"), profile});
        const CliRun notified = runCli({QStringLiteral("sync"), QStringLiteral("--notify-errors"), profile});
        // Checked against the fixed number as well, since two equally wrong codes would still
        // match each other.
        QCOMPARE(plain.exitCode, exitCode);
        QCOMPARE(notified.exitCode, exitCode);
        // Without a session bus the notification is passed over without a word.
        QCOMPARE(notified.err, plain.err);
    }
};

// Creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(CliScheduleTest)
#include "tst_cli_schedule.moc"
