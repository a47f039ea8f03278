#include "profile/DesktopShortcut.h"

#include "app/Session.h"

void CreateShortcut(Session&) {}
