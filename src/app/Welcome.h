#pragma once

#include <QString>

class Session;

// The message of the welcome dialog, three lines.
extern const QString WelcomeMessage;

// Whether the welcome dialog is shown, from the per-user setting "Show Tips at
// Startup" in group "Options" of the settings kept under the program's name:
// missing reads as 1; 0, or a value that is not a whole number, suppresses it.
bool WelcomeEnabled();

// Shows the welcome dialog when it is enabled; its OK starts a new profile.
void ShowWelcomeDialog(Session& session);
