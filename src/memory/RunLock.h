#pragma once

#include "platform/Failure.h"

#include <QString>

#include <memory>

// One run of a profile at a time, across processes: an exclusive lock
// (flock) on a file of the profile's own beside the sync memory, held while a
// run changes files. The system lets it go when the process ends, however it
// ends, so a killed run leaves no stale lock.
class RunLock
{
public:
    // The folder of the lock files: $XDG_STATE_HOME/velmora/runs.
    static QString defaultFolder();

    // Takes the lock of the profile (by CanonicalProfilePath) into *lock, or
    // says that another run of it is in progress, naming its process. Where
    // no lock file can be made (a read-only home, a folder that is not the
    // user's own), *lock stays empty and the run goes on unguarded: it
    // cannot be told from another then.
    static MaybeFailure take(const QString& profile, std::unique_ptr<RunLock>* lock,
                             const QString& folder = defaultFolder());

    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    explicit RunLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};
