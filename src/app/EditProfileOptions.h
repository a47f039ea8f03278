#pragma once

class Session;

// The Profile Options command: the open profile's sync memory and versions,
// in a dialog; written to the sync memory's database when the person chose OK.
void EditProfileOptions(Session& session);
