#include "reconcile/RecordUpdate.h"

namespace {

// A file the record did not know, listed by newer wins: should its row be
// left undone (its copy failed, or it was left unchecked), the record says
// how the scan found it on both sides, so that the next scan finds it left
// out of step and proposes it again, instead of taking it for a file new on
// both sides since the last run (a conflict).
bool recordedAsFoundWhenUndone(const PlannedFile& file)
{
    return file.recorded == NoRecord &&
           (file.decision.reason == Reason::NewOnOneSide || file.decision.reason == Reason::Newer);
}

QByteArray recordPath(const EntryPlan& entry, const PlannedFile& file)
{
    return file.recorded != NoRecord ? entry.recorded->relPathBytes(file.recorded) : file.relPath;
}

bool eachRecordedFileOnce(const std::vector<uint32_t>& files, size_t recordSize)
{
    if (files.size() != recordSize)
        return false;
    std::vector<bool> seen(files.size(), false);
    for (const uint32_t file : files) {
        if (seen[file])
            return false;
        seen[file] = true;
    }
    return true;
}

} // namespace

RecordKept RecordOfUnlisted(const Decision& decision, bool recorded, bool recordStays)
{
    if (recordStays)
        return recorded ? RecordKept::AsRecorded : RecordKept::Nothing;
    switch (decision.reason) {
    case Reason::SameFile: return RecordKept::AsFound;
    // Not known to be gone: the record stays until it is.
    case Reason::NotSeen:
    case Reason::SideVanished: return recorded ? RecordKept::AsRecorded : RecordKept::Nothing;
    default: return RecordKept::Nothing;
    }
}

void MarkDone(PlannedFile& file, const CopyStep& step)
{
    file.done = true;
    // The copy as it is, not as its source was: a stick keeps coarser times,
    // and a copy recorded with the source's would look changed since the run
    // at the next scan.
    if (!IsDeletion(file.decision) && step.kind != CopyStep::Kind::Removed)
        file.written = FileState{step.sizeBytes, step.modifiedNs, step.inode};
}

std::optional<RecordedFile> RecordOfListed(const EntryPlan& entry, const PlannedFile& file)
{
    const RecordTable& record = *entry.recorded;
    if (file.recordStays) {
        if (file.recorded != NoRecord)
            return record.file(file.recorded);
        return std::nullopt;
    }
    if (file.done) {
        // A deletion done: the file leaves the record. A copy done: both
        // sides hold the file copied.
        if (IsDeletion(file.decision))
            return std::nullopt;
        const bool fromSource = TravelsFromSource(file.decision);
        const FileState copied = (fromSource ? file.source : file.target).recorded();
        // A rename or a move done: both sides hold the file under its new
        // path. A copy keeps the name of the file it replaced.
        const bool rename = IsRename(file.decision) || IsMove(file.decision);
        RecordedFile after{rename ? file.relPath : recordPath(entry, file), copied, copied,
                           !rename && file.namesDiffer};
        if (file.written)
            (fromSource ? after.target : after.source) = *file.written;
        return after;
    }
    if (file.recorded != NoRecord)
        return record.file(file.recorded);
    if (recordedAsFoundWhenUndone(file))
        return RecordedFile{file.relPath, file.source.recorded(), file.target.recorded(), file.namesDiffer};
    return std::nullopt;
}

RecordedFile RecordBefore(const EntryPlan& entry, const PlannedFile& file, bool* hadRecord)
{
    *hadRecord = file.recorded != NoRecord;
    if (*hadRecord)
        return entry.recorded->file(file.recorded);
    return {file.relPath, {}, {}};
}

void FinishEntryPlan(EntryPlan& entry, bool recordKnown, bool disksAsRecorded)
{
    entry.complete = true;
    entry.recordAsStored = recordKnown && disksAsRecorded && entry.firstFile == entry.endFile &&
                           entry.settled.empty() &&
                           eachRecordedFileOnce(entry.unchanged, entry.recorded->size());
}

std::vector<RecordedFile> RecordAfterRun(const ScanPlan& plan, const EntryPlan& entry)
{
    std::vector<RecordedFile> files;
    files.reserve(entry.unchanged.size() + entry.settled.size() + (entry.endFile - entry.firstFile));
    for (const uint32_t file : entry.unchanged)
        files.push_back(entry.recorded->file(file));
    files.insert(files.end(), entry.settled.begin(), entry.settled.end());
    for (size_t i = entry.firstFile; i < entry.endFile; ++i) {
        if (std::optional<RecordedFile> kept = RecordOfListed(entry, plan.files[i]))
            files.push_back(std::move(*kept));
    }
    return files;
}
