#pragma once

#include "cli/Command.h"

// velmora-cli ignore: shows the patterns of an entry's .velmoraignore files,
// or adds one to (or removes one from) the source folder's file.
class IgnoreCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
