// The systemd user units that run a profile by itself: what they say for each
// schedule, that systemd takes them as they are written, how a profile's path
// and a mount point are spelt in them, and that the schedule reads back from
// them and goes with them.
#include "CliRunner.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/MountTable.h"
#include "platform/ProfilePath.h"
#include "platform/UserSchedule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Checks the units made for a profile's schedule in two ways: as text from ScheduleUnits, compared
// line by line, and as files that SetSchedule writes and ReadSchedule and ScheduleUnitFiles find
// again. Most tests are a table of rows in a _data slot and a body that fetches them. Every row
// starts from a fresh tree holding an empty daily.pfl and ends with the unit folder removed, so
// rows don't see each other's units. The environment has to be isolated before any of this, as the
// unit folder is found through XDG_CONFIG_HOME. The metatype declaration lets a RunSchedule be a
// column of those tables.
Q_DECLARE_METATYPE(RunSchedule)

namespace {

// Seconds stay zero, so daily(3, 30) is 03:30:00, the time the timer row expects. An hour or
// minute out of range would give an invalid QTime.
RunSchedule daily(int hour, int minute)
{
    RunSchedule schedule;
    schedule.when = RunSchedule::When::Daily;
    schedule.at = QTime(hour, minute);
    return schedule;
}

// For the schedules without a time of day; schedule.at keeps its default. The mount point and UUID
// are given only for rows that run when a disk is plugged in, and one test leaves them out on
// purpose.
RunSchedule of(RunSchedule::When when, const QByteArray& mountPoint = {}, const QByteArray& uuid = {})
{
    RunSchedule schedule;
    schedule.when = when;
    schedule.mountPoint = mountPoint;
    schedule.uuid = uuid;
    return schedule;
}

// The text of the unit file whose name ends with suffix; "" when there is none.
QString unitEndingWith(const QList<QPair<QString, QString>>& units, const QString& suffix)
{
    // The first match wins, which is enough because the tests look for one .service per profile.
    for (const auto& [name, text] : units) {
        if (name.endsWith(suffix))
            return text;
    }
    return {};
}

} // namespace

class UserScheduleTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls this static function before it makes the application object, so the changed
    // environment is in place before Qt or a test slot reads it.
    static void initMain()
    {
        TestEnvironment::isolate();
        // With no session bus and a runtime folder of its own, systemctl
        // --user finds no manager: nothing reaches the person's own.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    // Made in init() and dropped in cleanup(), so profile() may be called only from a running
    // test; outside one it would dereference null.
    std::unique_ptr<TempTree> m_tree;

    QString profile() const { return m_tree->path(QStringLiteral("daily.pfl")); }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so a file
    // written by one row is not there for the next.
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->write(QStringLiteral("daily.pfl"), "");
    }
    // Runs after each row, also when a check failed or the row was skipped, so it is the place to
    // clear up rather than the end of a test.
    void cleanup()
    {
        // No schedule outlives its test.
        QDir(UserUnitFolder()).removeRecursively();
        m_tree.reset();
    }

    void UnitFolderFollowsXdgConfigHome()
    {
        QCOMPARE(UserUnitFolder(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/systemd/user"));
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // With the variable unset, the folder must fall back to .config in the home folder, the
        // default of the XDG base directory rules.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(UserUnitFolder(), QDir::homePath() + QStringLiteral("/.config/systemd/user"));
        // The environment belongs to the whole process: cleanup() and the later tests find the
        // unit folder through this variable, so it has to be put back.
        qputenv("XDG_CONFIG_HOME", saved);
    }

    void UnitNameIsTheProfilesOwn()
    {
        // The name has a readable part from the file name and twelve hex digits that tell apart
        // profiles whose readable parts are equal.
        const QString name = ScheduleUnitName(profile());
        QVERIFY2(
            QRegularExpression(QStringLiteral("^velmora-sync-daily-[0-9a-f]{12}$")).match(name).hasMatch(),
            qPrintable(name));
        // The same file by another spelling is the same profile.
        QCOMPARE(ScheduleUnitName(m_tree->path(QStringLiteral("./daily.pfl"))), name);
        // Another folder's profile of the same name, and a name no unit may
        // hold, get names of their own within a unit name's letters.
        m_tree->write(QStringLiteral("other/daily.pfl"), "");
        QVERIFY(ScheduleUnitName(m_tree->path(QStringLiteral("other/daily.pfl"))) != name);
        // The blank becomes an underscore, while the euro, percent and dollar signs at the end
        // leave nothing behind: "my backup €%$" gives "my_backup".
        const QString odd = ScheduleUnitName(m_tree->path(QStringLiteral("my backup €%$.pfl")));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^velmora-sync-my_backup-[0-9a-f]{12}$")).match(odd).hasMatch(),
            qPrintable(odd));
    }

    // The marker is what follows "# velmora-schedule: " on the first line of each unit. The listed
    // lines must be there but need not be all there are. An empty timerLines also means that the
    // service must carry its own [Install] section.
    void UnitsOfEachSchedule_data()
    {
        QTest::addColumn<RunSchedule>("schedule");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QStringList>("serviceLines");
        QTest::addColumn<QStringList>("timerLines"); // empty: no timer

        const QStringList service{QStringLiteral("Type=oneshot")};
        QTest::newRow("never") << RunSchedule{} << QString() << QStringList() << QStringList();
        // Persistent=true lets systemd make up for a run that fell due while the timer was not
        // active, such as when the machine was off.
        QTest::newRow("hourly") << of(RunSchedule::When::Hourly) << QStringLiteral("hourly") << service
                                << QStringList{QStringLiteral("OnCalendar=hourly"),
                                               QStringLiteral("Persistent=true"),
                                               QStringLiteral("WantedBy=timers.target")};
        QTest::newRow("daily at 03:30")
            << daily(3, 30) << QStringLiteral("daily 03:30") << service
            << QStringList{QStringLiteral("OnCalendar=*-*-* 03:30:00"), QStringLiteral("Persistent=true"),
                           QStringLiteral("WantedBy=timers.target")};
        // Midnight is a valid QTime and not a null one, so a zero hour and minute must not be
        // taken for a time that was never set.
        QTest::newRow("daily at midnight") << daily(0, 0) << QStringLiteral("daily 00:00") << service
                                           << QStringList{QStringLiteral("OnCalendar=*-*-* 00:00:00")};
        // No timer here: the service itself is wanted by default.target, which the user's manager
        // starts when it comes up at login.
        QTest::newRow("at login") << of(RunSchedule::When::AtLogin) << QStringLiteral("at-login")
                                  << (QStringList(service) << QStringLiteral("WantedBy=default.target"))
                                  << QStringList();
        // The blank in the mount point is spelt in two ways: %20 in the marker, where blanks part
        // the fields, and \x20 in the mount unit's name. WantedBy starts the run with the mount,
        // and the condition on the UUID skips it when another disk is mounted at the same folder.
        QTest::newRow("when plugged")
            << of(RunSchedule::When::WhenMounted, "/media/ann/MY STICK", "1234-ABCD")
            << QStringLiteral("when-plugged 1234-ABCD /media/ann/MY%20STICK")
            << (QStringList(service) << QStringLiteral("Requires=media-ann-MY\\x20STICK.mount")
                                     << QStringLiteral("After=media-ann-MY\\x20STICK.mount")
                                     << QStringLiteral("ConditionPathExists=/dev/disk/by-uuid/1234-ABCD")
                                     << QStringLiteral("WantedBy=media-ann-MY\\x20STICK.mount"))
            << QStringList();
    }
    void UnitsOfEachSchedule()
    {
        QFETCH(RunSchedule, schedule);
        QFETCH(QString, marker);
        QFETCH(QStringList, serviceLines);
        QFETCH(QStringList, timerLines);

        const QString cli = QStringLiteral("/usr/bin/velmora-cli");
        const auto units = ScheduleUnits(profile(), schedule, cli);
        // Never gives no units at all, so there is no front() to look at and the checks below must
        // not be reached.
        if (schedule.when == RunSchedule::When::Never) {
            QVERIFY(units.isEmpty());
            return;
        }
        // The service comes first and the timer, if there is one, last; the front() and back()
        // below rely on that order.
        QCOMPARE(units.size(), timerLines.isEmpty() ? 1 : 2);
        const QString base = ScheduleUnitName(profile());
        QCOMPARE(units.front().first, base + QStringLiteral(".service"));
        const QString service = unitEndingWith(units, QStringLiteral(".service"));
        // Split into lines, because contains() on a list compares whole lines: a setting with
        // something before or after it on its line does not count as found.
        const QStringList lines = service.split(QLatin1Char('\n'));
        QCOMPARE(lines.front(), QStringLiteral("# velmora-schedule: ") + marker);
        QVERIFY2(
            lines.contains(QStringLiteral("ExecStart=\"/usr/bin/velmora-cli\" \"sync\" \"--notify-errors\" "
                                          "\"%1\"")
                               .arg(CanonicalProfilePath(profile()))),
            qPrintable(service));
        for (const QString& line : serviceLines)
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + service));
        // A timer's service has nothing to install: the timer starts it.
        QCOMPARE(service.contains(QStringLiteral("[Install]")), timerLines.isEmpty());
        if (timerLines.isEmpty())
            return;
        // The timer names no service in the lines checked here; systemd pairs a timer with the
        // service of the same base name, so the two names may differ only in their suffix.
        QCOMPARE(units.back().first, base + QStringLiteral(".timer"));
        const QStringList timer = units.back().second.split(QLatin1Char('\n'));
        QCOMPARE(timer.front(), QStringLiteral("# velmora-schedule: ") + marker);
        for (const QString& line : timerLines)
            QVERIFY2(timer.contains(line),
                     qPrintable(line + QStringLiteral(" not in:\n") + units.back().second));
    }

    // Inside double quotes systemd still expands % and $ and reads backslash escapes, so these
    // need doubling or escaping; blanks, semicolons and single quotes are kept as they are.
    void ExecLineQuotesEveryArgument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted"); // the profile's file name in the Exec line
        QTest::newRow("blanks") << QStringLiteral("my daily.pfl") << QStringLiteral("my daily.pfl");
        // Left single, %h would be replaced by the home folder; %% stands for one plain percent
        // sign.
        QTest::newRow("percent, a specifier's sign")
            << QStringLiteral("100%h.pfl") << QStringLiteral("100%%h.pfl");
        QTest::newRow("dollar, a variable's sign")
            << QStringLiteral("$HOME.pfl") << QStringLiteral("$$HOME.pfl");
        QTest::newRow("quotes and backslash")
            << QStringLiteral("say \"hi\" \\ 'x'.pfl") << QStringLiteral("say \\\"hi\\\" \\\\ 'x'.pfl");
        QTest::newRow("semicolon") << QStringLiteral("a;b.pfl") << QStringLiteral("a;b.pfl");
    }
    void ExecLineQuotesEveryArgument()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        const QString path = m_tree->path(name);
        // Folder and file name are taken apart because only the name has a quoted form in the
        // table; the folder is expected to appear unchanged.
        const QString folder = CanonicalProfilePath(m_tree->path(QString()));
        const auto units = ScheduleUnits(path, daily(1, 0), QStringLiteral("/opt/velmora 1%/velmora-cli"));
        // The program's path is escaped too, so "1%" turns into "1%%". Giving both values to one
        // arg() call fills them in a single pass, so a percent sign in the first is never read as
        // a place for the second.
        const QString expected = QStringLiteral("ExecStart=\"/opt/velmora 1%%/velmora-cli\" \"sync\" "
                                                "\"--notify-errors\" \"%1/%2\"")
                                     .arg(folder, quoted);
        QVERIFY2(units.front().second.split(QLatin1Char('\n')).contains(expected),
                 qPrintable(units.front().second + QStringLiteral("\nwanted: ") + expected));
    }

    void WrittenUnitsPassSystemdVerify_data()
    {
        QTest::addColumn<RunSchedule>("schedule");
        QTest::addColumn<QString>("name");
        QTest::newRow("hourly") << of(RunSchedule::When::Hourly) << QStringLiteral("daily.pfl");
        QTest::newRow("daily") << daily(3, 30) << QStringLiteral("odd 100% $x \"q\".pfl");
        QTest::newRow("at login") << of(RunSchedule::When::AtLogin) << QStringLiteral("daily.pfl");
        // The root's mount unit is one the checking manager knows.
        QTest::newRow("when plugged")
            << of(RunSchedule::When::WhenMounted, "/", "1234-ABCD") << QStringLiteral("daily.pfl");
    }
    void WrittenUnitsPassSystemdVerify()
    {
        QFETCH(RunSchedule, schedule);
        QFETCH(QString, name);
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed here");
        // The check looks for the program the service runs: the one built.
        QVERIFY2(QFileInfo(cliPath()).isExecutable(), qPrintable(cliPath()));
        m_tree->write(name, "");
        const QString path = m_tree->path(name);
        // The result is not checked: with no user manager SetSchedule reports a failure, yet it
        // still writes the units, and those are what this test needs.
        SetSchedule(path, schedule, cliPath());
        const QStringList files = ScheduleUnitFiles(path);
        // Hourly and daily have a service and a timer, the others a service alone. Both files go
        // to the check together, so the timer is verified along with the service it starts.
        QCOMPARE(files.size(),
                 schedule.when == RunSchedule::When::Hourly || schedule.when == RunSchedule::When::Daily ? 2
                                                                                                         : 1);

        QProcess verify;
        // Messages on standard error are merged in, as readAll() would otherwise return only
        // standard output and the checks below would miss them.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, QStringList{QStringLiteral("--user"), QStringLiteral("verify")} + files);
        QVERIFY(verify.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(verify.readAll());
        // These messages mean that the checker could not start in this environment, which says
        // nothing about the units, so the row is skipped and not failed.
        if (said.contains(QStringLiteral("Failed to initialize manager")) ||
            said.contains(QStringLiteral("Failed to lookup RuntimeDirectory")))
            QSKIP(qPrintable(QStringLiteral("systemd-analyze cannot run here: ") + said.trimmed()));
        QVERIFY2(verify.exitCode() == 0, qPrintable(said));
        // A setting systemd does not understand is only a warning, naming the file.
        QVERIFY2(!said.contains(UserUnitFolder()), qPrintable(said));
    }

    void MountUnitNameAsSystemdEscape_data()
    {
        QTest::addColumn<QByteArray>("mountPoint");
        QTest::addColumn<QString>("unit");
        QTest::newRow("plain") << QByteArray("/media/ann/STICK") << QStringLiteral("media-ann-STICK.mount");
        QTest::newRow("blank") << QByteArray("/media/ann/MY STICK")
                               << QStringLiteral("media-ann-MY\\x20STICK.mount");
        QTest::newRow("root") << QByteArray("/") << QStringLiteral("-.mount");
        QTest::newRow("doubled and trailing slashes")
            << QByteArray("//mnt//backup/") << QStringLiteral("mnt-backup.mount");
        // Slashes become dashes, so a dash in a name has to be escaped; otherwise /mnt/a-b and
        // /mnt/a/b would share one unit name.
        QTest::newRow("dash and backslash")
            << QByteArray("/mnt/a-b\\c") << QStringLiteral("mnt-a\\x2db\\x5cc.mount");
        // A dot is escaped only at the very start of the path; the next row keeps the one in v1.2.
        QTest::newRow("leading dot") << QByteArray("/.hidden/x") << QStringLiteral("\\x2ehidden-x.mount");
        QTest::newRow("dot inside") << QByteArray("/mnt/v1.2") << QStringLiteral("mnt-v1.2.mount");
        // Escaping goes byte by byte: the one letter ü is two bytes in UTF-8 and gives two
        // escapes.
        QTest::newRow("not ascii") << QByteArray("/mnt/\xc3\xbc") << QStringLiteral("mnt-\\xc3\\xbc.mount");
        QTest::newRow("colon and underscore")
            << QByteArray("/mnt/a:b_c") << QStringLiteral("mnt-a:b_c.mount");
    }
    void MountUnitNameAsSystemdEscape()
    {
        QFETCH(QByteArray, mountPoint);
        QFETCH(QString, unit);
        // The table is checked first, so the expected names are tested even where systemd-escape
        // is missing; the tool then confirms that the table itself is right.
        QCOMPARE(MountUnitName(mountPoint), unit);
        const QString escape = QStandardPaths::findExecutable(QStringLiteral("systemd-escape"));
        if (escape.isEmpty())
            QSKIP("systemd-escape is not installed here to compare with");
        QProcess process;
        process.start(escape, {QStringLiteral("--path"), QStringLiteral("--suffix=mount"),
                               QFile::decodeName(mountPoint)});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), unit);
    }

    void ScheduleReadsBackFromItsUnits_data()
    {
        QTest::addColumn<RunSchedule>("schedule");
        QTest::newRow("hourly") << of(RunSchedule::When::Hourly);
        QTest::newRow("daily") << daily(23, 59);
        QTest::newRow("at login") << of(RunSchedule::When::AtLogin);
        // The blank and the percent sign must both survive the marker's percent encoding, and "%2"
        // must not be taken for an encoded byte or a place to fill in.
        QTest::newRow("when plugged")
            << of(RunSchedule::When::WhenMounted, "/media/ann/MY STICK %2", "0A1B-2C3D");
    }
    // One profile goes through no schedule, the row's schedule, daily at 04:15, and never twice,
    // while other.pfl keeps its hourly units throughout. After each step the schedule is read back
    // from the files alone.
    void ScheduleReadsBackFromItsUnits()
    {
        QFETCH(RunSchedule, schedule);
        // Another profile's units are not this one's to touch.
        m_tree->write(QStringLiteral("other.pfl"), "");
        const QString other = m_tree->path(QStringLiteral("other.pfl"));
        SetSchedule(other, of(RunSchedule::When::Hourly), QStringLiteral("/usr/bin/velmora-cli"));
        QCOMPARE(ScheduleUnitFiles(other).size(), 2);

        QCOMPARE(ReadSchedule(profile()), RunSchedule{});
        SetSchedule(profile(), schedule, QStringLiteral("/usr/bin/velmora-cli"));
        QVERIFY(!ScheduleUnitFiles(profile()).isEmpty());
        QCOMPARE(ReadSchedule(profile()), schedule);

        // A new schedule replaces the last one's units.
        SetSchedule(profile(), daily(4, 15), QStringLiteral("/usr/bin/velmora-cli"));
        QCOMPARE(ReadSchedule(profile()), daily(4, 15));
        // The count shows that nothing is left over or missing, whether the last schedule had one
        // unit, as at login, or two, as hourly.
        QCOMPARE(ScheduleUnitFiles(profile()).size(), 2);

        // Never removes them all, and is no failure.
        QVERIFY(!SetSchedule(profile(), RunSchedule{}, QStringLiteral("/usr/bin/velmora-cli")));
        QVERIFY(ScheduleUnitFiles(profile()).isEmpty());
        QCOMPARE(ReadSchedule(profile()), RunSchedule{});
        // Removing a schedule that is already gone must succeed as well.
        QVERIFY(!SetSchedule(profile(), RunSchedule{}, QStringLiteral("/usr/bin/velmora-cli")));
        QCOMPARE(ScheduleUnitFiles(other).size(), 2);
        QCOMPARE(ReadSchedule(other), of(RunSchedule::When::Hourly));
    }

    // Cron puts the minute before the hour, so 03:30 is "30 3". It has no field for a disk being
    // plugged in, hence the empty string in the last row.
    void WithoutUserSystemdTheFailureGivesTheCronLine_data()
    {
        QTest::addColumn<RunSchedule>("schedule");
        QTest::addColumn<QString>("when"); // the cron line's time fields; "" for no line
        QTest::newRow("hourly") << of(RunSchedule::When::Hourly) << QStringLiteral("0 * * * *");
        QTest::newRow("daily") << daily(3, 30) << QStringLiteral("30 3 * * *");
        QTest::newRow("at login") << of(RunSchedule::When::AtLogin) << QStringLiteral("@reboot");
        QTest::newRow("when plugged")
            << of(RunSchedule::When::WhenMounted, "/media/x", "1234-ABCD") << QString();
    }
    void WithoutUserSystemdTheFailureGivesTheCronLine()
    {
        QFETCH(RunSchedule, schedule);
        QFETCH(QString, when);
        // The name holds both characters that need care in a crontab: an apostrophe for the shell
        // and a percent sign, which cron would turn into a newline.
        m_tree->write(QStringLiteral("it's 100%.pfl"), "");
        const QString path = m_tree->path(QStringLiteral("it's 100%.pfl"));
        const QString cli = QStringLiteral("/usr/bin/velmora-cli");
        const QString line = ScheduleCronLine(path, schedule, cli);
        if (when.isEmpty()) {
            QVERIFY(line.isEmpty());
        } else {
            // The shell's quotes, and cron's escape of %.
            QString quoted = CanonicalProfilePath(path);
            // For the file name this gives it'\''s 100\%.pfl: the quote is closed, an escaped
            // apostrophe added and the quote opened again.
            quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"))
                .replace(QStringLiteral("%"), QStringLiteral("\\%"));
            QCOMPARE(line,
                     QStringLiteral("%1 '/usr/bin/velmora-cli' sync --notify-errors '%2'").arg(when, quoted));
        }
        // A failure is expected here, as no user manager can be reached. Its text must name the
        // unit folder and, where cron can do the job, end with the cron line on a line of its own.
        const MaybeFailure failure = SetSchedule(path, schedule, cli);
        QVERIFY(failure);
        QVERIFY2(failure->text.contains(QStringLiteral("no user systemd")), qPrintable(failure->text));
        QVERIFY2(failure->text.contains(UserUnitFolder()), qPrintable(failure->text));
        if (!line.isEmpty())
            QVERIFY2(failure->text.endsWith(QLatin1Char('\n') + line), qPrintable(failure->text));
        // The units are there for when user systemd is.
        QCOMPARE(ReadSchedule(path), schedule);
    }

    void ARunWhenPluggedNeedsADiskOfItsOwn()
    {
        RunSchedule schedule = of(RunSchedule::When::WhenMounted);
        // The missing manager would give a failure here too; the empty list of files on the next
        // line is what shows that a schedule without a disk leaves no units, unlike the failure in
        // the test above.
        QVERIFY(SetSchedule(profile(), schedule, QStringLiteral("/usr/bin/velmora-cli")));
        QVERIFY(ScheduleUnitFiles(profile()).isEmpty());
        // Folders that are not there lie on no disk; nor does a folder on
        // the root file system, which is always mounted.
        MaybeFailure failure = FollowDiskOf("/no/such/target", "/no/such/source", &schedule);
        QVERIFY(failure);
        QVERIFY2(failure->text.contains(QStringLiteral("UUID")), qPrintable(failure->text));
        // A failed lookup must leave the schedule without a half-filled disk.
        QVERIFY(schedule.uuid.isEmpty() && schedule.mountPoint.isEmpty());
        QVERIFY(FollowDiskOf("/", "/", &schedule));
        QVERIFY(schedule.uuid.isEmpty());
    }

    void MountPointOfAFolder_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("mountPoint");
        QTest::newRow("on the stick")
            << QByteArray("/media/ann/MY STICK/backup") << QByteArray("/media/ann/MY STICK");
        QTest::newRow("the mount point itself")
            << QByteArray("/media/ann/MY STICK") << QByteArray("/media/ann/MY STICK");
        // The mount point is the start of this path as text, but the match must end at a slash or
        // at the path's end, so the answer is the folder above.
        QTest::newRow("a name that only begins the same")
            << QByteArray("/media/ann/MY STICKS") << QByteArray("/media/ann");
        // The path lies under /, /media and /media/ann; the longest of them is the one that holds
        // it.
        QTest::newRow("deepest mount wins") << QByteArray("/media/ann/x") << QByteArray("/media/ann");
        QTest::newRow("root") << QByteArray("/home/ann") << QByteArray("/");
    }
    void MountPointOfAFolder()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, mountPoint);
        // Lines in the form of /proc/self/mountinfo, where the fifth field is the mount point. The
        // kernel writes a blank there as \040, so it must be decoded before it is compared with a
        // real path.
        const QByteArray mountInfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                     "40 22 0:40 / /media rw shared:2 - tmpfs tmpfs rw\n"
                                     "41 40 8:2 / /media/ann rw shared:3 - ext4 /dev/sda2 rw\n"
                                     "42 41 8:17 / /media/ann/MY\\040STICK rw shared:4 - vfat /dev/sdb1 rw\n";
        QCOMPARE(MountPointIn(path, mountInfo), mountPoint);
    }
};

// The guiless main makes a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(UserScheduleTest)
#include "tst_userschedule.moc"
