#include "reconcile/Decision.h"

#include "platform/FileSystem.h"

namespace {

constexpr int64_t Second = 1000000000;

int64_t wholeSeconds(int64_t ns)
{
    int64_t seconds = ns / Second;
    if (ns % Second < 0)
        --seconds;
    return seconds;
}

Decision decided(Action action, Reason reason, bool fromSource = true)
{
    return {action, reason, fromSource};
}

Decision copy(bool fromSource, Reason reason)
{
    return decided(fromSource ? Action::CopyToTarget : Action::CopyToSource, reason, fromSource);
}

// The same instant, for telling a change since the last run: to the
// nanosecond, or to the step where a file system keeps coarser times.
bool sameInstant(int64_t a, int64_t b, int64_t timeStepNs)
{
    return timeStepNs > Second ? NewerOf(a, b, timeStepNs) == 0 : a == b;
}

bool unchanged(const SideState& now, const FileState& then, int64_t timeStepNs)
{
    if (now.present() != then.present())
        return false;
    return !now.present() ||
           (now.sizeBytes == then.sizeBytes && sameInstant(now.modifiedNs, then.modifiedNs, timeStepNs));
}

// Both sides hold the same file by the comparison's rule: the same size, and
// times that newer wins cannot tell apart.
bool inStep(const SideState& source, const SideState& target, int64_t timeStepNs)
{
    return source.present() && target.present() && source.sizeBytes == target.sizeBytes &&
           NewerOf(source.modifiedNs, target.modifiedNs, timeStepNs) == 0;
}

// Newer wins. reason is given where the record knows the file (and both
// sides are as it left them); otherwise it says which case of newer wins it
// is. A tie has no winner.
Decision newerWins(const SideState& source, const SideState& target, int64_t timeStepNs,
                   const Reason* reason = nullptr)
{
    if (!target.present())
        return copy(true, reason ? *reason : Reason::NewOnOneSide);
    if (!source.present())
        return copy(false, reason ? *reason : Reason::NewOnOneSide);
    const int newer = NewerOf(source.modifiedNs, target.modifiedNs, timeStepNs);
    if (newer == 0)
        return decided(Action::LeaveAlone, Reason::SameTime);
    return copy(newer > 0, reason ? *reason : Reason::Newer);
}

// A conflict is listed where the newer file would travel from, should the
// person check it; of two that newer wins cannot tell apart, the later to
// the nanosecond, and the source's when even that is a tie.
Decision conflict(const SideState& source, const SideState& target, int64_t timeStepNs, Reason reason)
{
    const int newer = NewerOf(source.modifiedNs, target.modifiedNs, timeStepNs);
    const bool fromSource = newer > 0 || (newer == 0 && source.modifiedNs >= target.modifiedNs);
    return decided(Action::Conflict, reason, fromSource);
}

} // namespace

int NewerOf(int64_t aNs, int64_t bNs, int64_t timeStepNs)
{
    if (timeStepNs > Second) {
        // A time FAT cannot hold is compared as the one its copy there gets.
        // Differences overflow nothing here: times are within ±292 years of 1970.
        const int64_t difference = TimeFatCanHold(aNs) - TimeFatCanHold(bNs);
        if (difference > -timeStepNs && difference < timeStepNs)
            return 0;
        return difference > 0 ? 1 : -1;
    }
    const int64_t a = wholeSeconds(aNs);
    const int64_t b = wholeSeconds(bNs);
    return a > b ? 1 : (a < b ? -1 : 0);
}

Decision Decide(const KnownState* record, const SideState& source, const SideState& target,
                const PathGuards& guards, int64_t timeStepNs)
{
    if (!record) {
        if (guards.notMountedNow)
            return decided(Action::LeaveAlone, Reason::NotMountedNow);
        if (inStep(source, target, timeStepNs))
            return decided(Action::InStep, Reason::SameFile);
        if (guards.entryRecorded && source.present() && target.present())
            return conflict(source, target, timeStepNs, Reason::NewOnBothSides);
        return newerWins(source, target, timeStepNs);
    }

    if ((!source.present() && guards.sourceUnseen) || (!target.present() && guards.targetUnseen))
        return decided(Action::LeaveAlone, Reason::NotSeen);
    if (!source.present() && !target.present())
        return decided(Action::InStep, Reason::GoneFromBoth);
    // The same file on both sides (a Copy All, or a run killed before its
    // record was written, copied it): in step, whatever changed.
    if (source.present() && target.present() && source.sizeBytes == target.sizeBytes &&
        sameInstant(source.modifiedNs, target.modifiedNs, timeStepNs))
        return decided(Action::InStep, Reason::SameFile);

    const bool sourceChanged = !unchanged(source, record->source, timeStepNs);
    const bool targetChanged = !unchanged(target, record->target, timeStepNs);
    if (!sourceChanged && !targetChanged) {
        if (inStep(source, target, timeStepNs))
            return decided(Action::InStep, Reason::SameFile);
        const Reason leftOutOfStep = Reason::LeftOutOfStep;
        return newerWins(source, target, timeStepNs, &leftOutOfStep);
    }
    if (sourceChanged && targetChanged) {
        if (inStep(source, target, timeStepNs))
            return decided(Action::InStep, Reason::SameFile);
        if (source.present() && target.present())
            return conflict(source, target, timeStepNs, Reason::ChangedOnBothSides);
        return copy(source.present(), Reason::ChangedWhereDeleted);
    }
    const bool fromSource = sourceChanged;
    if ((fromSource ? source : target).present())
        return copy(fromSource, Reason::ChangedOnOneSide);
    // Deleted on the side that changed, and unchanged on the other.
    if (fromSource ? guards.sourceVanished : guards.targetVanished)
        return decided(Action::LeaveAlone, Reason::SideVanished);
    return decided(fromSource ? Action::DeleteOnTarget : Action::DeleteOnSource, Reason::DeletedOnOneSide,
                   fromSource);
}

bool IsListed(const Decision& decision)
{
    return decision.action != Action::InStep && decision.action != Action::LeaveAlone;
}

bool TravelsFromSource(const Decision& decision)
{
    switch (decision.action) {
    case Action::CopyToTarget:
    case Action::DeleteOnTarget: return true;
    case Action::CopyToSource:
    case Action::DeleteOnSource: return false;
    case Action::Conflict:
    case Action::InStep:
    case Action::LeaveAlone: break;
    }
    return decision.fromSource;
}

bool IsDeletion(const Decision& decision)
{
    return decision.action == Action::DeleteOnTarget || decision.action == Action::DeleteOnSource;
}

Decision Mirrored(const Decision& decision)
{
    Decision mirrored = decision;
    mirrored.fromSource = !decision.fromSource;
    switch (decision.action) {
    case Action::CopyToTarget: mirrored.action = Action::CopyToSource; break;
    case Action::CopyToSource: mirrored.action = Action::CopyToTarget; break;
    case Action::DeleteOnTarget: mirrored.action = Action::DeleteOnSource; break;
    case Action::DeleteOnSource: mirrored.action = Action::DeleteOnTarget; break;
    case Action::Conflict: break;
    case Action::InStep:
    case Action::LeaveAlone: mirrored.fromSource = decision.fromSource; break;
    }
    return mirrored;
}

const char* ActionName(Action action)
{
    switch (action) {
    case Action::InStep: return "in step";
    case Action::CopyToTarget: return "copy to target";
    case Action::CopyToSource: return "copy to source";
    case Action::DeleteOnTarget: return "delete on target";
    case Action::DeleteOnSource: return "delete on source";
    case Action::Conflict: return "conflict";
    case Action::LeaveAlone: return "leave alone";
    }
    return "?";
}

const char* ReasonName(Reason reason)
{
    switch (reason) {
    case Reason::SameFile: return "same file";
    case Reason::GoneFromBoth: return "gone from both";
    case Reason::NewOnOneSide: return "new on one side";
    case Reason::Newer: return "newer";
    case Reason::LeftOutOfStep: return "left out of step";
    case Reason::ChangedOnOneSide: return "changed on one side";
    case Reason::ChangedWhereDeleted: return "changed where deleted";
    case Reason::DeletedOnOneSide: return "deleted on one side";
    case Reason::ChangedOnBothSides: return "changed on both sides";
    case Reason::NewOnBothSides: return "new on both sides";
    case Reason::SameTime: return "same time";
    case Reason::NotSeen: return "not seen";
    case Reason::SideVanished: return "side vanished";
    case Reason::NotMountedNow: return "not mounted now";
    }
    return "?";
}
