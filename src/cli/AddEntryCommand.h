#pragma once

#include "cli/Command.h"

// velmora-cli add-entry: appends an entry, creating the profile when missing.
class AddEntryCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
