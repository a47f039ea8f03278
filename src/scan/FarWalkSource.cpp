/*
 * Keeps the one source through which the scan reaches folders on other computers, and cuts a
 * complete far walk down to the rows an entry wants. Installing, looking up and asking about a
 * folder text share a single slot. The filtering needs no source: it settles the folders of a
 * filled table first, then its rows, and copies the result into a new table.
 */
#include "scan/FarWalkSource.h"

#include <utility>
#include <vector>

namespace {

// Made at the first call, so it is ready even for a caller that runs during static initialization.
std::shared_ptr<FarWalkSource>& installed()
{
    static std::shared_ptr<FarWalkSource> source;
    return source;
}

} // namespace

FarWalkSource::~FarWalkSource() = default;

void InstallFarWalkSource(std::shared_ptr<FarWalkSource> source)
{
    installed() = std::move(source);
}

FarWalkSource* InstalledFarWalkSource()
{
    // The pointer is borrowed: installing another source can destroy this one.
    return installed().get();
}

bool IsFarFolderText(const QString& text)
{
    const FarWalkSource* source = InstalledFarWalkSource();
    return source && source->isFar(text);
}

FileTable WantedRowsOf(const FileTable& walked, const SearchPatterns& patterns, const ExcludeList& excludes)
{
    FileTable wanted;
    wanted.setWalkStyle(walked.walkStyle());
    // The folders keep their numbers: each is added after its parent.
    std::vector<bool> leftOut(walked.folderCount(), false);
    for (uint32_t folder = 0; folder < walked.folderCount(); ++folder) {
        const uint32_t parent = walked.parentOf(folder);
        const std::string_view name = walked.folderName(folder);
        // Left-out folders are added too, since skipping one would shift the later numbers that
        // rows and parents refer to.
        wanted.addFolder(parent, name.data(), name.size());
        if (parent == FileTable::NoFolder)
            continue;
        // What lies below a left-out folder is out as well, without asking the patterns again.
        if (leftOut[parent]) {
            leftOut[folder] = true;
        } else if (excludes.hasPatterns()) {
            const QByteArray path = walked.folderPath(parent);
            leftOut[folder] = excludes.leavesOut(std::string_view(path.constData(), size_t(path.size())),
                                                 name.data(), name.size(), true);
        }
    }
    std::vector<int> group(walked.count(), -1);
    for (size_t row = 0; row < walked.count(); ++row) {
        const uint32_t folder = walked.folderOf(row);
        const std::string_view name = walked.name(row);
        if (leftOut[folder])
            continue;
        if (excludes.hasPatterns()) {
            const QByteArray path = walked.folderPath(folder);
            if (excludes.leavesOut(std::string_view(path.constData(), size_t(path.size())), name.data(),
                                   name.size(), false))
                continue;
        }
        const int match = patterns.firstMatch(name.data(), name.size());
        if (match >= 0 && !excludes.excludes(walked, folder, name.data(), name.size()))
            group[row] = match;
    }
    // One pass per pattern: if rows 0, 1 and 2 matched patterns 1, 0 and 1, they are appended in
    // the order 1, 0, 2.
    for (int pattern = 0; pattern < patterns.count(); ++pattern) {
        for (size_t row = 0; row < walked.count(); ++row) {
            if (group[row] != pattern)
                continue;
            const std::string_view name = walked.name(row);
            wanted.appendRow(wanted.makeRow(walked.folderOf(row), name.data(), name.size(),
                                            walked.Modified(row), walked.sizeBytes(row),
                                            walked.CopyOrNot(row), walked.isLink(row), walked.inode(row)));
        }
    }
    for (uint32_t folder : walked.emptyFolders()) {
        if (!leftOut[folder])
            wanted.markEmptyFolder(folder);
    }
    return wanted;
}
