#pragma once

#include "cli/Command.h"

// velmora-cli schedule: shows or sets when the profile runs by itself, through
// the user's systemd units.
class ScheduleCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
