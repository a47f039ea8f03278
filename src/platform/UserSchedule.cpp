#include "platform/UserSchedule.h"

#include "platform/MountTable.h"
#include "platform/ProfilePath.h"
#include "platform/Versions.h"
#include "platform/WholeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace {

// The line each unit file starts with, so that the schedule can be read back
// from the units alone: "# velmora-schedule: daily 03:30".
constexpr char MarkerPrefix[] = "# velmora-schedule: ";

// How long a systemctl call may take before it is taken for hung.
constexpr int SystemctlWaitMs = 30000;

QString timeText(const QTime& at)
{
    return at.toString(QStringLiteral("HH:mm"));
}

// The schedule as the marker line writes it. A mount point is percent-encoded
// so that any bytes (blanks, line feeds) keep to one word of the line.
QString markerOf(const RunSchedule& schedule)
{
    switch (schedule.when) {
    case RunSchedule::When::Never: return QStringLiteral("never");
    case RunSchedule::When::Hourly: return QStringLiteral("hourly");
    case RunSchedule::When::Daily: return QStringLiteral("daily ") + timeText(schedule.at);
    case RunSchedule::When::AtLogin: return QStringLiteral("at-login");
    case RunSchedule::When::WhenMounted:
        return QStringLiteral("when-plugged %1 %2")
            .arg(QString::fromLatin1(schedule.uuid),
                 QString::fromLatin1(schedule.mountPoint.toPercentEncoding("/")));
    }
    return {};
}

RunSchedule scheduleOfMarker(const QString& marker)
{
    const QStringList words = marker.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    RunSchedule schedule;
    if (words.isEmpty())
        return schedule;
    const QString& kind = words.front();
    if (kind == QLatin1String("hourly")) {
        schedule.when = RunSchedule::When::Hourly;
    } else if (kind == QLatin1String("daily") && words.size() == 2) {
        const QTime at = QTime::fromString(words[1], QStringLiteral("HH:mm"));
        if (at.isValid()) {
            schedule.when = RunSchedule::When::Daily;
            schedule.at = at;
        }
    } else if (kind == QLatin1String("at-login")) {
        schedule.when = RunSchedule::When::AtLogin;
    } else if (kind == QLatin1String("when-plugged") && words.size() == 3) {
        schedule.when = RunSchedule::When::WhenMounted;
        schedule.uuid = words[1].toLatin1();
        schedule.mountPoint = QByteArray::fromPercentEncoding(words[2].toLatin1());
    }
    return schedule;
}

// One argument of an Exec line as systemd reads it: in double quotes, with
// its own escapes for a quote, a backslash and control characters, and the
// specifier and variable signs doubled.
QString execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else if (c == QLatin1Char('$'))
            quoted += QStringLiteral("$$");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// Free text in a unit (a description): specifiers doubled, no line breaks.
QString unitText(QString text)
{
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return text;
}

// A word for the POSIX shell cron starts: in single quotes, and cron's own
// sign for a line break, %, escaped.
QString shellArgument(const QString& argument)
{
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString profileName(const QString& profile)
{
    return QFileInfo(profile).fileName();
}

bool isUuidText(const QByteArray& uuid)
{
    if (uuid.isEmpty())
        return false;
    for (const char c : uuid) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

struct SystemctlResult
{
    bool ok = false;
    QString text; // what it said on failure
};

SystemctlResult systemctl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!process.waitForStarted())
        return {false, QStringLiteral("systemctl could not be started: %1").arg(process.errorString())};
    if (!process.waitForFinished(SystemctlWaitMs)) {
        process.kill();
        process.waitForFinished();
        return {false, QStringLiteral("systemctl did not answer")};
    }
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {false, said.isEmpty() ? QStringLiteral("systemctl failed") : said};
    return {true, {}};
}

MaybeFailure writeUnit(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure::withText(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // commit() would rename a short file into place: check every byte went first.
    if (MaybeFailure failure = WriteWhole(file, text.toUtf8()))
        return Failure::withText(QStringLiteral("%1: %2").arg(path, failure->text));
    if (!file.commit())
        return Failure::withText(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return {};
}

QString unitFileName(const QString& profile, const char* suffix)
{
    return ScheduleUnitName(profile) + QLatin1String(suffix);
}

} // namespace

QString ScheduleText(const RunSchedule& schedule)
{
    switch (schedule.when) {
    case RunSchedule::When::Never: return QStringLiteral("never");
    case RunSchedule::When::Hourly: return QStringLiteral("every hour");
    case RunSchedule::When::Daily: return QStringLiteral("every day at %1").arg(timeText(schedule.at));
    case RunSchedule::When::AtLogin: return QStringLiteral("at login");
    case RunSchedule::When::WhenMounted:
        return QStringLiteral("when the disk %1 is mounted at %2")
            .arg(QString::fromLatin1(schedule.uuid), QFile::decodeName(schedule.mountPoint));
    }
    return {};
}

MaybeFailure FollowDiskOf(const QByteArray& target, const QByteArray& source, RunSchedule* schedule)
{
    for (const QByteArray& folder : {target, source}) {
        if (folder.isEmpty())
            continue;
        const QByteArray mountPoint = MountPointOf(folder);
        // The root file system is always there: nothing would ever be plugged in.
        if (mountPoint.isEmpty() || mountPoint == "/")
            continue;
        const QByteArray uuid = FileSystemIdentity(folder);
        if (!isUuidText(uuid))
            continue;
        schedule->mountPoint = mountPoint;
        schedule->uuid = uuid;
        return {};
    }
    return Failure::withText(
        QStringLiteral("Neither the target folder nor the source folder of the first entry is on a disk "
                       "of its own that can be told by its UUID (a stick or another disk), so there is no "
                       "disk to wait for."));
}

QString UserUnitFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules take a relative value for unset.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

QString ScheduleUnitName(const QString& profile)
{
    // A readable part from the file's name, in the letters a unit name may
    // hold, and a hash of the whole path that keeps two profiles apart.
    QString readable;
    for (const QChar c : QFileInfo(CanonicalProfilePath(profile)).completeBaseName()) {
        if (readable.size() >= 32)
            break;
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (ok)
            readable += c;
        else if (!readable.endsWith(QLatin1Char('_')))
            readable += QLatin1Char('_');
    }
    while (readable.endsWith(QLatin1Char('_')))
        readable.chop(1);
    while (readable.startsWith(QLatin1Char('_')))
        readable.remove(0, 1);
    QString name = QStringLiteral("velmora-sync-");
    if (!readable.isEmpty())
        name += readable + QLatin1Char('-');
    return name + QString::fromLatin1(ProfileVersionsTag(profile));
}

QList<QPair<QString, QString>> ScheduleUnits(const QString& profile, const RunSchedule& schedule,
                                             const QString& cli)
{
    if (schedule.when == RunSchedule::When::Never)
        return {};
    const QString canonical = CanonicalProfilePath(profile);
    const QString marker = QLatin1String(MarkerPrefix) + markerOf(schedule) + QLatin1Char('\n');
    const QString name = profileName(canonical);

    QString unit =
        QStringLiteral("[Unit]\nDescription=%1\n")
            .arg(unitText(
                QStringLiteral("Velmora Backup: synchronise %1 (%2)").arg(name, ScheduleText(schedule))));
    QString install;
    if (schedule.when == RunSchedule::When::AtLogin) {
        install = QStringLiteral("\n[Install]\nWantedBy=default.target\n");
    } else if (schedule.when == RunSchedule::When::WhenMounted) {
        // Started by the mount itself, and only while the disk of that very
        // file system is plugged in: another disk mounted there is not it.
        const QString mount = MountUnitName(schedule.mountPoint);
        unit += QStringLiteral("Requires=%1\nAfter=%1\nConditionPathExists=/dev/disk/by-uuid/%2\n")
                    .arg(mount, QString::fromLatin1(schedule.uuid));
        install = QStringLiteral("\n[Install]\nWantedBy=%1\n").arg(mount);
    }
    const QString service =
        marker + unit +
        QStringLiteral("\n[Service]\nType=oneshot\nExecStart=%1 %2 %3 %4\n")
            .arg(execArgument(cli), execArgument(QStringLiteral("sync")),
                 execArgument(QStringLiteral("--notify-errors")), execArgument(canonical)) +
        install;
    QList<QPair<QString, QString>> units{{unitFileName(profile, ".service"), service}};

    if (schedule.when == RunSchedule::When::Hourly || schedule.when == RunSchedule::When::Daily) {
        const QString calendar = schedule.when == RunSchedule::When::Hourly
                                     ? QStringLiteral("hourly")
                                     : QStringLiteral("*-*-* %1:00").arg(timeText(schedule.at));
        // Persistent: a run missed while the computer was off comes at the next start.
        const QString timer =
            marker + QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\nOnCalendar=%2\nPersistent=true\n\n"
                                    "[Install]\nWantedBy=timers.target\n")
                         .arg(unitText(QStringLiteral("Velmora Backup: synchronise %1 %2")
                                           .arg(name, ScheduleText(schedule))),
                              calendar);
        units.append({unitFileName(profile, ".timer"), timer});
    }
    return units;
}

QString ScheduleCronLine(const QString& profile, const RunSchedule& schedule, const QString& cli)
{
    QString when;
    switch (schedule.when) {
    case RunSchedule::When::Never:
    case RunSchedule::When::WhenMounted: return {};
    case RunSchedule::When::Hourly: when = QStringLiteral("0 * * * *"); break;
    case RunSchedule::When::Daily:
        when = QStringLiteral("%1 %2 * * *").arg(schedule.at.minute()).arg(schedule.at.hour());
        break;
    // Cron knows the computer's start, not a login: the nearest it has.
    case RunSchedule::When::AtLogin: when = QStringLiteral("@reboot"); break;
    }
    return QStringLiteral("%1 %2 sync --notify-errors %3")
        .arg(when, shellArgument(cli), shellArgument(CanonicalProfilePath(profile)));
}

QStringList ScheduleUnitFiles(const QString& profile)
{
    QStringList files;
    const QDir folder(UserUnitFolder());
    for (const char* suffix : {".service", ".timer"}) {
        const QString path = folder.filePath(unitFileName(profile, suffix));
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

RunSchedule ReadSchedule(const QString& profile)
{
    QFile service(QDir(UserUnitFolder()).filePath(unitFileName(profile, ".service")));
    if (!service.open(QIODevice::ReadOnly))
        return {};
    const QString first = QString::fromUtf8(service.readLine()).trimmed();
    if (!first.startsWith(QLatin1String(MarkerPrefix).trimmed()))
        return {};
    return scheduleOfMarker(first.mid(QLatin1String(MarkerPrefix).size()));
}

MaybeFailure SetSchedule(const QString& profile, const RunSchedule& schedule, const QString& cli)
{
    if (schedule.when == RunSchedule::When::WhenMounted &&
        (!isUuidText(schedule.uuid) || !schedule.mountPoint.startsWith('/')))
        return Failure::withText(QStringLiteral("No disk is given to wait for."));
    const QString folder = UserUnitFolder();
    const QStringList old = ScheduleUnitFiles(profile);
    const QString serviceName = unitFileName(profile, ".service");
    const QString timerName = unitFileName(profile, ".timer");

    // The last schedule goes first, with its links into the targets that
    // wanted it: with no user systemd to ask, there are none to remove. A run
    // going on now is let finish; only the timer stops.
    if (!old.isEmpty()) {
        if (old.contains(QDir(folder).filePath(timerName)))
            systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timerName});
        systemctl({QStringLiteral("disable"), serviceName});
        for (const QString& path : old) {
            if (!QFile::remove(path) && QFileInfo::exists(path))
                return Failure::withText(QStringLiteral("%1 could not be removed.").arg(path));
        }
    }
    const QList<QPair<QString, QString>> units = ScheduleUnits(profile, schedule, cli);
    if (units.isEmpty()) {
        if (!old.isEmpty())
            systemctl({QStringLiteral("daemon-reload")});
        return {};
    }
    if (!QDir().mkpath(folder))
        return Failure::withText(QStringLiteral("The folder %1 could not be made.").arg(folder));
    for (const auto& [name, text] : units) {
        if (MaybeFailure failure = writeUnit(QDir(folder).filePath(name), text))
            return failure;
    }

    SystemctlResult done = systemctl({QStringLiteral("daemon-reload")});
    if (done.ok) {
        // The timer starts counting now; a run at login or when plugged waits
        // for the next of those instead of running at once.
        done = units.size() > 1 ? systemctl({QStringLiteral("enable"), QStringLiteral("--now"), timerName})
                                : systemctl({QStringLiteral("enable"), serviceName});
        if (!done.ok)
            return Failure::withText(
                QStringLiteral("The units are written to %1, but systemctl could not enable them: %2")
                    .arg(folder, done.text));
        return {};
    }
    QString text = QStringLiteral("The units are written to %1, but there is no user systemd here to start "
                                  "them (systemctl said: %2).")
                       .arg(folder, done.text);
    const QString cron = ScheduleCronLine(profile, schedule, cli);
    if (!cron.isEmpty())
        text += QStringLiteral("\nTo run it from cron instead, add this line with crontab -e:\n") + cron;
    else
        text +=
            QStringLiteral("\nCron cannot see a disk being plugged in; this schedule needs user systemd.");
    return Failure::withText(text);
}

QString MountUnitName(const QByteArray& mountPoint)
{
    // A path cleaned the way systemd cleans it: no doubled, leading or
    // trailing slashes; the root is "-".
    QList<QByteArray> parts;
    for (const QByteArray& part : mountPoint.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    if (parts.isEmpty())
        return QStringLiteral("-.mount");
    const QByteArray path = parts.join('/');
    QString name;
    const auto escape = [&name](unsigned char c) {
        name += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == ':' || c == '_' || c == '.';
        if (c == '/')
            name += QLatin1Char('-');
        else if (i == 0 && c == '.')
            escape(c); // a unit named from "/.hidden" must not start with a dot
        else if (plain)
            name += QLatin1Char(char(c));
        else
            escape(c);
    }
    return name + QStringLiteral(".mount");
}
