/*
 * Looks up and sums up a finished plan by index: a file leads to its entry, an entry to its range
 * of files. The status comes from the decision first, and from the destination only where the
 * decision leaves it open.
 */
#include "reconcile/Plan.h"

#include <limits>

// The pointer leads into the entries vector, so it holds only until that vector grows or is
// replaced.
EntryPlan* ScanPlan::recordingEntryOf(qint32 file)
{
    if (file < 0 || size_t(file) >= files.size())
        return nullptr;
    EntryPlan& entry = entries[files[size_t(file)].entry];
    return entry.memory && entry.complete ? &entry : nullptr;
}

ResultStatus StatusOf(const Decision& decision, const SideState& destination)
{
    switch (decision.action) {
    case Action::Conflict: return ResultStatus::Conflict;
    case Action::DeleteOnTarget:
    case Action::DeleteOnSource: return ResultStatus::Delete;
    case Action::RenameOnTarget:
    case Action::RenameOnSource: return ResultStatus::Rename;
    // Told apart by the caller, which knows both paths.
    case Action::MoveOnTarget:
    case Action::MoveOnSource: return ResultStatus::Move;
    case Action::CopyToTarget:
    case Action::CopyToSource:
    case Action::InStep:
    case Action::LeaveAlone: break;
    }
    // Copies, and the actions that change nothing, end here: a file already at the destination
    // makes it OverWrite.
    return destination.present() ? ResultStatus::OverWrite : ResultStatus::NewFile;
}

void AddToTotal(qint32& total, int64_t amount)
{
    // Summed in 64 bits so the range can be tested before narrowing: 2147483600 plus 100 leaves
    // the total at 2147483600.
    const int64_t sum = int64_t(total) + amount;
    if (amount < std::numeric_limits<qint32>::min() || amount > std::numeric_limits<qint32>::max() ||
        sum < std::numeric_limits<qint32>::min() || sum > std::numeric_limits<qint32>::max())
        return;
    total = static_cast<qint32>(sum);
}

void AddPlannedTotals(const ScanPlan& plan, const EntryPlan& entry, Session::ScanTotals& totals)
{
    for (size_t i = entry.firstFile; i < entry.endFile; ++i) {
        const PlannedFile& file = plan.files[i];
        // A file renamed or moved sends no data.
        const qint64 sizeKB = IsRename(file.decision) || IsMove(file.decision) ? 0 : file.row.sizeKB;
        // Count and size are added separately, so a size that no longer fits is left out while its
        // file still counts.
        if (TravelsFromSource(file.decision)) {
            AddToTotal(totals.sourceFileCount, 1);
            AddToTotal(totals.sourceSizeKB, sizeKB);
        } else {
            AddToTotal(totals.targetFileCount, 1);
            AddToTotal(totals.targetSizeKB, sizeKB);
        }
    }
}
