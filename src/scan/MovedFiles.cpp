#include "scan/MovedFiles.h"

#include "reconcile/Plan.h"

#include <unordered_map>

std::vector<MovedFiles::Found> FindMovedFiles(const RecordTable& record, bool source, const FileTable& table,
                                              const RecordPlaces& places)
{
    std::vector<MovedFiles::Found> moved;
    if (record.size() == 0)
        return moved;
    // Most scans find every recorded file where it was: then nothing is looked up.
    bool anyGone = false;
    for (size_t i = 0; i < record.size() && !anyGone; ++i) {
        const FileState& state = source ? record.source(i) : record.target(i);
        anyGone = state.present() && state.inode != 0 && !places.found[i];
    }
    if (!anyGone)
        return moved;
    // The rows at paths the record does not know, by their number; a number
    // met twice (hard links) tells no single file, and is dropped.
    constexpr uint32_t Twice = FileTable::NoRow;
    std::unordered_map<uint64_t, uint32_t> newRows;
    for (size_t row = 0; row < table.count(); ++row) {
        const uint64_t inode = table.inode(row);
        // (A link followed to its file shows that file's number.)
        if (inode == 0 || places.recordOfRow[row] != NoRecord ||
            (table.isLink(row) && !table.walkStyle().keepLinks))
            continue;
        const auto [it, inserted] = newRows.emplace(inode, uint32_t(row));
        if (!inserted)
            it->second = Twice;
    }
    for (size_t i = 0; i < record.size(); ++i) {
        const FileState& state = source ? record.source(i) : record.target(i);
        if (!state.present() || state.inode == 0 || places.found[i])
            continue;
        const auto it = newRows.find(state.inode);
        if (it == newRows.end() || it->second == Twice)
            continue;
        const uint32_t row = it->second;
        // The very file: unchanged as it moved.
        if (table.sizeBytes(row) != state.sizeBytes || table.Modified(row) != state.modifiedNs)
            continue;
        moved.push_back({uint32_t(i), row});
        // One new path for one recorded file.
        it->second = Twice;
    }
    return moved;
}

std::shared_ptr<const RecordPlaces> PlacesWithMovedFiles(const std::shared_ptr<const RecordPlaces>& places,
                                                         const std::vector<MovedFiles::Found>& moved)
{
    if (moved.empty() || !places)
        return places;
    auto marked = std::make_shared<RecordPlaces>(*places);
    for (const MovedFiles::Found& found : moved)
        marked->found[found.record] = true;
    return marked;
}
