#pragma once

#include <QByteArray>
#include <QHash>

#include <map>
#include <sys/types.h>
#include <utility>

// The key under which the copy finds a name whatever its letter case: the
// folded name, by the rule the scan pairs names with (platform/NameFolding.h).
QByteArray CaseKey(const QByteArray& name);

// The names in destination folders by letter case, so that a file or folder
// that exists under another spelling is used under its own, never doubled.
// Each folder (device, inode) is read once, when first asked about.
class CaseIndex
{
public:
    // The name under which the folder holds name in another letter case (or
    // the same); empty when it holds none.
    QByteArray existingSpelling(int folderFd, const QByteArray& name);
    // A name just made in the folder, once the folder has been read.
    void remember(int folderFd, const QByteArray& name);

private:
    const QHash<QByteArray, QByteArray>& namesIn(int folderFd);

    std::map<std::pair<dev_t, ino_t>, QHash<QByteArray, QByteArray>> m_indexes;
};
