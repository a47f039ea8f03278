#pragma once

#include "cli/Command.h"

// velmora-cli entries: the profile's entries, as a table or as JSON.
class EntriesCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
