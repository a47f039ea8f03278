#pragma once

#include "cli/Command.h"

// velmora-cli undo: reverts the last run of a profile.
class UndoCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
