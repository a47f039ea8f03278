/*
 * Lets the person edit the open profile's options and schedule in one dialog and stores each in
 * its own place. The options are read from the sync memory and the schedule from the systemd units
 * before the dialog opens, and nothing is written unless it is accepted. The options are saved
 * first; if that fails, the schedule is left alone. A failure is shown as a warning notice.
 */
#include "app/EditProfileOptions.h"

#include "memory/SyncMemory.h"
#include "platform/NativePath.h"
#include "platform/UserSchedule.h"
#include "profile/ProfileEntry.h"
#include "reconcile/Plan.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QCoreApplication>

void EditProfileOptions(Session& session)
{
    if (!session.jobMayStart())
        return;
    const QString profile = session.currentProfilePath();
    // The options are kept by the profile's path: a profile not saved yet has none.
    if (profile.isEmpty()) {
        session.host().showNotice(
            {QCoreApplication::translate("ProfileOptions",
                                         "Save the profile first: its options are kept by the "
                                         "profile's file."),
             AppTitle, Prompter::Icon::Information});
        return;
    }
    SyncMemory memory;
    ProfileOptions options;
    if (MaybeFailure failure = memory.options(profile, &options)) {
        session.host().showNotice({failure->text, AppTitle, Prompter::Icon::Warning});
        return;
    }
    // The schedule lives in the user's systemd units alone.
    const RunSchedule scheduled = ReadSchedule(profile);
    // The dialog edits this copy; the schedule as read is kept to tell afterwards whether it was
    // changed.
    RunSchedule schedule = scheduled;
    if (!session.host().editProfileOptions(options, schedule))
        return;
    if (MaybeFailure failure = memory.setOptions(profile, options)) {
        session.host().showNotice({failure->text, AppTitle, Prompter::Icon::Warning});
        return;
    }
    // The next scan compares by the new options; the lists of this one were
    // made by the old.
    if (ScanPlan* plan = session.plan(); plan && plan->profile == profile)
        plan->options.keepVersionsDays = options.keepVersionsDays;
    if (schedule != scheduled)
        ApplySchedule(session, schedule);
}

void ApplySchedule(Session& session, RunSchedule schedule)
{
    const QString profile = session.currentProfilePath();
    MaybeFailure failure;
    // A schedule that already names its disk keeps it; only an empty uuid is looked up.
    if (schedule.when == RunSchedule::When::WhenMounted && schedule.uuid.isEmpty()) {
        if (session.profileList().count() == 0) {
            failure = Failure::withText(QCoreApplication::translate(
                "ProfileOptions", "The profile has no entry, so there is no disk to wait for."));
        } else {
            // Rows of the list count from 1. The target's path is handed over before the source's.
            const ProfileEntry first = ProfileEntry::fromRow(session.profileList(), 1);
            failure = FollowDiskOf(nativePath(first.target), nativePath(first.source), &schedule);
        }
    }
    // Skipped when no disk was found, so the units are not set from an incomplete schedule and the
    // one notice below serves both failures.
    if (!failure)
        failure = SetSchedule(profile, schedule, session.programFolder() + QStringLiteral("/velmora-cli"));
    if (failure)
        session.host().showNotice({failure->text, AppTitle, Prompter::Icon::Warning});
}
