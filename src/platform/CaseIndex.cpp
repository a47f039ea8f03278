#include "platform/CaseIndex.h"

#include "platform/CopySupport.h"
#include "platform/NameFolding.h"

#include <sys/stat.h>
#include <vector>

QByteArray CaseKey(const QByteArray& name)
{
    return QByteArray::fromStdString(FoldedName(name.constData(), static_cast<size_t>(name.size())));
}

const QHash<QByteArray, QByteArray>& CaseIndex::namesIn(int folderFd)
{
    static const QHash<QByteArray, QByteArray> none;
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0)
        return none;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    auto found = m_indexes.find(key);
    if (found != m_indexes.end())
        return found->second;
    QHash<QByteArray, QByteArray>& index = m_indexes[key];
    std::vector<QByteArray> names;
    ReadFolderNames(folderFd, &names);
    for (const QByteArray& name : names) {
        const QByteArray caseKey = CaseKey(name);
        if (!index.contains(caseKey))
            index.insert(caseKey, name);
    }
    return index;
}

void CaseIndex::remember(int folderFd, const QByteArray& name)
{
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0)
        return;
    auto found = m_indexes.find(std::make_pair(st.st_dev, st.st_ino));
    if (found == m_indexes.end())
        return;
    const QByteArray caseKey = CaseKey(name);
    if (!found->second.contains(caseKey))
        found->second.insert(caseKey, name);
}

QByteArray CaseIndex::existingSpelling(int folderFd, const QByteArray& name)
{
    return namesIn(folderFd).value(CaseKey(name));
}
