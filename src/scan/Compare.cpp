#include "scan/Compare.h"

#include "platform/NativePath.h"
#include "reconcile/RecordUpdate.h"
#include "scan/Pairing.h"
#include "session/Session.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

RecordPlaces PlacesInTable(const FileTable& table, const RecordTable& record)
{
    RecordPlaces places{std::vector<uint32_t>(table.count(), NoRecord),
                        std::vector<bool>(record.size(), false)};
    std::vector<QByteArray> folderPaths;
    folderPaths.reserve(table.folderCount());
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
    size_t nextRow = table.count();
    for (size_t i = 0; i < record.size(); ++i) {
        const std::string_view path = record.relPath(i);
        std::string_view name;
        // Still in the last folder: the path is that folder's, a "/", and a
        // name without one.
        const size_t prefix = lastFolderPath.empty() ? 0 : lastFolderPath.size() + 1;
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
            places.recordOfRow[row] = uint32_t(i);
            places.found[i] = true;
            nextRow = size_t(row) + 1;
        }
    }
    return places;
}

namespace {

// How much of a folder below root is root itself, without trailing slashes (-1: no root).
qsizetype rootLength(const QByteArray& root)
{
    if (root.isNull())
        return -1;
    qsizetype length = root.size();
    while (length > 0 && root[length - 1] == '/')
        --length;
    return length;
}

// The folder texts of the rows a comparison lists, made once for a run of
// rows of one folder: the rows share one text instead of each holding a copy.
class FolderText
{
public:
    // Remembers one folder only, so it pays off when rows of the same folder follow each other.
    // The reference stays good until the next call with another folder; copies taken from it share
    // the text.
    template <typename Make> const QByteArray& of(uint32_t folder, const Make& make)
    {
        // The null test makes the text on the first call, even if folder equals the initial
        // NoFolder.
        if (folder != m_folder || m_text.isNull()) {
            m_folder = folder;
            m_text = make();
        }
        return m_text;
    }

private:
    uint32_t m_folder = FileTable::NoFolder;
    QByteArray m_text;
};

QByteArray nameOf(const FileTable& table, size_t row)
{
    const std::string_view name = table.name(row);
    return QByteArray(name.data(), qsizetype(name.size()));
}

// One side of the entry: its table, its root, and the texts its rows make.
struct Side
{
    FileTable& table;
    const QByteArray& root;
    qsizetype rootLength;
    bool keepsNumbers = false; // the record keeps its files' numbers (inodes)
    std::shared_ptr<const RecordPlaces> places;
    FolderText folder;      // of its rows
    FolderText destination; // of the folders its rows without a partner go into
    std::optional<Pairing> toOther;
    // Per folder, whether it or a folder below it holds a file that stays
    // there this run (made when a file of the other side meets a folder).
    std::vector<bool> holdsFilesThatStay;
};

// A row of one side met by the comparison (NoRow: the side has no such file),
// with the record's file of its very path, if any.
struct Met
{
    uint32_t row = NoRow;
    uint32_t recordedAs = NoRecord;
};

class Comparison
{
public:
    Comparison(ScanPlan& plan, FileTable& source, FileTable& target, const EntryToCompare& entry,
               ComparisonProgress& progress)
        : m_plan(plan), m_entry(entry), m_progress(progress),
          m_guards(entry.guards), m_source{source,
                                           entry.sourceRoot,
                                           rootLength(entry.sourceRoot),
                                           entry.sourceKeepsNumbers,
                                           {},
                                           {},
                                           {},
                                           {},
                                           {}},
          m_target{target,
                   entry.targetRoot,
                   rootLength(entry.targetRoot),
                   entry.targetKeepsNumbers,
                   {},
                   {},
                   {},
                   {},
                   {}}
    {
        m_entryIndex = uint32_t(plan.entries.size());
        EntryPlan& planned = plan.entries.emplace_back();
        planned.key = entry.key;
        planned.firstFile = planned.endFile = plan.files.size();
        if (m_guards) {
            m_wide = m_guards->entryWide();
            m_watchesFolders = m_guards->watchesFolders();
            m_memory = m_guards->memory();
        }
        m_wide.sourceToTarget = entry.sourceToTarget == 1;
        m_wide.targetToSource = entry.targetToSource == 1;
        if (m_memory) {
            planned.memory = true;
            planned.disks = m_guards->disks();
            planned.sourceRoot = entry.sourceRoot;
            planned.targetRoot = entry.targetRoot;
            // No mark is put at the top of a far folder yet.
            planned.markSource = m_guards->marksSource() && !entry.sourceFar;
            planned.markTarget = m_guards->marksTarget() && !entry.targetFar;
            planned.recorded = m_guards->record();
            // Most files are unchanged at most scans.
            planned.unchanged.reserve(planned.recorded->size());
        }
        m_record = planned.recorded;
    }

    void run()
    {
        if (m_progress.stopRequested())
            return;
        if (m_memory) {
            // Found by the walks' threads as they ended, else here.
            m_source.places = m_guards->sourcePlaces()
                                  ? m_guards->sourcePlaces()
                                  : std::make_shared<RecordPlaces>(PlacesInTable(m_source.table, *m_record));
            m_target.places = m_guards->targetPlaces()
                                  ? m_guards->targetPlaces()
                                  : std::make_shared<RecordPlaces>(PlacesInTable(m_target.table, *m_record));
            m_used.assign(m_record->size(), false);
        }
        m_source.toOther.emplace(m_source.table, m_target.table);
        if (m_memory && m_entry.moved && !m_entry.moved->empty())
            planMoves(*m_entry.moved);
        for (size_t s = 0; s < m_source.table.count(); ++s) {
            if (m_source.table.Done(s))
                continue;
            m_progress.step();
            if (m_progress.stopRequested())
                return;
            Met target{m_source.toOther->partnerOf(s)};
            if (target.row != NoRow && m_target.table.Done(target.row))
                target.row = NoRow;
            const Met source{uint32_t(s), use(recordOf(m_source, s))};
            // The record of the file by its path on the source side, else by its partner's.
            uint32_t recorded = source.recordedAs;
            if (target.row != NoRow) {
                target.recordedAs = recordOf(m_target, target.row);
                if (recorded == NoRecord)
                    recorded = use(target.recordedAs);
                m_target.table.setDone(target.row);
            }
            m_source.table.setDone(s);
            decide(source, target, recorded);
        }
        for (size_t t = 0; t < m_target.table.count(); ++t) {
            if (m_target.table.Done(t))
                continue;
            m_progress.step();
            if (m_progress.stopRequested())
                return;
            const Met target{uint32_t(t), use(recordOf(m_target, t))};
            m_target.table.setDone(t);
            decide(Met{}, target, target.recordedAs);
        }
        if (m_memory)
            decideRecordedFilesNotFound();
        if (m_source.table.walkStyle().emptyFolders) {
            if (m_wide.sourceToTarget)
                planEmptyFolders(m_source, m_target, true);
            if (m_wide.targetToSource)
                planEmptyFolders(m_target, m_source, false);
        }
        EntryPlan& planned = entryPlan();
        if (m_memory)
            FinishEntryPlan(planned, m_guards->recordKnown(), m_guards->disksAsRecorded());
        else
            planned.complete = true;
    }

private:
    EntryPlan& entryPlan() { return m_plan.entries[m_entryIndex]; }

    // The folders of from that hold nothing and that to lacks are made
    // there, unless a file of to is in the way (the folder stays apart, as a
    // file does that meets a folder).
    void planEmptyFolders(Side& from, Side& to, bool toTarget)
    {
        // Empty folders are not made on, or from, a far folder yet.
        if (from.table.emptyFolders().empty() || m_entry.sourceFar || m_entry.targetFar)
            return;
        if (!from.toOther)
            from.toOther.emplace(from.table, to.table);
        Pairing& pairing = *from.toOther;
        for (const uint32_t folder : from.table.emptyFolders()) {
            if (from.table.parentOf(folder) == FileTable::NoFolder ||
                pairing.folderPartnerOf(folder) != FileTable::NoFolder || pairing.fileInPlaceOfFolder(folder))
                continue;
            entryPlan().foldersToMake.push_back({JoinRoot(from.root, from.table.folderPath(folder)),
                                                 JoinRoot(to.root, pairing.folderDestinationOf(folder)),
                                                 from.rootLength, to.rootLength, toTarget});
        }
    }

    PathGuards guardsAt(std::string_view relPath) const
    {
        PathGuards guards = m_guards->at(relPath);
        guards.sourceToTarget = m_wide.sourceToTarget;
        guards.targetToSource = m_wide.targetToSource;
        return guards;
    }

    static uint32_t recordOf(const Side& side, size_t row)
    {
        return side.places ? side.places->recordOfRow[row] : NoRecord;
    }

    uint32_t use(uint32_t record)
    {
        if (record != NoRecord)
            m_used[record] = true;
        return record;
    }

    static SideState stateOf(const Side& side, uint32_t row)
    {
        if (row == NoRow)
            return SideState::absent();
        // A link followed to its file has that file's number, which is no
        // number of the link: such a link is known by its path alone.
        const bool followed = side.table.isLink(row) && !side.table.walkStyle().keepLinks;
        return SideState::file(side.table.sizeBytes(row), side.table.Modified(row), side.table.isLink(row),
                               side.keepsNumbers && !followed ? side.table.inode(row) : 0);
    }

    // Per file of the record, its row in the side's table (NoRow: not there).
    static std::vector<uint32_t> rowsOfRecord(const Side& side, size_t recordSize)
    {
        std::vector<uint32_t> rows(recordSize, NoRow);
        for (size_t row = 0; row < side.places->recordOfRow.size(); ++row) {
            if (const uint32_t recorded = side.places->recordOfRow[row]; recorded != NoRecord)
                rows[recorded] = uint32_t(row);
        }
        return rows;
    }

    // The recorded files found moved on one side: each one the rename rule
    // takes as a move is planned first, its two rows done; the others are
    // decided path by path as any file is.
    void planMoves(const MovedFiles& moved)
    {
        const std::vector<uint32_t> sourceRows = rowsOfRecord(m_source, m_record->size());
        const std::vector<uint32_t> targetRows = rowsOfRecord(m_target, m_record->size());
        std::vector<bool> movedOnSource(m_record->size(), false);
        std::vector<bool> movedOnTarget(m_record->size(), false);
        for (const MovedFiles::Found& found : moved.onSource)
            movedOnSource[found.record] = true;
        for (const MovedFiles::Found& found : moved.onTarget)
            movedOnTarget[found.record] = true;
        if (!m_target.toOther)
            m_target.toOther.emplace(m_target.table, m_source.table);
        for (const bool onSource : {true, false}) {
            Side& here = onSource ? m_source : m_target;
            Side& other = onSource ? m_target : m_source;
            const std::vector<uint32_t>& otherRows = onSource ? targetRows : sourceRows;
            for (const MovedFiles::Found& found : onSource ? moved.onSource : moved.onTarget) {
                if (here.table.Done(found.row))
                    continue;
                const uint32_t otherOld = otherRows[found.record];
                if (otherOld != NoRow && other.table.Done(otherOld))
                    continue;
                const uint32_t otherNew = here.toOther->partnerOf(found.row);
                const QByteArray newPath = here.table.RelPath(found.row);
                const std::string_view oldPath = m_record->relPath(found.record);
                MoveCase move;
                move.movedOnSource = onSource;
                move.record = {m_record->source(found.record), m_record->target(found.record)};
                move.found = stateOf(here, found.row);
                move.newPathKnown = recordOf(here, found.row) != NoRecord;
                move.otherAtOld = stateOf(other, otherOld);
                move.otherAtNew = stateOf(other, otherNew);
                move.otherMovedToo = (onSource ? movedOnTarget : movedOnSource)[found.record];
                move.atOld = m_watchesFolders ? guardsAt(oldPath) : m_wide;
                move.atNew = m_watchesFolders
                                 ? guardsAt(std::string_view(newPath.constData(), size_t(newPath.size())))
                                 : m_wide;
                const std::optional<Decision> decision = DecideMove(move, m_entry.times);
                if (!decision)
                    continue;
                if (decision->action == Action::Conflict) {
                    // Each side's new path is listed as a conflict, the record
                    // of the old path kept until one is chosen.
                    here.table.setDone(found.row);
                    if (!m_used[found.record])
                        entryPlan().unchanged.push_back(found.record);
                    use(found.record);
                    const Met met{found.row, NoRecord};
                    plan(*decision, onSource ? met : Met{}, onSource ? Met{} : met,
                         onSource ? move.found : SideState::absent(),
                         onSource ? SideState::absent() : move.found, NoRecord, false, false);
                    m_plan.files.back().relPath = newPath;
                    continue;
                }
                here.table.setDone(found.row);
                other.table.setDone(otherOld);
                use(found.record);
                const Met met{found.row, NoRecord};
                const Met otherMet{otherOld, found.record};
                plan(*decision, onSource ? met : otherMet, onSource ? otherMet : met,
                     onSource ? move.found : move.otherAtOld, onSource ? move.otherAtOld : move.found,
                     found.record, false, false);
            }
        }
    }

    // The path of the row a file was met by, the record's own where the
    // record knows the file by this very path: the source's row when there
    // is one, else the target's.
    QByteArray pathOf(const Met& source, const Met& target) const
    {
        const Met& met = source.row != NoRow ? source : target;
        const Side& side = source.row != NoRow ? m_source : m_target;
        return met.recordedAs == NoRecord ? side.table.RelPath(met.row)
                                          : m_record->relPathBytes(met.recordedAs);
    }

    void decide(const Met& source, const Met& target, uint32_t recorded)
    {
        SideState sourceState = stateOf(m_source, source.row);
        SideState targetState = stateOf(m_target, target.row);
        const bool namesDiffer = source.row != NoRow && target.row != NoRow &&
                                 m_source.table.name(source.row) != m_target.table.name(target.row);
        if (namesDiffer && recorded != NoRecord)
            noteRename(source, target, recorded, sourceState, targetState);
        std::optional<KnownState> known;
        if (recorded != NoRecord)
            known = KnownState{m_record->source(recorded), m_record->target(recorded)};
        PathGuards guards = m_wide;
        bool recordStays = false;
        if (m_watchesFolders) {
            const QByteArray path = pathOf(source, target);
            const std::string_view relPath(path.constData(), size_t(path.size()));
            guards = guardsAt(relPath);
            recordStays = m_guards->recordStaysAt(relPath);
        }
        if (target.row == NoRow)
            guards.folderOnTarget = folderInTheWay(m_source, m_target, source.row, true);
        else if (source.row == NoRow)
            guards.folderOnSource = folderInTheWay(m_target, m_source, target.row, false);
        const Decision decision =
            Decide(known ? &*known : nullptr, sourceState, targetState, guards, m_entry.times);
        if (IsListed(decision))
            plan(decision, source, target, sourceState, targetState, recorded, recordStays, namesDiffer);
        else if (m_memory)
            keep(decision, source, target, sourceState, targetState, recorded, recordStays, namesDiffer);
    }

    // Whether a folder holding files that stay stands on the other side
    // where the file of row (on side from) would go.
    bool folderInTheWay(Side& from, Side& to, uint32_t row, bool toIsTarget)
    {
        if (!from.toOther)
            from.toOther.emplace(from.table, to.table);
        const uint32_t folder = from.toOther->folderNamedAs(row);
        if (folder == FileTable::NoFolder)
            return false;
        if (to.holdsFilesThatStay.empty())
            findFilesThatStay(to, toIsTarget);
        return to.holdsFilesThatStay[folder];
    }

    // Marks the folders of a side that hold, at any depth, a file that stays
    // should the other side have nothing of its path: any file without a
    // record, and a recorded one unless its deletion would travel.
    void findFilesThatStay(Side& side, bool isTarget)
    {
        std::vector<bool>& holds = side.holdsFilesThatStay;
        holds.assign(side.table.folderCount(), false);
        for (size_t row = 0; row < side.table.count(); ++row) {
            uint32_t folder = side.table.folderOf(row);
            if (holds[folder])
                continue;
            const uint32_t recorded = m_memory ? recordOf(side, row) : NoRecord;
            if (recorded != NoRecord) {
                const KnownState known{m_record->source(recorded), m_record->target(recorded)};
                const QByteArray path = side.table.RelPath(row);
                const PathGuards guards =
                    m_watchesFolders ? guardsAt(std::string_view(path.constData(), size_t(path.size())))
                                     : m_wide;
                const SideState here = stateOf(side, uint32_t(row));
                const SideState gone = SideState::absent();
                if (IsDeletion(Decide(&known, isTarget ? gone : here, isTarget ? here : gone, guards,
                                      m_entry.times)))
                    continue;
            }
            for (; folder != FileTable::NoFolder && !holds[folder]; folder = side.table.parentOf(folder))
                holds[folder] = true;
        }
    }

    // A name both sides spelled alike when recorded, now spelled otherwise
    // on one side only, in the same folder: that side renamed it. A change
    // of case in a folder's name is no rename of its files.
    void noteRename(const Met& source, const Met& target, uint32_t recorded, SideState& sourceState,
                    SideState& targetState) const
    {
        const bool sourceAsRecorded = source.recordedAs == recorded;
        if (m_record->namesDiffer(recorded) || sourceAsRecorded == (target.recordedAs == recorded))
            return;
        const QByteArray sourcePath = m_source.table.RelPath(source.row);
        const QByteArray targetPath = m_target.table.RelPath(target.row);
        const qsizetype folderLength = sourcePath.lastIndexOf('/') + 1;
        if (targetPath.lastIndexOf('/') + 1 != folderLength ||
            std::memcmp(sourcePath.constData(), targetPath.constData(), size_t(folderLength)) != 0)
            return;
        (sourceAsRecorded ? targetState : sourceState).spelledAsRecorded = false;
    }

    // What the next record keeps of a file not listed.
    void keep(const Decision& decision, const Met& source, const Met& target, const SideState& sourceState,
              const SideState& targetState, uint32_t recorded, bool recordStays, bool namesDiffer)
    {
        EntryPlan& planned = entryPlan();
        switch (RecordOfUnlisted(decision, recorded != NoRecord, recordStays)) {
        case RecordKept::AsRecorded: planned.unchanged.push_back(recorded); break;
        case RecordKept::AsFound: {
            const Met& met = source.row != NoRow ? source : target;
            if (recorded != NoRecord && met.recordedAs == recorded &&
                sourceState.recorded() == m_record->source(recorded) &&
                targetState.recorded() == m_record->target(recorded) &&
                sourceState.inode == m_record->source(recorded).inode &&
                targetState.inode == m_record->target(recorded).inode &&
                m_record->namesDiffer(recorded) == namesDiffer)
                planned.unchanged.push_back(recorded);
            else
                planned.settled.push_back(
                    {pathOf(source, target), sourceState.recorded(), targetState.recorded(), namesDiffer});
            break;
        }
        case RecordKept::Nothing: break;
        }
    }

    // Recorded files found on neither side now: gone from both, unless a side
    // could not be seen where they were.
    void decideRecordedFilesNotFound()
    {
        const RecordTable& record = *m_record;
        for (size_t i = 0; i < record.size(); ++i) {
            if (m_used[i])
                continue;
            const std::string_view relPath = record.relPath(i);
            // Left out by the patterns: not walked, so not known to be gone.
            if (m_entry.ignore && m_entry.ignore->ignoresPath(relPath)) {
                entryPlan().unchanged.push_back(uint32_t(i));
                continue;
            }
            const PathGuards guards = m_watchesFolders ? guardsAt(relPath) : m_wide;
            const KnownState known{record.source(i), record.target(i)};
            const Decision decision =
                Decide(&known, SideState::absent(), SideState::absent(), guards, m_entry.times);
            const bool recordStays = m_watchesFolders && m_guards->recordStaysAt(relPath);
            if (RecordOfUnlisted(decision, true, recordStays) == RecordKept::AsRecorded)
                entryPlan().unchanged.push_back(uint32_t(i));
        }
    }

    const QByteArray& folderOf(Side& side, uint32_t row)
    {
        return side.folder.of(side.table.folderOf(row),
                              [&] { return ParentFolder(JoinRoot(side.root, side.table.RelPath(row))); });
    }

    void plan(const Decision& decision, const Met& source, const Met& target, const SideState& sourceState,
              const SideState& targetState, uint32_t recorded, bool recordStays, bool namesDiffer)
    {
        PlannedFile file;
        file.namesDiffer = namesDiffer;
        file.decision = decision;
        file.source = sourceState;
        file.target = targetState;
        file.entry = m_entryIndex;
        file.recorded = recorded;
        file.recordStays = recordStays;
        const bool fromSource = TravelsFromSource(decision);
        Side& from = fromSource ? m_source : m_target;
        Side& to = fromSource ? m_target : m_source;
        const Met& fromMet = fromSource ? source : target;
        const Met& toMet = fromSource ? target : source;
        ResultRow& row = file.row;
        if (IsMove(decision)) {
            // The other side's file at the old path takes the new one: the
            // row names the new path, and the file it moves.
            const SideState& moving = fromSource ? sourceState : targetState;
            const SideState& old = fromSource ? targetState : sourceState;
            if (!from.toOther)
                from.toOther.emplace(from.table, to.table);
            row.name = nameOf(from.table, fromMet.row);
            row.sourceFolder = folderOf(from, fromMet.row);
            row.targetFolder = ParentFolder(JoinRoot(to.root, from.toOther->destinationOf(fromMet.row)));
            row.movedFrom = JoinRoot(to.root, to.table.RelPath(toMet.row));
            row.modifiedNs = moving.modifiedNs;
            row.sizeBytes = moving.sizeBytes;
            row.copyOrNot = from.table.CopyOrNot(fromMet.row);
            // What the scan saw of the file that moves there.
            row.destinationExisted = false;
            row.destinationModifiedNs = old.modifiedNs;
            row.destinationSizeBytes = old.sizeBytes;
            row.sourceIsLink = moving.kind == SideState::Kind::Link;
            file.relPath = from.table.RelPath(fromMet.row);
        } else if (IsDeletion(decision)) {
            // The deletion of a file gone from one side travels to the other
            // side, where its row is.
            const SideState& other = fromSource ? targetState : sourceState;
            const QByteArray otherPath = to.table.RelPath(toMet.row);
            row.name = NameFromPath(otherPath);
            row.sourceFolder = ParentFolder(JoinRoot(from.root, pathOf(source, target)));
            row.targetFolder = ParentFolder(JoinRoot(to.root, otherPath));
            row.modifiedNs = other.modifiedNs;
            row.sizeBytes = other.sizeBytes;
            row.copyOrNot = fromSource ? m_entry.sourceToTarget : m_entry.targetToSource;
            row.destinationExisted = true;
            row.destinationModifiedNs = other.modifiedNs;
            row.destinationSizeBytes = other.sizeBytes;
        } else {
            const SideState& copied = fromSource ? sourceState : targetState;
            const SideState& replaced = fromSource ? targetState : sourceState;
            row.name = nameOf(from.table, fromMet.row);
            row.sourceFolder = folderOf(from, fromMet.row);
            if (toMet.row != NoRow) {
                row.targetFolder = folderOf(to, toMet.row);
                const QByteArray destinationName = nameOf(to.table, toMet.row);
                if (destinationName != row.name)
                    row.destinationName = destinationName;
            } else {
                if (!from.toOther)
                    from.toOther.emplace(from.table, to.table);
                Pairing& pairing = *from.toOther;
                row.targetFolder = from.destination.of(from.table.folderOf(fromMet.row), [&] {
                    return ParentFolder(JoinRoot(to.root, pairing.destinationOf(fromMet.row)));
                });
            }
            row.modifiedNs = copied.modifiedNs;
            row.sizeBytes = copied.sizeBytes;
            row.copyOrNot = from.table.CopyOrNot(fromMet.row);
            row.destinationExisted = replaced.present();
            row.destinationModifiedNs = replaced.present() ? replaced.modifiedNs : 0;
            row.destinationSizeBytes = replaced.present() ? replaced.sizeBytes : 0;
            row.sourceIsLink = copied.kind == SideState::Kind::Link;
            // Recorded by its path when done, or left undone and unknown; a
            // name changed in case is recorded as it is spelled now.
            if (m_memory && (recorded == NoRecord || IsRename(decision)))
                file.relPath = from.table.RelPath(fromMet.row);
        }
        row.status = StatusOf(decision, fromSource ? targetState : sourceState);
        // Within one folder a move is a rename.
        if (row.status == ResultStatus::Move && ParentFolder(row.movedFrom) == row.targetFolder)
            row.status = ResultStatus::Rename;
        row.sizeKB = SizeKBOf(row.sizeBytes);
        row.checked = decision.action != Action::Conflict;
        row.sourceRootLength = from.rootLength;
        row.targetRootLength = to.rootLength;
        row.sourceFar = fromSource ? m_entry.sourceFar : m_entry.targetFar;
        row.targetFar = fromSource ? m_entry.targetFar : m_entry.sourceFar;
        m_plan.files.push_back(std::move(file));
        EntryPlan& planned = entryPlan();
        const qint32 index = qint32(planned.endFile++);
        m_progress.planned(m_plan.files.back(), index);
    }

    ScanPlan& m_plan;
    const EntryToCompare& m_entry;
    ComparisonProgress& m_progress;
    const EntryGuards* m_guards;
    bool m_memory = false;
    PathGuards m_wide;
    bool m_watchesFolders = false;
    uint32_t m_entryIndex = 0;
    std::shared_ptr<const RecordTable> m_record;
    std::vector<bool> m_used;
    Side m_source;
    Side m_target;
};

// Rows on their way into a result list: appended in batches, so that a long
// list costs one model insert per batch rather than one per row.
class PendingRows
{
public:
    explicit PendingRows(ResultListModel& list) : m_list(list) {}
    void add(const ListedRow& row) { m_rows.push_back(row); }
    void flush() { m_list.append(m_rows); }

private:
    ResultListModel& m_list;
    std::vector<ListedRow> m_rows;
};

// The session's side of a comparison: planned files go into the result
// lists, and the window gets its turns.
class Listing : public ComparisonProgress
{
public:
    explicit Listing(Session& session)
        : m_session(session), m_list1(session.listView1()), m_list2(session.listView2()), m_yield(session)
    {}
    ~Listing() override { flush(); }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    bool stopRequested() const override { return m_session.cancelRequested(); }
    void step() override
    {
        if (m_yield.due()) {
            flush();
            m_session.yieldNow();
        }
    }
    void planned(const PlannedFile& file, qint32 index) override
    {
        (TravelsFromSource(file.decision) ? m_list1 : m_list2)
            .add({&file.row, index, file.row.checked, m_session.marks().showFileIcons});
    }
    void flush()
    {
        m_list1.flush();
        m_list2.flush();
    }

private:
    Session& m_session;
    PendingRows m_list1;
    PendingRows m_list2;
    Session::StepYield m_yield;
};

} // namespace

void CompareEntry(ScanPlan& plan, FileTable& source, FileTable& target, const EntryToCompare& entry,
                  ComparisonProgress& progress)
{
    Comparison(plan, source, target, entry, progress).run();
}

ScanPlan& ScanPlanOf(Session& session)
{
    if (!session.plan()) {
        auto plan = std::make_shared<ScanPlan>();
        plan->profile = session.currentProfilePath();
        session.setPlan(plan);
    }
    session.listView1().showRowsOf(session.planHandle());
    session.listView2().showRowsOf(session.planHandle());
    return *session.plan();
}

void CompareTables(Session& session, FileTable& source, FileTable& target, const EntryToCompare& entry)
{
    ScanPlan& plan = ScanPlanOf(session);
    {
        Listing listing(session);
        CompareEntry(plan, source, target, entry, listing);
    }
    AddPlannedTotals(plan, plan.entries.back(), session.totals());
}

void CompareTables(Session& session, FileTable& source, FileTable& target, const QByteArray& sourceRoot,
                   const QByteArray& targetRoot, const TimeRule& times)
{
    EntryToCompare entry;
    entry.sourceRoot = sourceRoot;
    entry.targetRoot = targetRoot;
    entry.times = times;
    CompareTables(session, source, target, entry);
}
