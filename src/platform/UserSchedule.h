#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

// When a profile runs by itself: never, every hour, every day at a time, at
// login, or whenever a given disk is mounted where it is now (the file
// system of the profile's first target, told by its UUID).
struct RunSchedule
{
    enum class When { Never, Hourly, Daily, AtLogin, WhenMounted };
    When when = When::Never;
    QTime at = QTime(2, 0); // for Daily
    // For WhenMounted: where the disk is mounted, and its file system's UUID.
    QByteArray mountPoint;
    QByteArray uuid;

    bool operator==(const RunSchedule&) const = default;
};

// The runs of a profile that the desktop's own scheduler starts: systemd user
// units under $XDG_CONFIG_HOME/systemd/user, one service that runs
// `velmora-cli sync --notify-errors PROFILE` and, for hourly and daily runs,
// a timer; a run at login is wanted by the user's default target, a run when
// a disk is mounted by that mount's own unit (and only for the file system of
// the UUID given). The units are enabled through `systemctl --user`; they are
// named after the profile's path (velmora-sync-<tag>), so that a profile has
// one schedule.
//
// This file's functions touch only the units of the profile given.

// How the schedule reads in a sentence: "every day at 03:30", "never".
QString ScheduleText(const RunSchedule& schedule);

// The disk a run when plugged follows: the file system of target when it is
// a disk of its own told by its UUID (a stick, a second disk), else that of
// source; schedule's mount point and UUID are set to it. A failure saying so
// when neither folder is on such a disk (the root file system, a share,
// tmpfs) or cannot be told.
MaybeFailure FollowDiskOf(const QByteArray& target, const QByteArray& source, RunSchedule* schedule);

// The units' folder: $XDG_CONFIG_HOME/systemd/user (~/.config when unset).
QString UserUnitFolder();
// The name of the profile's service without ".service" (the timer has the same).
QString ScheduleUnitName(const QString& profile);

// The unit files that make a schedule, as (file name, text): none for Never.
// cli is the command-line tool's full path.
QList<QPair<QString, QString>> ScheduleUnits(const QString& profile, const RunSchedule& schedule,
                                             const QString& cli);

// The crontab line that does what the schedule does, where cron can ("" for
// a run when a disk is mounted, which cron cannot see).
QString ScheduleCronLine(const QString& profile, const RunSchedule& schedule, const QString& cli);

// Writes the units of the schedule (removing those of the last one) and has
// systemd start it. A failure after the units were written says so, with
// the cron line to use instead where there is no user systemd. Never removes
// the profile's units, and is no failure when there were none.
MaybeFailure SetSchedule(const QString& profile, const RunSchedule& schedule, const QString& cli);
// The schedule as the profile's units say; Never without units.
RunSchedule ReadSchedule(const QString& profile);
// The full paths of the profile's unit files that are there now.
QStringList ScheduleUnitFiles(const QString& profile);

// A path as systemd names the unit of a mount there ("/media/ann/STICK" ->
// "media-ann-STICK.mount"), escaping as systemd-escape --path does.
QString MountUnitName(const QByteArray& mountPoint);
