#include "profile/ProfileCommands.h"

#include "app/Session.h"

void NewProfileMnu(Session&) {}
void OpenProfileMnu(Session&) {}
void SaveProfileMnu(Session&) {}
void SaveProfileAsMnu(Session&) {}
bool OpenProfileFile(Session&) { return false; }
bool SaveProfileAs(Session&) { return false; }
bool SaveProfile(Session&) { return false; }
