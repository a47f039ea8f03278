#pragma once

#include <QString>

class Session;

// The message of the welcome dialog, three lines.
extern const QString WelcomeMessage;

// Whether the welcome dialog is shown, from the per-user setting "Show Tips at
// Startup" in group "Options" of the settings kept under the program's name:
// missing reads as 1; 0, or a value that is not a whole number, suppresses it;
// any other whole number shows it. The program never writes the setting.
bool WelcomeEnabled();

// The file that holds that setting ($XDG_CONFIG_HOME/<program>.conf).
QString WelcomeSettingsFile();

// Shows the welcome dialog when it is enabled; its OK starts a new profile.
void ShowWelcomeDialog(Session& session);
