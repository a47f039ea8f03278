#pragma once

#include "cli/Command.h"

// velmora-cli options: shows or sets a profile's sync memory and versions.
class OptionsCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
