#pragma once

#include "cli/Command.h"

// velmora-cli scan: what would travel each way; and velmora-cli sync: the same
// scan, then the copies.
class ScanCommand : public Command
{
public:
    enum class Then { Stop, Synchronize };

    ScanCommand(const QStringList& arguments, Then then);

protected:
    int execute() override;

private:
    Then m_then;
};
