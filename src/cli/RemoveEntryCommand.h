#pragma once

#include "cli/Command.h"

// velmora-cli remove-entry: removes one entry of a profile by its number.
class RemoveEntryCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
