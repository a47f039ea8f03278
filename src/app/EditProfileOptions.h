#pragma once

#include "platform/UserSchedule.h"

class Session;

// The Profile Options command: the open profile's sync memory and versions,
// in a dialog; written to the sync memory's database when the person chose OK.
// The same dialog sets when the profile runs by itself (its systemd user
// units), changed only when the person changed it.
void EditProfileOptions(Session& session);

// Makes schedule the open profile's, finding the disk of a run when plugged
// from its first entry; a failure is a warning notice with its text (and
// the cron line, where there is no user systemd).
void ApplySchedule(Session& session, RunSchedule schedule);
