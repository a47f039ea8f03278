// The copies FileCopier writes ahead: small files go more than one at a time,
// while each is still put in place in its own turn.
#include "platform/CopyAhead.h"
#include "platform/CopySupport.h"
#include "platform/FileCopy.h"
#include "platform/SingleFileCopy.h"

#include <QThread>

#include <algorithm>

namespace {

// What one copy written ahead asked for, and what it did.
class AheadCopy final : public CopyAhead::Job
{
public:
    AheadCopy(CaseIndex& caseIndex, FolderOpener& folders, const SingleFileCopy::Hook& beforeCommit,
              CopyTraits traits)
        : copy(caseIndex, folders, beforeCommit, traits)
    {}

    void write(DataCopier& data) override
    {
        data.onWritten([this](qint64 bytes) { written += bytes; });
        ready = copy.prepareAhead(data, sourceDir->get(), name, targetDir->get(), targetName, &seen);
        data.onWritten({});
    }
    void drop() override { copy.abandon(); }

    bool matches(const QByteArray& sourceFolderPath, const QByteArray& fileName,
                 const QByteArray& targetFolderPath, const QByteArray& destinationName,
                 const DestinationSeen* seenNow, CopyRoots rootsNow) const
    {
        return seenNow && name == fileName && targetName == destinationName &&
               sourceFolder == sourceFolderPath && targetFolder == targetFolderPath && seen == *seenNow &&
               roots == rootsNow;
    }

    // Set before the job is added, and read only afterwards.
    QByteArray sourceFolder;
    QByteArray name;
    QByteArray targetFolder;
    QByteArray targetName;
    CopyRoots roots;
    DestinationSeen seen;
    std::shared_ptr<const FileDescriptor> sourceDir;
    std::shared_ptr<const FileDescriptor> targetDir;
    bool keep = false;
    VersionPlace place;
    // Written by the thread that writes the copy.
    SingleFileCopy copy;
    bool ready = false;
    qint64 written = 0;
    // Looked at by the calling thread when the copy's turn came.
    SingleFileCopy::AtTurn turn;
};

// Two copies in flight on two cores: the calling thread, which puts copies in
// place and also makes any copy no thread has started, and one more.
// More threads than cores only take turns at the same work.
int AheadThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 3);
}

} // namespace

bool FileCopier::copyAhead(const QByteArray& sourceFolderPath, const QByteArray& name,
                           const QByteArray& targetFolderPath, const DestinationSeen& seen, CopyRoots roots,
                           const QByteArray& destinationName)
{
    if (!m_ahead)
        m_ahead = std::make_unique<CopyAhead>(AheadThreads());
    if (!m_ahead->running())
        return false;
    const OpenFolder& from = sourceFolder(sourceFolderPath, roots.source);
    if (!from.valid())
        return false;
    std::shared_ptr<const FileDescriptor> sourceDir = from.fd;
    const OpenFolder& to = targetFolder(targetFolderPath, roots.target);
    if (!to.valid())
        return false;
    const CopyTraits traits = traitsFor(targetFolderPath, to.get());
    VersionPlace place;
    const bool keep = versionPlace(targetFolderPath, to.get(), &place);
    if (keep && place.failure)
        return false;
    auto job = std::make_unique<AheadCopy>(m_caseIndex, m_folders, m_beforeCommit, traits);
    job->sourceFolder = sourceFolderPath;
    job->name = name;
    job->targetFolder = targetFolderPath;
    job->targetName = destinationName.isEmpty() ? name : destinationName;
    job->roots = roots;
    job->seen = seen;
    job->sourceDir = std::move(sourceDir);
    job->targetDir = to.fd;
    job->keep = keep;
    job->place = std::move(place);
    m_ahead->add(std::move(job));
    return true;
}

std::optional<FileCopier::Outcome> FileCopier::copyWrittenAhead(const QByteArray& sourceFolderPath,
                                                                const QByteArray& name,
                                                                const QByteArray& targetFolderPath,
                                                                const DestinationSeen* seen, CopyRoots roots,
                                                                const QByteArray& targetName)
{
    CopyAhead::Taken taken = m_ahead->take(
        [&](const CopyAhead::Job& job) {
            return static_cast<const AheadCopy&>(job).matches(sourceFolderPath, name, targetFolderPath,
                                                              targetName, seen, roots);
        },
        [](CopyAhead::Job& job) {
            auto& ahead = static_cast<AheadCopy&>(job);
            ahead.turn =
                SingleFileCopy::lookAtTurn(ahead.sourceDir->get(), ahead.name, ahead.targetDir->get(),
                                           ahead.targetName, false, ahead.seen.existed);
        });
    if (!taken.job)
        return std::nullopt;
    auto& ahead = static_cast<AheadCopy&>(*taken.job);
    ahead.turn.written = taken.written;
    // Not started, failed, or something changed before its turn: the copy is
    // made in its turn, exactly as it would have been without going ahead.
    if (!taken.started || !ahead.ready)
        return std::nullopt;
    if (!ahead.turn.destinationLooked && ahead.copy.needsDestinationLook())
        ahead.copy.lookAtDestination(&ahead.turn);
    if (ahead.copy.changedBeforeTurn(ahead.turn)) {
        ahead.copy.abandon();
        return std::nullopt;
    }
    m_stepRootLength = roots.target;
    Outcome outcome;
    bool again = false;
    const MaybeFailure failure =
        ahead.copy.commitInTurn(ahead.turn, ahead.keep ? &ahead.place : nullptr, &again);
    if (again)
        return std::nullopt;
    m_data.tell(ahead.written);
    if (failure) {
        outcome.failure = ExplainedNameFailure(*failure, ahead.targetDir->get(), targetName);
        outcome.destination = JoinedPath(targetFolderPath, targetName);
        return outcome;
    }
    outcome.sizeBytes = ahead.copy.sizeBytes();
    outcome.destination = JoinedPath(targetFolderPath, ahead.copy.name());
    recordCopy(ahead.copy, targetFolderPath, ahead.keep, ahead.place);
    return outcome;
}

void FileCopier::dropAhead()
{
    if (m_ahead)
        m_ahead->dropAll();
}
