/*
 * Stores a record's paths in one string and finds each again by its start, and packs lists of
 * mount points into one blob and back. Files keep the order they were added in, since a path ends
 * where the next begins.
 */
#include "memory/Record.h"

#include <QList>

void RecordTable::reserve(size_t files, size_t pathBytes)
{
    m_files.reserve(files);
    m_paths.reserve(pathBytes);
}

void RecordTable::add(std::string_view relPath, const FileState& source, const FileState& target,
                      bool namesDiffer)
{
    // The start is the block's length before the append, so this line must come first. After "ab",
    // "cde" starts at 2 and ends at 5.
    m_files.push_back({m_paths.size() | (namesDiffer ? NamesDifferBit : 0), source, target});
    m_paths.append(relPath);
}

std::string_view RecordTable::relPath(size_t file) const
{
    const size_t start = startOf(file);
    const size_t end = file + 1 < m_files.size() ? startOf(file + 1) : m_paths.size();
    return std::string_view(m_paths).substr(start, end - start);
}

QByteArray RecordTable::relPathBytes(size_t file) const
{
    const std::string_view path = relPath(file);
    return QByteArray(path.data(), qsizetype(path.size()));
}

RecordedFile RecordTable::file(size_t file) const
{
    return {relPathBytes(file), source(file), target(file), namesDiffer(file)};
}

QByteArray MountPointList(const std::vector<QByteArray>& paths)
{
    QByteArray list;
    for (const QByteArray& path : paths) {
        if (!list.isEmpty())
            list += '\0';
        list += path;
    }
    return list;
}

std::vector<QByteArray> MountPoints(const QByteArray& list)
{
    std::vector<QByteArray> paths;
    // Splitting an empty list would give one empty path instead of none.
    if (list.isEmpty())
        return paths;
    for (const QByteArray& path : list.split('\0'))
        paths.push_back(path);
    return paths;
}
