/*
 * Compares the source and target tables of one entry against the record of the last run, and turns
 * differences into list rows, each tied to a slot in the entry's plan. Recorded files are first
 * tied to table rows by path. Source rows are then decided together with their partners, after
 * them the target rows not yet done, and last the recorded files that no row claimed. The Done
 * flags, the marks on used records and the plan are shared by these passes, so their order
 * matters. The plan joins the session only when no cancel stops the walk.
 */
#include "scan/MemoryCompare.h"

#include "platform/NativePath.h"
#include "scan/Compare.h"
#include "scan/Pairing.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

// Goes through the record once. A path whose folder or name the table lacks leaves found false,
// and a row that no recorded path names keeps NoRecord.
RecordPlaces::RecordPlaces(const FileTable& table, const RecordTable& record)
    : recordOfRow(table.count(), NoRecord), found(record.size(), false)
{
    std::vector<QByteArray> folderPaths;
    folderPaths.reserve(table.folderCount());
    // The keys are views into the bytes held by folderPaths, so that vector must outlive the map
    // and its entries must not be altered while the map is in use.
    std::unordered_map<std::string_view, uint32_t> folders;
    folders.reserve(table.folderCount());
    for (uint32_t folder = 0; folder < table.folderCount(); ++folder) {
        folderPaths.push_back(table.folderPath(folder));
        const QByteArray& path = folderPaths.back();
        folders.emplace(std::string_view(path.constData(), size_t(path.size())), folder);
    }
    // The record comes in the order it was written, which follows the walks:
    // files of one folder mostly follow each other, and mostly in the order
    // this walk met them. So the row after the last one found is tried first,
    // and only a miss costs a look-up by name.
    std::string_view lastFolderPath;
    uint32_t lastFolder = FileTable::NoFolder;
    // One past the last row means there is no guess yet: the bounds test below fails and the first
    // file is looked up by name.
    size_t nextRow = table.count();
    for (size_t i = 0; i < record.size(); ++i) {
        const std::string_view path = record.relPath(i);
        std::string_view name;
        // Still in the last folder: the path is that folder's, a "/", and a
        // name without one.
        const size_t prefix = lastFolderPath.empty() ? 0 : lastFolderPath.size() + 1;
        // With lastFolderPath "a/b" the prefix is 4: "a/b/c.txt" has a '/' at index 3 and none
        // later, so its name is "c.txt", while "a/b/d/e.txt" fails on the later '/' and is split
        // afresh. In the root the prefix is 0 and a path without '/' passes. The size test has to
        // come before path[prefix - 1] is read.
        const bool sameFolder =
            lastFolder != FileTable::NoFolder && path.size() > prefix &&
            (prefix == 0 || (path[prefix - 1] == '/' && path.substr(0, prefix - 1) == lastFolderPath)) &&
            std::memchr(path.data() + prefix, '/', path.size() - prefix) == nullptr;
        if (sameFolder) {
            name = path.substr(prefix);
        } else {
            const size_t slash = path.rfind('/');
            const std::string_view folderPath =
                slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
            name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            const auto it = folders.find(folderPath);
            // An unknown folder leaves NoFolder here, which makes sameFolder false for the next
            // path and forces a new folder look-up.
            lastFolder = it == folders.end() ? FileTable::NoFolder : it->second;
            lastFolderPath = folderPath;
            if (lastFolder == FileTable::NoFolder)
                continue;
        }
        uint32_t row = FileTable::NoRow;
        if (nextRow < table.count() && table.folderOf(nextRow) == lastFolder && table.name(nextRow) == name)
            row = uint32_t(nextRow);
        else
            row = table.rowNamed(lastFolder, name);
        if (row != FileTable::NoRow) {
            recordOfRow[row] = uint32_t(i);
            found[i] = true;
            nextRow = size_t(row) + 1;
        }
    }
}

namespace {

// One side of a file being decided. A side without the file has row NoRow and a default state,
// which the decisions read as not present; its row must then not be used to index the table.
struct Side
{
    FileTable* table = nullptr;
    uint32_t row = NoRow;
    FileState state;
};

// The path of the row a file was met by, made only when needed: the record's
// own where the record knows the file by this very path.
struct RowPath
{
    const FileTable* table = nullptr;
    size_t row = 0;
    const RecordTable* record = nullptr;
    uint32_t recordedAs = NoRecord; // the record's file of this path, if any

    QByteArray bytes() const
    {
        return recordedAs == NoRecord ? table->RelPath(row) : record->relPathBytes(recordedAs);
    }
};

// Works out one entry in a single run() call, as run() moves the plan out at its end. It holds
// references to the session, both tables and the entry, so all of them must outlive it.
class EntryComparison
{
public:
    EntryComparison(Session& session, FileTable& source, FileTable& target, const MemoryComparison& entry)
        : m_session(session), m_source(source), m_target(target), m_entry(entry), m_record(*entry.record),
          m_listed1(session.listView1()), m_listed2(session.listView2()), m_toTarget(source, target),
          m_toSource(target, source), m_yield(session)
    {
        m_used.assign(m_record.size(), false);
        m_plan.entry = {entry.sourceText, entry.targetText};
        m_plan.disks = entry.disks;
        m_plan.recorded = entry.record;
        // Most files are unchanged at most scans.
        m_plan.unchanged.reserve(m_record.size());
        // The index the plan will get once run() appends it. Rows carry this number before that
        // happens, so no other entry may be appended in between.
        m_planIndex = qint32(session.syncPlan().entries.size());
    }

    void run()
    {
        // Found by the walks' threads as they ended, else here.
        const std::shared_ptr<const RecordPlaces> onSourceMade =
            m_entry.sourcePlaces ? m_entry.sourcePlaces : std::make_shared<RecordPlaces>(m_source, m_record);
        const std::shared_ptr<const RecordPlaces> onTargetMade =
            m_entry.targetPlaces ? m_entry.targetPlaces : std::make_shared<RecordPlaces>(m_target, m_record);
        const RecordPlaces& onSource = *onSourceMade;
        const RecordPlaces& onTarget = *onTargetMade;
        // Worked out before any row is decided, because decide() needs both answers to hold back
        // deletions. It also means a vanished side is reported once, not per file.
        m_sourceVanished = vanished(true, m_source, onSource, m_entry.unreadableSource);
        m_targetVanished = vanished(false, m_target, onTarget, m_entry.unreadableTarget);
        for (size_t s = 0; s < m_source.count(); ++s) {
            if (!yield())
                return;
            // A partner that an earlier source row has taken is dropped, so a target file is
            // decided together with at most one source file.
            uint32_t t = m_toTarget.partnerOf(s);
            if (t != NoRow && m_target.Done(t))
                t = NoRow;
            // The record of the file by its path on the source side, else by its partner's.
            uint32_t recorded = use(onSource.recordOfRow[s]);
            // Made before the fall-back to the partner's record. When only the target's path is
            // recorded, recordedAs stays NoRecord, and settle() then writes the file out under its
            // source path instead of keeping the old item.
            const RowPath relPath{&m_source, s, &m_record, recorded};
            if (recorded == NoRecord && t != NoRow)
                recorded = use(onTarget.recordOfRow[t]);
            Side source{&m_source, uint32_t(s), {m_source.sizeBytes(s), m_source.Modified(s)}};
            Side target{&m_target, t, {}};
            if (t != NoRow) {
                target.state = {m_target.sizeBytes(t), m_target.Modified(t)};
                m_target.setDone(t);
            }
            m_source.setDone(s);
            decide(relPath, source, target, recorded);
        }
        // These rows were paired with no source row, so the source side is passed as absent. The
        // record then tells a file new on the target from one gone from the source.
        for (size_t t = 0; t < m_target.count(); ++t) {
            if (m_target.Done(t))
                continue;
            if (!yield())
                return;
            const uint32_t recorded = use(onTarget.recordOfRow[t]);
            const RowPath relPath{&m_target, t, &m_record, recorded};
            m_target.setDone(t);
            decide(relPath, Side{&m_source, NoRow, {}},
                   Side{&m_target, uint32_t(t), {m_target.sizeBytes(t), m_target.Modified(t)}}, recorded);
        }
        // Recorded files found on neither side now: gone from both, unless a
        // side could not be read where they were.
        for (size_t i = 0; i < m_record.size(); ++i) {
            // Keeping the record of a file that is only hidden stops it from being taken for new
            // when it can be read again. A file gone from both sides gets no mention in the plan.
            if (!m_used[i] && (underUnreadable(m_record.relPath(i), m_entry.unreadableSource) ||
                               underUnreadable(m_record.relPath(i), m_entry.unreadableTarget)))
                m_plan.unchanged.push_back(uint32_t(i));
        }
        m_pending1.flush();
        m_pending2.flush();
        // The stored record can stand only if nothing would alter it. A recorded file gone from
        // both sides is missing from unchanged, so it makes this false even when no row was
        // listed.
        m_plan.recordAsStored = m_entry.recordKnown && m_entry.disksAsRecorded && m_plan.slots.empty() &&
                                m_plan.settled.empty() && eachRecordedFileOnce(m_plan.unchanged);
        m_session.syncPlan().entries.push_back(std::move(m_plan));
    }

private:
    // Called before each row is decided. Pending rows are flushed first, so that the lists are up
    // to date while the session yields. False means cancelled, and run() then returns without
    // adding its plan.
    bool yield()
    {
        if (m_yield.due()) {
            m_pending1.flush();
            m_pending2.flush();
            m_session.yieldNow();
        }
        return !m_session.cancelRequested();
    }

    // The length test comes first because it keeps seen[file] in range, and because a full-length
    // list without repeats can miss nothing. With 3 recorded files, {0, 1, 1} has the right length
    // but fails at the second 1.
    bool eachRecordedFileOnce(const std::vector<uint32_t>& files) const
    {
        if (files.size() != m_record.size())
            return false;
        std::vector<bool> seen(files.size(), false);
        for (const uint32_t file : files) {
            if (seen[file])
                return false;
            seen[file] = true;
        }
        return true;
    }

    // Marks a record as claimed by a row and hands it back, NoRecord included, so that look-ups
    // can be wrapped in it. Records left unmarked are picked up by the last loop of run().
    uint32_t use(uint32_t record)
    {
        if (record != NoRecord)
            m_used[record] = true;
        return record;
    }

    // The folder "a/b" covers "a/b/c", but not "a/bc", as a '/' must follow the prefix, and not
    // "a/b" itself. An empty folder covers every path. decide() also uses this test for
    // recordKeptBelow and notMountedNow.
    static bool underUnreadable(std::string_view relPath, const std::vector<QByteArray>& folders)
    {
        for (const QByteArray& folder : folders) {
            const std::string_view prefix(folder.constData(), size_t(folder.size()));
            if (prefix.empty() || (relPath.starts_with(prefix) && relPath.size() > prefix.size() &&
                                   relPath[prefix.size()] == '/'))
                return true;
        }
        return false;
    }
    static bool underUnreadable(const RowPath& relPath, const std::vector<QByteArray>& folders)
    {
        const QByteArray path = relPath.bytes();
        return underUnreadable(std::string_view(path.constData(), size_t(path.size())), folders);
    }

    // A side that lost all its recorded files, or more than half, is more
    // likely a stick not plugged in or a share not mounted than a clean-up.
    bool vanished(bool isSource, const FileTable& table, const RecordPlaces& places,
                  const std::vector<QByteArray>& unreadable)
    {
        qint64 recorded = 0;
        qint64 lost = 0;
        for (size_t i = 0; i < m_record.size(); ++i) {
            if (!(isSource ? m_record.source(i) : m_record.target(i)).present())
                continue;
            ++recorded;
            // Asks found rather than recordOfRow: places made by PlacesWithMovedFiles mark a moved
            // file as found, so it is not counted as lost. A file below an unreadable folder
            // counts as recorded but not as lost.
            if (!places.found[i] && !underUnreadable(m_record.relPath(i), unreadable))
                ++lost;
        }
        if (recorded == 0)
            return false;
        // Exactly half is still accepted: of 10 recorded files, 5 lost give 10 <= 10, while 6 give
        // 12 and hold back the deletions. A table without rows does not get this way out.
        if (table.count() > 0 && lost * 2 <= recorded)
            return false;
        const QString folder = isSource ? m_entry.sourceText : m_entry.targetText;
        m_session.scanProblems().push_back(
            {QString(), m_entry.sourceText, m_entry.targetText,
             QCoreApplication::translate(
                 "ScanDriver", "The folder %1 lost %2 of the %3 files it held at the last run (a "
                               "stick or share not mounted?): no deletion is proposed for this entry")
                 .arg(folder)
                 .arg(lost)
                 .arg(recorded)});
        return true;
    }

    bool sameTime(qint64 a, qint64 b) const
    {
        // Up to and including a step of one second the times must be equal to the nanosecond. Only
        // a coarser step, such as 2000000000, goes through NewerOf.
        return m_entry.timeStepNs > 1000000000 ? NewerOf(a, b, m_entry.timeStepNs) == 0 : a == b;
    }
    // Unchanged since the record: the same size and the same time to the
    // nanosecond (to the step where the file system keeps coarser times).
    bool same(const FileState& now, const FileState& recorded) const
    {
        // Absent then and absent now counts as unchanged; a file that appeared or went away counts
        // as changed.
        if (now.present() != recorded.present())
            return false;
        return !now.present() ||
               (now.sizeBytes == recorded.sizeBytes && sameTime(now.modifiedNs, recorded.modifiedNs));
    }
    // Both sides hold the same file: the same size, and a time the same by the
    // comparison's rule.
    bool inStep(const Side& a, const Side& b) const
    {
        // Unlike in same(), two absent files do not qualify, and the entry's time step applies
        // however fine it is.
        return a.state.present() && b.state.present() && a.state.sizeBytes == b.state.sizeBytes &&
               NewerOf(a.state.modifiedNs, b.state.modifiedNs, m_entry.timeStepNs) == 0;
    }

    // The file goes into the next record as it is now.
    void settle(const RowPath& relPath, const Side& source, const Side& target, uint32_t recorded)
    {
        // Below recordKeptBelow the old item is kept whatever the sides hold now, and a file the
        // record does not know is not added.
        if (m_recordStays) {
            if (recorded != NoRecord)
                m_plan.unchanged.push_back(recorded);
            return;
        }
        // The index of the old item is enough only when the path and both states are as recorded.
        // Otherwise the file is written out in full with its present states.
        if (recorded != NoRecord && relPath.recordedAs == recorded &&
            source.state == m_record.source(recorded) && target.state == m_record.target(recorded))
            m_plan.unchanged.push_back(recorded);
        else
            m_plan.settled.push_back({relPath.bytes(), source.state, target.state});
    }

    // Takes the cases in order: hidden files, files the record does not know, files equal on both
    // sides, and last which side changed since the record. At least one of the two sides has a
    // row.
    void decide(const RowPath& relPath, const Side& source, const Side& target, uint32_t recorded)
    {
        // Set before any branch, since settle() and add() read it for the file being decided.
        m_recordStays = !m_entry.recordKeptBelow.empty() && underUnreadable(relPath, m_entry.recordKeptBelow);
        // Missing where a folder could not be read: not known to be gone.
        if (recorded != NoRecord &&
            ((!source.state.present() && underUnreadable(relPath, m_entry.unreadableSource)) ||
             (!target.state.present() && underUnreadable(relPath, m_entry.unreadableTarget)))) {
            m_plan.unchanged.push_back(recorded);
            return;
        }
        if (recorded == NoRecord) {
            // Returning before settle() keeps such a file out of the plan as well as out of the
            // lists.
            if (!m_entry.notMountedNow.empty() && underUnreadable(relPath, m_entry.notMountedNow))
                return;
            // Without an earlier record nothing tells which side changed, so differing files go by
            // time. Once the entry has a record, both files are new since then and neither may win
            // unasked.
            if (inStep(source, target))
                settle(relPath, source, target, recorded);
            else if (m_entry.recordKnown && source.state.present() && target.state.present())
                conflict(source, target, recorded);
            else
                newerWins(source, target, recorded);
            return;
        }
        // The same file on both sides (a Copy All, or a run killed before its
        // record was written, copied it): in step, whatever changed.
        if (source.state.present() && target.state.present() &&
            source.state.sizeBytes == target.state.sizeBytes &&
            sameTime(source.state.modifiedNs, target.state.modifiedNs)) {
            settle(relPath, source, target, recorded);
            return;
        }
        // Each side is measured against its own recorded state, not against the other side. So an
        // older file put back on one side still counts as the change and travels.
        const bool sourceChanged = !same(source.state, m_record.source(recorded));
        const bool targetChanged = !same(target.state, m_record.target(recorded));
        if (!sourceChanged && !targetChanged) {
            if (inStep(source, target))
                settle(relPath, source, target, recorded);
            else if (source.state.present() || target.state.present())
                newerWins(source, target, recorded); // left out of step by the last run
            return;
        }
        // Say 10 bytes were recorded on both sides, the source now has 12 and the target is gone.
        // Both sides changed, so the source file is copied back as a NewFile and the deletion is
        // not carried over.
        if (sourceChanged && targetChanged) {
            if (inStep(source, target))
                settle(relPath, source, target, recorded);
            else if (source.state.present() && target.state.present())
                conflict(source, target, recorded);
            else if (source.state.present())
                copy(source, target, true, ResultStatus::NewFile, recorded);
            else if (target.state.present())
                copy(target, source, false, ResultStatus::NewFile, recorded);
            return;
        }
        const bool fromSource = sourceChanged;
        const Side& changed = fromSource ? source : target;
        const Side& other = fromSource ? target : source;
        if (changed.state.present()) {
            copy(changed, other, fromSource,
                 other.state.present() ? ResultStatus::OverWrite : ResultStatus::NewFile, recorded);
        } else if (other.state.present()) {
            // The side that lost the file is the one asked about. If it vanished, the file keeps
            // its record and no row is listed, so a later scan can judge it again.
            if (fromSource ? m_sourceVanished : m_targetVanished)
                m_plan.unchanged.push_back(recorded);
            else
                deletion(relPath, other, fromSource, recorded);
        }
    }

    void newerWins(const Side& source, const Side& target, uint32_t recorded)
    {
        // proposeNewer() may add no slot. Without this count, slots.back() could be the slot of an
        // earlier file, which would then get the wrong leftAs.
        const size_t listed = m_plan.slots.size();
        proposeNewer(source, target, recorded);
        // A file the record does not know: should its row be left undone,
        // the record says how the scan found it, so that the next scan
        // proposes it again rather than taking it for new on both sides.
        if (recorded == NoRecord && m_plan.slots.size() > listed) {
            EntryPlan::Slot& slot = m_plan.slots.back();
            slot.leftAs = RecordedFile{slot.after.relPath, source.state, target.state};
        }
    }

    void proposeNewer(const Side& source, const Side& target, uint32_t recorded)
    {
        if (!target.state.present()) {
            copy(source, target, true, ResultStatus::NewFile, recorded);
        } else if (!source.state.present()) {
            copy(target, source, false, ResultStatus::NewFile, recorded);
        } else {
            // Both callers have already ruled out inStep(), so 0 here means matching times but
            // different sizes. No side can be picked then: nothing is listed, and a known file
            // keeps its record.
            const int newer = NewerOf(source.state.modifiedNs, target.state.modifiedNs, m_entry.timeStepNs);
            if (newer > 0)
                copy(source, target, true, ResultStatus::OverWrite, recorded);
            else if (newer < 0)
                copy(target, source, false, ResultStatus::OverWrite, recorded);
            else if (recorded != NoRecord)
                m_plan.unchanged.push_back(recorded);
        }
    }

    void conflict(const Side& source, const Side& target, uint32_t recorded)
    {
        // Listed where the newer one would travel from, should it be checked.
        const bool sourceNewer = source.state.modifiedNs >= target.state.modifiedNs;
        // The times are compared here without the entry's step, and a tie makes the source the
        // side the file would travel from.
        copy(sourceNewer ? source : target, sourceNewer ? target : source, sourceNewer,
             ResultStatus::Conflict, recorded);
    }

    // Where a file of one side goes on the other: its partner, or its own path
    // through the partners of its folders.
    PendingRow where(const Side& from, const Side& to, bool fromSource)
    {
        FileTable& table = *from.table;
        const QByteArray& fromRoot = fromSource ? m_entry.sourceRoot : m_entry.targetRoot;
        const QByteArray& toRoot = fromSource ? m_entry.targetRoot : m_entry.sourceRoot;
        const std::string_view name = table.name(from.row);
        PendingRow row;
        row.folder = ParentFolder(JoinRoot(fromRoot, table.RelPath(from.row)));
        row.name = QByteArray(name.data(), qsizetype(name.size()));
        if (to.row != NoRow) {
            // Taken from the partner's own path, so that the file already there is addressed even
            // if its spelling differs from this side's.
            const QByteArray other = to.table->RelPath(to.row);
            row.targetFolder = ParentFolder(JoinRoot(toRoot, other));
            row.destinationName = NameFromPath(other);
        } else {
            // from.row is a row of the first table the pairing was built with, so the pairing must
            // run the same way as the copy.
            Pairing& pairing = fromSource ? m_toTarget : m_toSource;
            row.targetFolder = ParentFolder(JoinRoot(toRoot, pairing.destinationOf(from.row)));
        }
        row.sourceIsLink = table.isLink(from.row);
        return row;
    }

    // Lists a file to travel and adds its slot to the plan. The from side must have a row, as its
    // name and path are read from its table; the to side may be absent.
    void copy(const Side& from, const Side& to, bool fromSource, ResultStatus status, uint32_t recorded)
    {
        const PendingRow place = where(from, to, fromSource);
        const SeenDestination seen{to.state.present(), to.state.modifiedNs,
                                   to.state.present() ? to.state.sizeBytes : 0};
        const QByteArray& fromRoot = fromSource ? m_entry.sourceRoot : m_entry.targetRoot;
        const QByteArray& toRoot = fromSource ? m_entry.targetRoot : m_entry.sourceRoot;
        ResultRow row = MakeResultItem(m_session, place, status, from.state.modifiedNs, from.state.sizeBytes,
                                       fromSource ? m_entry.sourceToTarget : m_entry.targetToSource, seen,
                                       fromRoot, toRoot);
        row.checked = status != ResultStatus::Conflict;
        // Done, both sides hold the file copied.
        EntryPlan::Slot slot;
        // from.state is given for both sides, because a finished copy leaves them alike. A
        // recorded file keeps the path it has in the record, even if it was met under another one.
        slot.after = {recorded != NoRecord ? m_record.relPathBytes(recorded) : from.table->RelPath(from.row),
                      from.state, from.state};
        slot.toTarget = fromSource;
        add(std::move(row), slot, recorded, fromSource, from.state.sizeBytes);
    }

    // The deletion of a file gone from one side travels to the other side,
    // where other's row is.
    void deletion(const RowPath& relPath, const Side& other, bool fromSource, uint32_t recorded)
    {
        const QByteArray& goneRoot = fromSource ? m_entry.sourceRoot : m_entry.targetRoot;
        const QByteArray& otherRoot = fromSource ? m_entry.targetRoot : m_entry.sourceRoot;
        const FileTable& table = *other.table;
        const QByteArray otherPath = table.RelPath(other.row);
        PendingRow place;
        place.name = NameFromPath(otherPath);
        // The gone file has no row, so its former folder comes from relPath under the root of the
        // side that lost it: "docs/a.txt" gives docs below that root. The file to be deleted is
        // located by its path in its own table.
        place.folder = ParentFolder(JoinRoot(goneRoot, relPath.bytes()));
        place.targetFolder = ParentFolder(JoinRoot(otherRoot, otherPath));
        place.destinationName = place.name;
        const SeenDestination seen{true, other.state.modifiedNs, other.state.sizeBytes};
        ResultRow row = MakeResultItem(
            m_session, place, ResultStatus::Delete, other.state.modifiedNs, other.state.sizeBytes,
            fromSource ? m_entry.sourceToTarget : m_entry.targetToSource, seen, goneRoot, otherRoot);
        EntryPlan::Slot slot;
        // A finished deletion leaves nothing to record, so the slot is given no after state.
        slot.keepAfter = false;
        add(std::move(row), slot, recorded, fromSource, other.state.sizeBytes);
    }

    // Copies, conflicts and deletions all enter the lists here, which keeps row, slot and totals
    // together. The slot also takes the old recorded item, if there is one.
    void add(ResultRow row, EntryPlan::Slot slot, uint32_t recorded, bool toList1, qint64 sizeBytes)
    {
        if (recorded != NoRecord) {
            slot.before = m_record.file(recorded);
            slot.hadBefore = true;
        }
        slot.recordStays = m_recordStays;
        row.memoryEntry = m_planIndex;
        // Read before the push_back, so it is the index the new slot is about to get; read
        // afterwards it would be one too high.
        row.memorySlot = quint32(m_plan.slots.size());
        m_plan.slots.push_back(std::move(slot));
        Session::ScanTotals& totals = m_session.totals();
        // List 1 and the source totals take what travels from source to target, list 2 and the
        // target totals the other way. Deletions count with the size of the file to be removed,
        // and conflicts count although they are unchecked.
        if (toList1) {
            AddToTotal(totals.sourceFileCount, 1);
            AddToTotal(totals.sourceSizeKB, SizeKBOf(sizeBytes));
            m_pending1.add(std::move(row));
        } else {
            AddToTotal(totals.targetFileCount, 1);
            AddToTotal(totals.targetSizeKB, SizeKBOf(sizeBytes));
            m_pending2.add(std::move(row));
        }
    }

    Session& m_session;
    FileTable& m_source;
    FileTable& m_target;
    const MemoryComparison& m_entry;
    const RecordTable& m_record;
    ResultListModel& m_listed1;
    ResultListModel& m_listed2;
    // Built from m_listed1 and m_listed2. Members are initialised in the order they are declared,
    // so these two must stay below them.
    PendingRows m_pending1{m_listed1};
    PendingRows m_pending2{m_listed2};
    Pairing m_toTarget;
    Pairing m_toSource;
    Session::StepYield m_yield;
    // Per recorded file: whether use() met it through a row of either table.
    std::vector<bool> m_used;
    bool m_recordStays = false; // the file being decided lies below recordKeptBelow
    EntryPlan m_plan;
    qint32 m_planIndex = -1;
    bool m_sourceVanished = false;
    bool m_targetVanished = false;
};

} // namespace

void CompareWithMemory(Session& session, FileTable& source, FileTable& target, const MemoryComparison& entry)
{
    // Asked before the object is made, because its constructor builds two pairings and run() may
    // report a vanished side before its own first check for a cancel.
    if (session.cancelRequested())
        return;
    EntryComparison(session, source, target, entry).run();
}
