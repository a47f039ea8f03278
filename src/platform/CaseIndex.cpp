/*
 * Groups the names of folders under their folded key, so that spellings which fold alike meet in
 * one group. CaseIndex fills its groups from disk through namesIn(), on which pairedSpelling() and
 * lists() both draw; remember() adds names made since to groups already read. NameGroupsOfFolder
 * does the same grouping for a list of names handed to it, without touching the disk.
 */
#include "platform/CaseIndex.h"

#include "platform/CopySupport.h"
#include "platform/NameFolding.h"

#include <sys/stat.h>

QByteArray CaseKey(const QByteArray& name)
{
    return QByteArray::fromStdString(FoldedName(name.constData(), static_cast<size_t>(name.size())));
}

CaseIndex::Groups& CaseIndex::namesIn(int folderFd, bool fresh)
{
    static Groups none;
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0) {
        // The reference handed out is mutable and shared by all failed calls, so it is emptied
        // each time.
        none.clear();
        return none;
    }
    // Descriptor numbers are reused after a close; device and inode still identify the folder.
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    auto found = m_indexes.find(key);
    if (found != m_indexes.end() && !fresh)
        return found->second;
    Groups& index = m_indexes[key];
    index.clear();
    std::vector<QByteArray> names;
    ReadFolderNames(folderFd, &names);
    for (const QByteArray& name : names)
        index[CaseKey(name)].append(name);
    return index;
}

QByteArray CaseIndex::pairedSpelling(int folderFd, const QByteArray& name,
                                     const std::vector<QByteArray>& mine)
{
    const QList<QByteArray> there = namesIn(folderFd).value(CaseKey(name));
    const std::vector<QByteArray> others(there.begin(), there.end());
    // An index into others, negative when there is no partner.
    const long partner = PairedName(mine, others, name);
    return partner < 0 ? QByteArray() : others[static_cast<size_t>(partner)];
}

bool CaseIndex::lists(int folderFd, const QByteArray& name)
{
    // A hit is answered from the cache; only a miss costs a new read.
    if (namesIn(folderFd).value(CaseKey(name)).contains(name))
        return true;
    // The folder may have changed since it was read.
    return namesIn(folderFd, true).value(CaseKey(name)).contains(name);
}

void CaseIndex::remember(int folderFd, const QByteArray& name)
{
    // Nothing read yet (the usual case): nothing to keep up to date.
    if (m_indexes.empty())
        return;
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0)
        return;
    auto found = m_indexes.find(std::make_pair(st.st_dev, st.st_ino));
    if (found == m_indexes.end())
        return;
    QList<QByteArray>& group = found->second[CaseKey(name)];
    // A re-read by lists() may have found the name already.
    if (!group.contains(name))
        group.append(name);
}

NameGroupsOfFolder::NameGroupsOfFolder(const std::vector<QByteArray>& names)
{
    for (const QByteArray& name : names)
        m_groups[CaseKey(name)].push_back(name);
}

const std::vector<QByteArray>& NameGroupsOfFolder::groupOf(const QByteArray& name) const
{
    // Static, so the reference returned outlives the call.
    static const std::vector<QByteArray> none;
    const auto found = m_groups.constFind(CaseKey(name));
    return found == m_groups.constEnd() ? none : *found;
}
