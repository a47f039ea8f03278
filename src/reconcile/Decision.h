#pragma once

#include "memory/Record.h"

#include <cstdint>
#include <optional>

// The two-way rule: what should happen to one path of an entry, decided from
// what the record of the last run knows of it (or nothing), what each side
// holds now and what the entry's guards say of the path. One pure function,
// read as a table; without sync memory it is the same function with no
// record, which gives newer wins.

// A path's state on one side as the scan found it.
struct SideState
{
    enum class Kind : quint8 {
        Absent,
        File,
        Link, // a symbolic link to a file, compared as the file it points to
    };
    Kind kind = Kind::Absent;
    qint64 sizeBytes = 0;
    qint64 modifiedNs = 0;
    // Whether the record knows the file by this side's spelling of its path
    // (with a record: the two sides may spell a name in other letter cases).
    bool spelledAsRecorded = true;
    // The file's number on its side's file system, where that keeps it (0: not known).
    quint64 inode = 0;

    static SideState absent() { return {}; }
    static SideState file(qint64 sizeBytes, qint64 modifiedNs, bool link = false, quint64 inode = 0)
    {
        return {link ? Kind::Link : Kind::File, sizeBytes, modifiedNs, true, inode};
    }
    bool present() const { return kind != Kind::Absent; }
    // The state as the record keeps it.
    FileState recorded() const { return present() ? FileState{sizeBytes, modifiedNs, inode} : FileState{}; }
};

// What the record of the last run knows of a path: each side's state then.
struct KnownState
{
    FileState source;
    FileState target;
};

// How finely the times of an entry's two sides are compared: the coarser
// step of their two file systems, and whether either holds only the times
// FAT and exFAT hold (platform/FileSystem.h).
struct TimeRule
{
    int64_t stepNs = 1;
    bool dosRange = false;
};

// What the entry's guards (reconcile/Guards.h) say of one path.
struct PathGuards
{
    // The path lies below a folder this side's walk could not see into: a
    // folder it could not read, a link to a folder it did not follow, a disk
    // not mounted now or one mounted over recorded files. Missing there is
    // not gone.
    bool sourceUnseen = false;
    bool targetUnseen = false;
    // The path lies below a folder some of whose entries this side's walk
    // could not read or examine, or below a link to a folder it did not
    // follow: a file copied there could replace one it did not see.
    bool sourceBlind = false;
    bool targetBlind = false;
    // The side lost most of its recorded files (a stick not plugged in?): no
    // deletion travels from it.
    bool sourceVanished = false;
    bool targetVanished = false;
    // The path lies below a folder a disk was mounted on at the last run that
    // has nothing mounted on it now: nothing new goes there.
    bool notMountedNow = false;
    // A run recorded the entry before, so a file new on both sides that
    // differs was made on both since.
    bool entryRecorded = false;
    // Where the file would go on this side stands a folder of its very name
    // that holds files staying there: the file cannot take its place.
    bool folderOnSource = false;
    bool folderOnTarget = false;
    // The directions the entry lets files travel.
    bool sourceToTarget = true;
    bool targetToSource = true;
};

enum class Action : quint8 {
    InStep,       // nothing to do
    CopyToTarget, // the source's file replaces the target's, or is new there
    CopyToSource,
    DeleteOnTarget, // the file was deleted on the source: the deletion travels
    DeleteOnSource,
    RenameOnTarget, // the source's name changed in letter case only: the change travels
    RenameOnSource,
    MoveOnTarget, // the source's file was renamed or moved: the target's is renamed or moved alike
    MoveOnSource,
    Conflict,   // changed on both sides: listed unchecked, the newer wins if checked
    LeaveAlone, // out of step, but nothing may be done about it now
};

enum class Reason : quint8 {
    SameFile,            // in step: the same size and time on both sides
    GoneFromBoth,        // in step: the record's file is on neither side any more
    NewOnOneSide,        // newer wins: the other side has no such file
    Newer,               // newer wins: this side's file is newer
    LeftOutOfStep,       // neither side changed since the last run, which left them apart: newer wins
    ChangedOnOneSide,    // changed on this side only since the last run: it travels, even when older
    RenamedOnOneSide,    // renamed on this side in letter case only, and otherwise in step
    ChangedWhereDeleted, // changed on this side, deleted on the other: it travels back
    DeletedOnOneSide,    // deleted on one side, unchanged on the other
    RestoredOneWay,      // deleted on the side a one-way entry does not copy from: copied there again
    ChangedOnBothSides,  // conflict: both changed since the last run
    NewOnBothSides,      // conflict: made on both sides since the last run, and they differ
    SameTimeOtherSize,   // conflict: the same time but not the same size; newer wins has no winner
    FolderInTheWay,      // conflict: a folder holding files stands where the file would go
    NotSeen,             // left alone: missing where a side could not be seen, not known to be gone
    SideVanished,        // left alone: deleted on a side that lost most of its files
    NotMountedNow,       // left alone: new, below a folder whose disk is not mounted now
    MovedOnOneSide,      // renamed or moved on one side, unchanged, and in step at its old path on the other
    MovedOnBothSides,    // conflict: renamed or moved on both sides, to other paths
};

struct Decision
{
    Action action = Action::InStep;
    Reason reason = Reason::SameFile;
    // For a conflict: whether the source's file is the one that travels when
    // the person checks it (the newer one). Otherwise what the action says.
    bool fromSource = true;

    friend bool operator==(const Decision&, const Decision&) = default;
};

// Which of two times is newer by the comparison's rule: 1 when a is, -1 when b
// is, 0 when they count as the same: in the same step (a copy's time is the
// source's cut down to the step where it is kept), or on FAT closer than its
// 2 s (a copy's time there is the source's rounded); on FAT and exFAT a time
// they cannot hold counts as the one its copy there gets.
int NewerOf(int64_t aNs, int64_t bNs, const TimeRule& rule);

// The decision for one path. record is null where the record does not know
// the path (and always without sync memory).
Decision Decide(const KnownState* record, const SideState& source, const SideState& target,
                const PathGuards& guards, const TimeRule& times);

// A file the record knows at one path (its old path) that one side, the
// moving side, no longer holds there, while that side holds a file of the
// same number (inode) at another path (its new path): what the moving side
// holds there, and what the other side holds at both paths.
struct MoveCase
{
    bool movedOnSource = true;
    KnownState record;         // the old path's record
    SideState found;           // the moving side at the new path
    bool newPathKnown = false; // the record knows the new path too (a rename over another file)
    SideState otherAtOld;      // the other side at the old path
    SideState otherAtNew;      // the other side at the new path
    // The other side no longer holds the old path either, and holds its
    // recorded file under another new path.
    bool otherMovedToo = false;
    // The guards of the old path and of the new path.
    PathGuards atOld;
    PathGuards atNew;
};

// The rename rule, beside Decide: a move on the other side where the moving
// side's file is the very file recorded (its number, size and time) and the
// other side still holds the old path as recorded and nothing at the new
// one; a conflict where both sides moved it to other paths. Anything else is
// no move (nullopt): both paths are decided by Decide as they stand, which
// copies the new path and deletes the old, never losing a file.
std::optional<Decision> DecideMove(const MoveCase& move, const TimeRule& times);

// Whether the decision puts the path in a result list.
bool IsListed(const Decision& decision);
// Whether the file listed travels from the source (ListView1) or from the target (ListView2).
bool TravelsFromSource(const Decision& decision);
bool IsDeletion(const Decision& decision);
bool IsRename(const Decision& decision);
bool IsMove(const Decision& decision);

// The decision with source and target swapped: the rule has no favourite
// side, except where it breaks a tie.
Decision Mirrored(const Decision& decision);

const char* ActionName(Action action);
const char* ReasonName(Reason reason);
