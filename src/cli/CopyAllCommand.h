#pragma once

#include "cli/Command.h"

// velmora-cli copy-all: whole folders copied one way, without comparing.
class CopyAllCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
