/*
 * Shows or changes when a profile runs by itself. The options are reduced to at most one kind,
 * which is turned into a RunSchedule and given to SetSchedule() if a change was asked for.
 * Whatever came of that, the schedule is then read back with ReadSchedule() and printed as text or
 * JSON, so the output tells what is in place and not what was requested. Wrong options and a disk
 * that cannot be followed end the command before anything is set.
 */
#include "cli/ScheduleCommand.h"

#include "platform/NativePath.h"
#include "platform/UserSchedule.h"
#include "profile/ProfileEntry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The fixed words of the JSON output, left untranslated so that scripts can compare them. They
// match the option names, except that a schedule switched off reads "never".
QString kindName(RunSchedule::When when)
{
    // Has no default branch, so that a compiler can warn when a new kind is added and not named
    // here.
    switch (when) {
    case RunSchedule::When::Never: return QStringLiteral("never");
    case RunSchedule::When::Hourly: return QStringLiteral("hourly");
    case RunSchedule::When::Daily: return QStringLiteral("daily");
    case RunSchedule::When::AtLogin: return QStringLiteral("at-login");
    case RunSchedule::When::WhenMounted: return QStringLiteral("when-plugged");
    }
    // Reached only by a value outside the kinds listed; it gives a null string.
    return {};
}

} // namespace

int ScheduleCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    addJsonOption(parser);
    parser.addOption({QStringLiteral("hourly"),
                      QCoreApplication::translate("velmora-cli", "Run the profile every hour.")});
    parser.addOption(
        {QStringLiteral("daily"),
         QCoreApplication::translate("velmora-cli", "Run the profile every day at HH:MM (24-hour clock)."),
         QStringLiteral("HH:MM")});
    parser.addOption({QStringLiteral("at-login"),
                      QCoreApplication::translate("velmora-cli", "Run the profile each time you log in.")});
    parser.addOption(
        {QStringLiteral("when-plugged"),
         QCoreApplication::translate(
             "velmora-cli",
             "Run the profile whenever the disk of its first entry's target folder (else its source "
             "folder) is mounted where it is now; that very file system, told by its UUID.")});
    parser.addOption({QStringLiteral("off"),
                      QCoreApplication::translate(
                          "velmora-cli", "Run the profile by itself no more; its units are removed.")});
    parser.addOption({QStringLiteral("show"),
                      QCoreApplication::translate("velmora-cli", "Show the schedule (the default).")});
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli",
                   "Shows or sets when a profile runs by itself: systemd user units under "
                   "$XDG_CONFIG_HOME/systemd/user run velmora-cli sync on it, and systemctl enables them. "
                   "Without user systemd the units are still written, the cron line to use instead is "
                   "printed and the exit code is 1."),
               1))
        return m_exit;

    // Each name must be spelt as in the options defined above, since it is both looked up in the
    // parser and shown to the user.
    const QStringList kinds{QStringLiteral("hourly"),   QStringLiteral("daily"),
                            QStringLiteral("at-login"), QStringLiteral("when-plugged"),
                            QStringLiteral("off"),      QStringLiteral("show")};
    QStringList given;
    // Goes by the order of the list, not of the command line: --off --hourly is reported as
    // "--hourly, --off". An option given twice counts once.
    for (const QString& kind : kinds) {
        if (parser.isSet(kind))
            given.append(QStringLiteral("--") + kind);
    }
    if (given.size() > 1)
        return fail(QCoreApplication::translate("velmora-cli", "%1 exclude each other; give one")
                        .arg(given.join(QStringLiteral(", "))));

    const QString profile = profilePath(parser);
    // --off is let through for a profile that no longer exists, so that its units can still be
    // removed.
    if (!QFileInfo(profile).isFile() && !parser.isSet(QStringLiteral("off")))
        return fail(QCoreApplication::translate("velmora-cli", "%1: no such profile").arg(profile));

    const QString cli = QCoreApplication::applicationFilePath();
    // No branch below handles --off: the schedule then stays as constructed, and that default is
    // what SetSchedule() receives.
    RunSchedule schedule;
    // False for --show and for no option at all; both only read.
    const bool change = !given.isEmpty() && !parser.isSet(QStringLiteral("show"));
    if (parser.isSet(QStringLiteral("hourly"))) {
        schedule.when = RunSchedule::When::Hourly;
    } else if (parser.isSet(QStringLiteral("daily"))) {
        const QString value = parser.value(QStringLiteral("daily"));
        // A single H takes the hour with or without its leading zero: 7:05 and 07:05 are the same
        // time, while 24:00 is not valid and is refused.
        const QTime at = QTime::fromString(value, QStringLiteral("H:mm"));
        if (!at.isValid())
            return fail(QCoreApplication::translate(
                            "velmora-cli", "--daily takes a time of day as HH:MM (00:00 to 23:59), not '%1'")
                            .arg(value));
        schedule.when = RunSchedule::When::Daily;
        schedule.at = at;
    } else if (parser.isSet(QStringLiteral("at-login"))) {
        schedule.when = RunSchedule::When::AtLogin;
    } else if (parser.isSet(QStringLiteral("when-plugged"))) {
        // The one kind that needs the profile's contents, because the disk is found through its
        // first entry. On failure readProfile() has left the exit code in m_exit.
        if (!readProfile(profile))
            return m_exit;
        // Rows are numbered from 1, so row 1 may be read only when the list is not empty.
        if (m_session.profileList().count() == 0) {
            print(stderr,
                  QCoreApplication::translate(
                      "velmora-cli", "velmora-cli: %1 has no entry, so there is no disk to wait for\n")
                      .arg(profile));
            return ExitFailures;
        }
        const ProfileEntry first = ProfileEntry::fromRow(m_session.profileList(), 1);
        schedule.when = RunSchedule::When::WhenMounted;
        // The target folder is passed first and the source as the second choice. The disk's
        // details are written into schedule; on failure the command returns before SetSchedule(),
        // so the schedule in place is left alone.
        if (MaybeFailure failure =
                FollowDiskOf(nativePath(first.target), nativePath(first.source), &schedule)) {
            print(stderr, QStringLiteral("velmora-cli: %1\n").arg(failure->text));
            return ExitFailures;
        }
    }

    // Kept in a variable because a failed change does not end the command: the state is still
    // reported, and the code goes into the JSON as well as to the caller.
    int exit = ExitDone;
    if (change) {
        if (MaybeFailure failure = SetSchedule(profile, schedule, cli)) {
            print(stderr, QStringLiteral("velmora-cli: %1\n").arg(failure->text));
            exit = ExitFailures;
        }
    }
    // Read anew instead of reusing schedule, which holds only the request and, for --show, nothing
    // but defaults.
    const RunSchedule now = ReadSchedule(profile);
    const QStringList files = ScheduleUnitFiles(profile);
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonObject document{{QStringLiteral("profile"), profile},
                             {QStringLiteral("schedule"), kindName(now.when)},
                             {QStringLiteral("text"), ScheduleText(now)},
                             {QStringLiteral("unitFiles"), QJsonArray::fromStringList(files)},
                             {QStringLiteral("exitCode"), exit},
                             {QStringLiteral("schemaVersion"), JsonSchemaVersion}};
        // Written with two digits for the hour, so a time given as 7:05 comes out as 07:05. The
        // key is there for a daily schedule only.
        if (now.when == RunSchedule::When::Daily)
            document.insert(QStringLiteral("at"), now.at.toString(QStringLiteral("HH:mm")));
        // Both values belong to the followed disk and are left out for the other kinds.
        if (now.when == RunSchedule::When::WhenMounted) {
            document.insert(QStringLiteral("uuid"), QString::fromLatin1(now.uuid));
            document.insert(QStringLiteral("mountPoint"), displayPath(now.mountPoint));
        }
        // An empty line means that there is none to offer, and the key is then left out instead of
        // being written empty.
        const QString cron = ScheduleCronLine(profile, now, cli);
        if (!cron.isEmpty())
            document.insert(QStringLiteral("cronLine"), cron);
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    } else {
        print(stdout,
              QCoreApplication::translate("velmora-cli", "Runs by itself: %1\n").arg(ScheduleText(now)));
        // Prints nothing when the profile has no unit files.
        for (const QString& file : files)
            print(stdout, QCoreApplication::translate("velmora-cli", "Unit: %1\n").arg(file));
    }
    return exit;
}
