#include "reconcile/Decision.h"

#include "platform/FileSystem.h"

namespace {

constexpr int64_t Second = 1000000000;

// The whole steps since 1970, rounded down (also before 1970).
int64_t stepsOf(int64_t ns, int64_t step)
{
    int64_t steps = ns / step;
    if (ns % step < 0)
        --steps;
    return steps;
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
// nanosecond, but on FAT, whose driver may stamp a file again as it renames
// it, to its step.
bool sameInstant(int64_t a, int64_t b, const TimeRule& times)
{
    return times.stepNs > Second ? NewerOf(a, b, times) == 0 : a == b;
}

bool unchanged(const SideState& now, const FileState& then, const TimeRule& times)
{
    if (now.present() != then.present())
        return false;
    return !now.present() ||
           (now.sizeBytes == then.sizeBytes && sameInstant(now.modifiedNs, then.modifiedNs, times));
}

// Both sides hold the same file by the comparison's rule: the same size, and
// times that newer wins cannot tell apart.
bool inStep(const SideState& source, const SideState& target, const TimeRule& times)
{
    return source.present() && target.present() && source.sizeBytes == target.sizeBytes &&
           NewerOf(source.modifiedNs, target.modifiedNs, times) == 0;
}

// A conflict is listed where the newer file would travel from, should the
// person check it; of two that newer wins cannot tell apart, the later to
// the nanosecond, and the source's when even that is a tie.
Decision conflict(const SideState& source, const SideState& target, const TimeRule& times, Reason reason)
{
    const int newer = NewerOf(source.modifiedNs, target.modifiedNs, times);
    const bool fromSource = newer > 0 || (newer == 0 && source.modifiedNs >= target.modifiedNs);
    return decided(Action::Conflict, reason, fromSource);
}

// Newer wins. reason is given where the record knows the file (and both
// sides are as it left them); otherwise it says which case of newer wins it
// is. Two files of one time are in step when they are of one size, and
// otherwise newer wins has no winner: the person chooses.
Decision newerWins(const SideState& source, const SideState& target, const TimeRule& times,
                   const Reason* reason = nullptr)
{
    if (!target.present())
        return copy(true, reason ? *reason : Reason::NewOnOneSide);
    if (!source.present())
        return copy(false, reason ? *reason : Reason::NewOnOneSide);
    const int newer = NewerOf(source.modifiedNs, target.modifiedNs, times);
    if (newer == 0)
        return conflict(source, target, times, Reason::SameTimeOtherSize);
    return copy(newer > 0, reason ? *reason : Reason::Newer);
}

bool mayTravel(const PathGuards& guards, bool fromSource)
{
    return fromSource ? guards.sourceToTarget : guards.targetToSource;
}

} // namespace

int NewerOf(int64_t aNs, int64_t bNs, const TimeRule& rule)
{
    if (rule.dosRange) {
        aNs = TimeFatCanHold(aNs);
        bNs = TimeFatCanHold(bNs);
    }
    if (rule.stepNs > Second) {
        // Differences overflow nothing here: times are within ±292 years of 1970.
        const int64_t difference = aNs - bNs;
        if (difference > -rule.stepNs && difference < rule.stepNs)
            return 0;
        return difference > 0 ? 1 : -1;
    }
    const int64_t a = rule.stepNs > 1 ? stepsOf(aNs, rule.stepNs) : aNs;
    const int64_t b = rule.stepNs > 1 ? stepsOf(bNs, rule.stepNs) : bNs;
    return a > b ? 1 : (a < b ? -1 : 0);
}

namespace {

Decision decideFile(const KnownState* record, const SideState& source, const SideState& target,
                    const PathGuards& guards, const TimeRule& times)
{
    if (!record) {
        if (guards.notMountedNow)
            return decided(Action::LeaveAlone, Reason::NotMountedNow);
        // Nothing goes where a side could not be seen: it might replace a
        // file the walk could not examine.
        if ((source.present() && !target.present() && guards.targetBlind) ||
            (target.present() && !source.present() && guards.sourceBlind))
            return decided(Action::LeaveAlone, Reason::NotSeen);
        if (inStep(source, target, times))
            return decided(Action::InStep, Reason::SameFile);
        if (guards.entryRecorded && source.present() && target.present())
            return conflict(source, target, times, Reason::NewOnBothSides);
        return newerWins(source, target, times);
    }

    if ((!source.present() && (guards.sourceUnseen || guards.sourceBlind)) ||
        (!target.present() && (guards.targetUnseen || guards.targetBlind)))
        return decided(Action::LeaveAlone, Reason::NotSeen);
    if (!source.present() && !target.present())
        return decided(Action::InStep, Reason::GoneFromBoth);
    // The same file on both sides (a Copy All, or a run killed before its
    // record was written, copied it): in step, whatever changed; but a name
    // one side changed in letter case only travels to the other.
    if (source.present() && target.present() && source.sizeBytes == target.sizeBytes &&
        sameInstant(source.modifiedNs, target.modifiedNs, times)) {
        if (source.spelledAsRecorded != target.spelledAsRecorded)
            return target.spelledAsRecorded
                       ? decided(Action::RenameOnTarget, Reason::RenamedOnOneSide, true)
                       : decided(Action::RenameOnSource, Reason::RenamedOnOneSide, false);
        return decided(Action::InStep, Reason::SameFile);
    }

    const bool sourceChanged = !unchanged(source, record->source, times);
    const bool targetChanged = !unchanged(target, record->target, times);
    if (!sourceChanged && !targetChanged) {
        if (inStep(source, target, times))
            return decided(Action::InStep, Reason::SameFile);
        const Reason leftOutOfStep = Reason::LeftOutOfStep;
        return newerWins(source, target, times, &leftOutOfStep);
    }
    if (sourceChanged && targetChanged) {
        if (inStep(source, target, times))
            return decided(Action::InStep, Reason::SameFile);
        if (source.present() && target.present())
            return conflict(source, target, times, Reason::ChangedOnBothSides);
        return copy(source.present(), Reason::ChangedWhereDeleted);
    }
    const bool fromSource = sourceChanged;
    if ((fromSource ? source : target).present())
        return copy(fromSource, Reason::ChangedOnOneSide);
    // Deleted on the side that changed, and unchanged on the other.
    if (fromSource ? guards.sourceVanished : guards.targetVanished)
        return decided(Action::LeaveAlone, Reason::SideVanished);
    // A one-way entry's copy lost from the side it copies to (a backup) is
    // made again: the deletion may not travel, and must not stop the copy.
    if (!mayTravel(guards, fromSource) && mayTravel(guards, !fromSource))
        return copy(!fromSource, Reason::RestoredOneWay);
    return decided(fromSource ? Action::DeleteOnTarget : Action::DeleteOnSource, Reason::DeletedOnOneSide,
                   fromSource);
}

} // namespace

Decision Decide(const KnownState* record, const SideState& source, const SideState& target,
                const PathGuards& guards, const TimeRule& times)
{
    const Decision decision = decideFile(record, source, target, guards, times);
    // A folder that holds files never gives way to a file: the person sees
    // both and chooses what to do.
    if ((decision.action == Action::CopyToTarget && guards.folderOnTarget) ||
        (decision.action == Action::CopyToSource && guards.folderOnSource))
        return decided(Action::Conflict, Reason::FolderInTheWay, decision.fromSource);
    return decision;
}

std::optional<Decision> DecideMove(const MoveCase& move, const TimeRule& times)
{
    const FileState& here = move.movedOnSource ? move.record.source : move.record.target;
    const FileState& there = move.movedOnSource ? move.record.target : move.record.source;
    const PathGuards& old = move.atOld;
    const bool travels = move.movedOnSource ? old.sourceToTarget : old.targetToSource;
    const bool otherUnseenOrBlind = move.movedOnSource
                                        ? old.targetUnseen || old.targetBlind || move.atNew.targetBlind
                                        : old.sourceUnseen || old.sourceBlind || move.atNew.sourceBlind;
    // Only the very file recorded: its number, and its size and time unchanged.
    if (here.inode == 0 || move.found.inode != here.inode || !move.found.present() ||
        move.found.sizeBytes != here.sizeBytes || move.found.modifiedNs != here.modifiedNs)
        return std::nullopt;
    if (move.otherMovedToo)
        return Decision{Action::Conflict, Reason::MovedOnBothSides, move.movedOnSource};
    // Renamed over another recorded file, or where the other side has a file
    // at the new path: the files at both paths are decided as they stand.
    if (move.newPathKnown || move.otherAtNew.present() || !travels || otherUnseenOrBlind ||
        old.notMountedNow || move.atNew.notMountedNow)
        return std::nullopt;
    // The other side's file must be the one recorded, untouched since.
    if (!move.otherAtOld.present() || move.otherAtOld.sizeBytes != there.sizeBytes ||
        NewerOf(move.otherAtOld.modifiedNs, there.modifiedNs, times) != 0)
        return std::nullopt;
    return move.movedOnSource ? Decision{Action::MoveOnTarget, Reason::MovedOnOneSide, true}
                              : Decision{Action::MoveOnSource, Reason::MovedOnOneSide, false};
}

bool IsListed(const Decision& decision)
{
    return decision.action != Action::InStep && decision.action != Action::LeaveAlone;
}

bool TravelsFromSource(const Decision& decision)
{
    switch (decision.action) {
    case Action::CopyToTarget:
    case Action::DeleteOnTarget:
    case Action::RenameOnTarget:
    case Action::MoveOnTarget: return true;
    case Action::CopyToSource:
    case Action::DeleteOnSource:
    case Action::RenameOnSource:
    case Action::MoveOnSource: return false;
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

bool IsRename(const Decision& decision)
{
    return decision.action == Action::RenameOnTarget || decision.action == Action::RenameOnSource;
}

bool IsMove(const Decision& decision)
{
    return decision.action == Action::MoveOnTarget || decision.action == Action::MoveOnSource;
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
    case Action::RenameOnTarget: mirrored.action = Action::RenameOnSource; break;
    case Action::RenameOnSource: mirrored.action = Action::RenameOnTarget; break;
    case Action::MoveOnTarget: mirrored.action = Action::MoveOnSource; break;
    case Action::MoveOnSource: mirrored.action = Action::MoveOnTarget; break;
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
    case Action::RenameOnTarget: return "rename on target";
    case Action::RenameOnSource: return "rename on source";
    case Action::MoveOnTarget: return "move on target";
    case Action::MoveOnSource: return "move on source";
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
    case Reason::RenamedOnOneSide: return "renamed on one side";
    case Reason::ChangedWhereDeleted: return "changed where deleted";
    case Reason::DeletedOnOneSide: return "deleted on one side";
    case Reason::RestoredOneWay: return "restored one way";
    case Reason::ChangedOnBothSides: return "changed on both sides";
    case Reason::NewOnBothSides: return "new on both sides";
    case Reason::SameTimeOtherSize: return "same time, other size";
    case Reason::FolderInTheWay: return "a folder in the way";
    case Reason::NotSeen: return "not seen";
    case Reason::SideVanished: return "side vanished";
    case Reason::NotMountedNow: return "not mounted now";
    case Reason::MovedOnOneSide: return "moved on one side";
    case Reason::MovedOnBothSides: return "moved on both sides";
    }
    return "?";
}
