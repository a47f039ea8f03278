#pragma once

#include "memory/RunLock.h"
#include "memory/SyncMemory.h"
#include "platform/FileCopy.h"
#include "platform/Versions.h"

#include <map>
#include <optional>

class Session;

// The run lock of the session's profile for a command that changes files:
// nothing to take where the session holds it already (a command took it for
// a scan and its synchronisation) or has no profile, else taken into *held.
// A failure says that another run of the profile is in progress.
MaybeFailure LockProfileRun(Session& session, std::unique_ptr<RunLock>* held);

// What one run of a profile keeps beside its copies: the versions of the
// files it replaces or deletes (when the profile keeps versions), and at its
// end, in one transaction, the record of the entries compared with memory and
// the changes it made, for Undo. A profile with neither memory nor versions
// keeps nothing, and its runs go exactly as they always went.
class RunJournal
{
public:
    // The options of the session's profile (the scan's, when it made them).
    explicit RunJournal(Session& session);

    bool active() const { return m_options.memory || m_options.keepsVersions(); }
    const ProfileOptions& options() const { return m_options; }
    // Makes copier keep versions under every entry's folders.
    void attach(FileCopier& copier);
    // The same where the profile keeps none: a run whose record cannot be
    // written keeps what it replaces.
    void keepVersionsAnyway(FileCopier& copier);

    // The plan's file (by its place in the plan, -1 for a row not of a
    // plan) was done by the copier's last step.
    void rowDone(qint32 planFile, const FileCopier& copier);
    // The same for a file written on, or fetched from, a folder on another
    // computer, by step: its record is kept, but no step for Undo.
    void farRowDone(qint32 planFile, const CopyStep& step);
    // Where replaced and removed files are kept (null: nowhere).
    const VersionKeeper* versions() const { return m_versions ? &*m_versions : nullptr; }

    // Records that a run begins (adding to the last one, with appendToLast),
    // before it changes anything: until it ends, the profile's last run has
    // no complete record. A failure says that the run's record and its
    // changes for Undo cannot be written.
    MaybeFailure begin(bool appendToLast);
    bool begun() const { return m_run >= 0; }

    // Writes the record (with writeRecord and memory on) and the copier's
    // steps, which end the run (begun here when it was not), then removes the
    // versions past their time.
    MaybeFailure finish(const FileCopier& copier, bool writeRecord, bool appendToLast);

private:
    void keepVersions();
    static EntryDisks markedDisks(const struct EntryPlan& entry);

    Session& m_session;
    QString m_profile;
    ProfileOptions m_options;
    std::optional<VersionKeeper> m_versions;
    std::vector<QByteArray> m_roots;
    // The copier's step index -> the row's record, for the steps rows made.
    std::map<size_t, RunStep> m_rowSteps;
    qint64 m_run = -1;
};
