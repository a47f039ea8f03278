#include "scan/MemoryCompare.h"

#include "platform/NativePath.h"
#include "scan/Compare.h"
#include "scan/Pairing.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

constexpr uint32_t NoRecord = UINT32_MAX;

// Where each recorded file is in a table: its row, found by folder and exact
// name through the table's own index, so that the scan makes no path text
// for a file the record knows.
struct RecordPlaces
{
    std::vector<uint32_t> recordOfRow; // per row of the table: its record, or NoRecord
    std::vector<bool> found;           // per record: whether the table has it

    RecordPlaces(const FileTable& table, const std::vector<RecordedFile>& record)
        : recordOfRow(table.count(), NoRecord), found(record.size(), false)
    {
        std::vector<QByteArray> folderPaths;
        folderPaths.reserve(table.folderCount());
        std::unordered_map<std::string_view, uint32_t> folders;
        folders.reserve(table.folderCount());
        for (uint32_t folder = 0; folder < table.folderCount(); ++folder) {
            folderPaths.push_back(table.folderPath(folder));
            const QByteArray& path = folderPaths.back();
            folders.emplace(std::string_view(path.constData(), size_t(path.size())), folder);
        }
        // The record comes in order of its paths: files of one folder mostly follow each other.
        std::string_view lastFolderPath;
        uint32_t lastFolder = FileTable::NoFolder;
        for (size_t i = 0; i < record.size(); ++i) {
            const QByteArray& relPath = record[i].relPath;
            const std::string_view path(relPath.constData(), size_t(relPath.size()));
            const size_t slash = path.rfind('/');
            const std::string_view folderPath =
                slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
            const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (lastFolder == FileTable::NoFolder || folderPath != lastFolderPath) {
                const auto it = folders.find(folderPath);
                lastFolder = it == folders.end() ? FileTable::NoFolder : it->second;
                lastFolderPath = folderPath;
                if (lastFolder == FileTable::NoFolder)
                    continue;
            }
            const uint32_t row = table.rowNamed(lastFolder, name);
            if (row != FileTable::NoRow) {
                recordOfRow[row] = uint32_t(i);
                found[i] = true;
            }
        }
    }
};

struct Side
{
    FileTable* table = nullptr;
    uint32_t row = NoRow;
    FileState state;
};

class EntryComparison
{
public:
    EntryComparison(Session& session, FileTable& source, FileTable& target, const MemoryComparison& entry)
        : m_session(session), m_source(source), m_target(target), m_entry(entry),
          m_listed1(session.listView1()), m_listed2(session.listView2()), m_toTarget(source, target),
          m_toSource(target, source)
    {
        m_used.assign(entry.record.size(), false);
        m_plan.entry = {entry.sourceText, entry.targetText};
        // Most files are in step at most scans.
        m_plan.settled.reserve(std::max(entry.record.size(), std::max(source.count(), target.count())));
        m_planIndex = qint32(session.syncPlan().entries.size());
    }

    void run()
    {
        const RecordPlaces onSource(m_source, m_entry.record);
        const RecordPlaces onTarget(m_target, m_entry.record);
        m_sourceVanished = vanished(&RecordedFile::source, m_source, onSource, m_entry.unreadableSource);
        m_targetVanished = vanished(&RecordedFile::target, m_target, onTarget, m_entry.unreadableTarget);
        for (size_t s = 0; s < m_source.count(); ++s) {
            if (!yield())
                return;
            uint32_t t = m_toTarget.partnerOf(s);
            if (t != NoRow && m_target.Done(t))
                t = NoRow;
            // The record of the file by its path on the source side, else by its partner's.
            const RecordedFile* recorded = use(onSource.recordOfRow[s]);
            const QByteArray relPath = recorded ? recorded->relPath : m_source.RelPath(s);
            if (!recorded && t != NoRow)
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
        for (size_t t = 0; t < m_target.count(); ++t) {
            if (m_target.Done(t))
                continue;
            if (!yield())
                return;
            const RecordedFile* recorded = use(onTarget.recordOfRow[t]);
            const QByteArray relPath = recorded ? recorded->relPath : m_target.RelPath(t);
            m_target.setDone(t);
            decide(relPath, Side{&m_source, NoRow, {}},
                   Side{&m_target, uint32_t(t), {m_target.sizeBytes(t), m_target.Modified(t)}}, recorded);
        }
        // Recorded files found on neither side now: gone from both, unless a
        // side could not be read where they were.
        for (size_t i = 0; i < m_entry.record.size(); ++i) {
            if (!m_used[i] && (underUnreadable(m_entry.record[i].relPath, m_entry.unreadableSource) ||
                               underUnreadable(m_entry.record[i].relPath, m_entry.unreadableTarget)))
                m_plan.settled.push_back(m_entry.record[i]);
        }
        m_pending1.flush();
        m_pending2.flush();
        m_session.syncPlan().entries.push_back(std::move(m_plan));
    }

private:
    bool yield()
    {
        if (m_session.yieldDue()) {
            m_pending1.flush();
            m_pending2.flush();
            m_session.yieldNow();
        }
        return !m_session.cancelRequested();
    }

    const RecordedFile* use(uint32_t record)
    {
        if (record == NoRecord)
            return nullptr;
        m_used[record] = true;
        return &m_entry.record[record];
    }

    static bool underUnreadable(const QByteArray& relPath, const std::vector<QByteArray>& folders)
    {
        for (const QByteArray& folder : folders) {
            if (folder.isEmpty() || (relPath.startsWith(folder) && relPath.size() > folder.size() &&
                                     relPath[folder.size()] == '/'))
                return true;
        }
        return false;
    }

    // A side that lost all its recorded files, or more than half, is more
    // likely a stick not plugged in or a share not mounted than a clean-up.
    bool vanished(FileState RecordedFile::*side, const FileTable& table, const RecordPlaces& places,
                  const std::vector<QByteArray>& unreadable)
    {
        qint64 recorded = 0;
        qint64 lost = 0;
        for (size_t i = 0; i < m_entry.record.size(); ++i) {
            const RecordedFile& file = m_entry.record[i];
            if (!(file.*side).present())
                continue;
            ++recorded;
            if (!places.found[i] && !underUnreadable(file.relPath, unreadable))
                ++lost;
        }
        if (recorded == 0)
            return false;
        if (table.count() > 0 && lost * 2 <= recorded)
            return false;
        const bool isSource = side == &RecordedFile::source;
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
        return m_entry.timeStepNs > 1000000000 ? NewerOf(a, b, m_entry.timeStepNs) == 0 : a == b;
    }
    // Unchanged since the record: the same size and the same time to the
    // nanosecond (to the step where the file system keeps coarser times).
    bool same(const FileState& now, const FileState& recorded) const
    {
        if (now.present() != recorded.present())
            return false;
        return !now.present() ||
               (now.sizeBytes == recorded.sizeBytes && sameTime(now.modifiedNs, recorded.modifiedNs));
    }
    // Both sides hold the same file: the same size, and a time the same by the
    // comparison's rule.
    bool inStep(const Side& a, const Side& b) const
    {
        return a.state.present() && b.state.present() && a.state.sizeBytes == b.state.sizeBytes &&
               NewerOf(a.state.modifiedNs, b.state.modifiedNs, m_entry.timeStepNs) == 0;
    }

    void decide(const QByteArray& relPath, const Side& source, const Side& target,
                const RecordedFile* recorded)
    {
        RecordedFile now{relPath, source.state, target.state};
        // Missing where a folder could not be read: not known to be gone.
        if (recorded && ((!source.state.present() && underUnreadable(relPath, m_entry.unreadableSource)) ||
                         (!target.state.present() && underUnreadable(relPath, m_entry.unreadableTarget)))) {
            m_plan.settled.push_back(*recorded);
            return;
        }
        if (!recorded) {
            if (inStep(source, target))
                m_plan.settled.push_back(std::move(now));
            else if (m_entry.recordKnown && source.state.present() && target.state.present())
                conflict(relPath, source, target, nullptr);
            else
                newerWins(relPath, source, target, nullptr);
            return;
        }
        // The same file on both sides (a Copy All, or a run killed before its
        // record was written, copied it): in step, whatever changed.
        if (source.state.present() && target.state.present() &&
            source.state.sizeBytes == target.state.sizeBytes &&
            sameTime(source.state.modifiedNs, target.state.modifiedNs)) {
            m_plan.settled.push_back(std::move(now));
            return;
        }
        const bool sourceChanged = !same(source.state, recorded->source);
        const bool targetChanged = !same(target.state, recorded->target);
        if (!sourceChanged && !targetChanged) {
            if (inStep(source, target))
                m_plan.settled.push_back(std::move(now));
            else if (source.state.present() || target.state.present())
                newerWins(relPath, source, target, recorded); // left out of step by the last run
            return;
        }
        if (sourceChanged && targetChanged) {
            if (inStep(source, target))
                m_plan.settled.push_back(std::move(now));
            else if (source.state.present() && target.state.present())
                conflict(relPath, source, target, recorded);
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
            if (fromSource ? m_sourceVanished : m_targetVanished)
                m_plan.settled.push_back(*recorded);
            else
                deletion(relPath, changed, other, fromSource, recorded);
        }
    }

    void newerWins(const QByteArray& relPath, const Side& source, const Side& target,
                   const RecordedFile* recorded)
    {
        if (!target.state.present()) {
            copy(source, target, true, ResultStatus::NewFile, recorded);
        } else if (!source.state.present()) {
            copy(target, source, false, ResultStatus::NewFile, recorded);
        } else {
            const int newer = NewerOf(source.state.modifiedNs, target.state.modifiedNs, m_entry.timeStepNs);
            if (newer > 0)
                copy(source, target, true, ResultStatus::OverWrite, recorded);
            else if (newer < 0)
                copy(target, source, false, ResultStatus::OverWrite, recorded);
            else if (recorded)
                m_plan.settled.push_back(*recorded);
        }
        Q_UNUSED(relPath);
    }

    void conflict(const QByteArray& relPath, const Side& source, const Side& target,
                  const RecordedFile* recorded)
    {
        Q_UNUSED(relPath);
        // Listed where the newer one would travel from, should it be checked.
        const bool sourceNewer = source.state.modifiedNs >= target.state.modifiedNs;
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
            const QByteArray other = to.table->RelPath(to.row);
            row.targetFolder = ParentFolder(JoinRoot(toRoot, other));
            row.destinationName = NameFromPath(other);
        } else {
            Pairing& pairing = fromSource ? m_toTarget : m_toSource;
            row.targetFolder = ParentFolder(JoinRoot(toRoot, pairing.destinationOf(from.row)));
        }
        row.sourceIsLink = table.isLink(from.row);
        return row;
    }

    void copy(const Side& from, const Side& to, bool fromSource, ResultStatus status,
              const RecordedFile* recorded)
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
        slot.after = {recorded ? recorded->relPath : from.table->RelPath(from.row), from.state, from.state};
        add(std::move(row), slot, recorded, fromSource, from.state.sizeBytes);
    }

    // The deletion of gone's file travels to other's side, where other's row is.
    void deletion(const QByteArray& relPath, const Side& gone, const Side& other, bool fromSource,
                  const RecordedFile* recorded)
    {
        Q_UNUSED(gone);
        const QByteArray& goneRoot = fromSource ? m_entry.sourceRoot : m_entry.targetRoot;
        const QByteArray& otherRoot = fromSource ? m_entry.targetRoot : m_entry.sourceRoot;
        const FileTable& table = *other.table;
        const QByteArray otherPath = table.RelPath(other.row);
        PendingRow place;
        place.name = NameFromPath(otherPath);
        place.folder = ParentFolder(JoinRoot(goneRoot, relPath));
        place.targetFolder = ParentFolder(JoinRoot(otherRoot, otherPath));
        place.destinationName = place.name;
        const SeenDestination seen{true, other.state.modifiedNs, other.state.sizeBytes};
        ResultRow row = MakeResultItem(
            m_session, place, ResultStatus::Delete, other.state.modifiedNs, other.state.sizeBytes,
            fromSource ? m_entry.sourceToTarget : m_entry.targetToSource, seen, goneRoot, otherRoot);
        EntryPlan::Slot slot;
        slot.keepAfter = false;
        add(std::move(row), slot, recorded, fromSource, other.state.sizeBytes);
    }

    void add(ResultRow row, EntryPlan::Slot slot, const RecordedFile* recorded, bool toList1,
             qint64 sizeBytes)
    {
        if (recorded) {
            slot.before = *recorded;
            slot.hadBefore = true;
        }
        row.memoryEntry = m_planIndex;
        row.memorySlot = quint32(m_plan.slots.size());
        m_plan.slots.push_back(std::move(slot));
        Session::ScanTotals& totals = m_session.totals();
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
    ResultListModel& m_listed1;
    ResultListModel& m_listed2;
    PendingRows m_pending1{m_listed1};
    PendingRows m_pending2{m_listed2};
    Pairing m_toTarget;
    Pairing m_toSource;
    std::vector<bool> m_used;
    EntryPlan m_plan;
    qint32 m_planIndex = -1;
    bool m_sourceVanished = false;
    bool m_targetVanished = false;
};

} // namespace

void CompareWithMemory(Session& session, FileTable& source, FileTable& target, const MemoryComparison& entry)
{
    if (session.cancelRequested())
        return;
    EntryComparison(session, source, target, entry).run();
}
