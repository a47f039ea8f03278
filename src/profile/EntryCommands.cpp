#include "profile/EntryCommands.h"

#include "app/Session.h"

void NewEntryMnu(Session&) {}
void EditEntry(Session&) {}
void DelEntry(Session&) {}
void ProfileListKeyUp(Session&, int, int) {}
