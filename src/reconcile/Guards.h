#pragma once

#include "memory/Record.h"
#include "profile/IgnoreRules.h"
#include "reconcile/Decision.h"
#include "session/Session.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The guards of the two-way rule: what stops a deletion or a copy for a whole
// entry or below a folder, worked out once an entry's two walks have ended,
// and read by the decision (reconcile/Decision.h) path by path.

// Where the files the record knows are in one side's table: per row of the
// table its record (NoRecord for none), and per file of the record whether
// the side holds it.
struct RecordPlaces
{
    std::vector<uint32_t> recordOfRow;
    std::vector<bool> found;
};

// What one side's walk tells the guards.
struct WalkedSide
{
    QByteArray root;
    QString folder; // as the profile shows it
    size_t files = 0;
    // Below the root: folders the walk could not read or could not examine
    // all entries of, and links to folders it did not follow (a folder moved
    // elsewhere and a link left in its place still has its files, through
    // the link).
    std::vector<QByteArray> unseen;
    // Below the root: the sub-folders a file system is mounted on now.
    std::vector<QByteArray> mountPoints;
};

// The record of an entry as the scan read it.
struct EntryRecord
{
    std::shared_ptr<const RecordTable> files = std::make_shared<const RecordTable>();
    bool known = false; // a run recorded the entry before
    EntryDisks disks;
};

// The number of files the record holds on a side that is empty now, with
// nothing it could not see: more likely a stick not plugged in, or a share
// not mounted, than a clean-up. 0 when the side is not such a side.
qint64 FilesHeldBeforeOnEmptySide(const RecordTable& record, bool source, const WalkedSide& side);

class EntryGuards
{
public:
    // The guards of an entry with sync memory, from its record and where its
    // files are in each side's table, both walks and the file systems the
    // folders are on now (platform/MountTable.h).
    // Files the entry's patterns leave out (ignore) are not walked: not
    // counted as lost.
    static EntryGuards of(const EntryRecord& record, std::shared_ptr<const RecordPlaces> sourcePlaces,
                          std::shared_ptr<const RecordPlaces> targetPlaces, const WalkedSide& source,
                          const WalkedSide& target, const EntryDisks& disksNow,
                          const IgnoreRules* ignore = nullptr);
    // The guards of an entry without sync memory: what its walks could not see.
    static EntryGuards ofWalks(const WalkedSide& source, const WalkedSide& target);
    // The guards of an entry with sync memory whose record cannot be read:
    // whatever differs on both sides may have changed on both.
    static EntryGuards withoutItsRecord(const WalkedSide& source, const WalkedSide& target);

    // Whether the entry is compared with a record of the last run.
    bool memory() const { return m_memory; }

    // The record the entry is compared with: an empty one when the folders
    // are on other disks than the record's (a stick swapped for another),
    // which is then compared as on its first run with memory; its places in
    // the tables are then not known (null).
    const std::shared_ptr<const RecordTable>& record() const { return m_record; }
    const std::shared_ptr<const RecordPlaces>& sourcePlaces() const { return m_sourcePlaces; }
    const std::shared_ptr<const RecordPlaces>& targetPlaces() const { return m_targetPlaces; }
    bool recordKnown() const { return m_recordKnown; }
    // What the record is to say of the folders' disks, and whether it says so already.
    const EntryDisks& disks() const { return m_disks; }
    bool disksAsRecorded() const { return m_disksAsRecorded; }
    // Whether a side is to get a mark at its top when the record is written
    // (it holds none).
    bool marksSource() const { return m_markSource; }
    bool marksTarget() const { return m_markTarget; }
    // What the guards found that the person is told: each a row of the error list.
    const std::vector<Session::ScanProblem>& problems() const { return m_problems; }

    // What the guards say of every path of the entry alike.
    PathGuards entryWide() const;
    // Whether any guard is about some folders only: where none is, every
    // path's guards are the entry's, and no path needs to be looked at.
    bool watchesFolders() const;
    // What the guards say of one path.
    PathGuards at(std::string_view relPath) const;
    // Whether the record below the path's folder stays as it was, whatever
    // the run does: a disk mounted over recorded files hides them now.
    bool recordStaysAt(std::string_view relPath) const;

private:
    bool m_memory = false;
    std::shared_ptr<const RecordTable> m_record = std::make_shared<const RecordTable>();
    std::shared_ptr<const RecordPlaces> m_sourcePlaces;
    std::shared_ptr<const RecordPlaces> m_targetPlaces;
    bool m_recordKnown = false;
    std::vector<QByteArray> m_unseenSource;
    std::vector<QByteArray> m_unseenTarget;
    std::vector<QByteArray> m_blindSource;
    std::vector<QByteArray> m_blindTarget;
    std::vector<QByteArray> m_notMountedNow;
    std::vector<QByteArray> m_recordKeptBelow;
    bool m_sourceVanished = false;
    bool m_targetVanished = false;
    EntryDisks m_disks;
    bool m_disksAsRecorded = false;
    bool m_markSource = false;
    bool m_markTarget = false;
    std::vector<Session::ScanProblem> m_problems;
};

// Whether relPath lies below one of the folders (an empty folder path: the root).
bool IsBelowAny(std::string_view relPath, const std::vector<QByteArray>& folders);
