#include "app/EditProfileOptions.h"

#include "memory/SyncMemory.h"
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
    if (!session.host().editProfileOptions(options))
        return;
    if (MaybeFailure failure = memory.setOptions(profile, options)) {
        session.host().showNotice({failure->text, AppTitle, Prompter::Icon::Warning});
        return;
    }
    // The next scan compares by the new options; the lists of this one were
    // made by the old.
    if (ScanPlan* plan = session.plan(); plan && plan->profile == profile)
        plan->options.keepVersionsDays = options.keepVersionsDays;
}
