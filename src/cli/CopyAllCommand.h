#pragma once

#include "cli/Command.h"

// velmora-cli copy-all: whole folders copied one way, without comparing.
class CopyAllCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;

private:
    // A notice for each chosen entry whose folder to copy from is missing or
    // no folder, which the copy itself passes over without a word.
    void tellMissingFolders(bool toTarget);
};
