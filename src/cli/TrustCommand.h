#pragma once

#include "cli/Command.h"

// velmora-cli trust: lets a profile run unasked when the window is started
// with it (a shortcut, the file manager), or takes that back with --revoke.
class TrustCommand : public Command
{
public:
    using Command::Command;

protected:
    int execute() override;
};
