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
    int scanAndCopy();
    // With --notify-errors: a desktop notification of a run that failed.
    void notifyFailure(int exit);

    Then m_then;
    bool m_notifyErrors = false;
    bool m_synchronised = false;
    QString m_profile; // its full path
};
