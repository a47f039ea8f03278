#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <map>
#include <sys/types.h>
#include <utility>
#include <vector>

// The key under which names that fold alike meet: the folded name, by the rule
// the scan pairs names with (platform/NameFolding.h).
QByteArray CaseKey(const QByteArray& name);

// The names in destination folders grouped by their folded name, so that
// Copy All pairs names by the scan's rule, and a copy can tell a file system
// that does not keep names apart by letter case. Each folder (device, inode)
// is read once, when first asked about.
class CaseIndex
{
public:
    // The name in the folder that name pairs with (PairedName): name itself
    // when the folder holds it, else the one spelling there that folds alike
    // when mine (the names of name's own folder that fold like it) holds only
    // name; empty when it has no partner and keeps its own name.
    QByteArray pairedSpelling(int folderFd, const QByteArray& name, const std::vector<QByteArray>& mine);
    // Whether the folder lists exactly name. A file system that ignores letter
    // case finds "README" where only "readme" is listed.
    bool lists(int folderFd, const QByteArray& name);
    // A name just made in the folder, once the folder has been read.
    void remember(int folderFd, const QByteArray& name);

private:
    using Groups = QHash<QByteArray, QList<QByteArray>>;
    Groups& namesIn(int folderFd, bool fresh = false);

    std::map<std::pair<dev_t, ino_t>, Groups> m_indexes;
};

// The names of a folder grouped by their folded name, for PairedName.
class NameGroupsOfFolder
{
public:
    explicit NameGroupsOfFolder(const std::vector<QByteArray>& names);
    const std::vector<QByteArray>& groupOf(const QByteArray& name) const;

private:
    QHash<QByteArray, std::vector<QByteArray>> m_groups;
};
