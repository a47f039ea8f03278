#pragma once

class Session;

// Create Shortcut: a launcher on the user's desktop that starts an unattended
// run of the open profile.
void CreateShortcut(Session& session);
