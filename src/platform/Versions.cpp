/*
 * Works out where one run keeps the files it replaces or removes, and deletes the folders of runs
 * that have grown too old. The roots passed to keepUnder are the ones folderFor searches, so they
 * must be registered first; folderFor only computes a path and makes nothing on disk.
 * ExpireVersions reads a run's age from its folder name, so its date pattern must stay the same as
 * the one in runNameAt.
 */
#include "platform/Versions.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The size check keeps "/" itself from becoming an empty path.
QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// Removes name below the open folder parentFd and all it holds, one level
// at a time relative to open folders: a link met on the way is removed, never
// followed, so nothing outside the versions can go.
void removeTreeAt(int parentFd, const char* name)
{
    // O_NOFOLLOW makes the open fail on a link, and O_DIRECTORY on a plain file; both are then
    // unlinked by name. A folder that cannot be opened ends there too, but unlinkat without
    // AT_REMOVEDIR leaves it standing.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    if (DIR* folder = ::fdopendir(fd)) {
        // The names are copied before anything is deleted, since removing entries while readdir
        // walks the folder may upset the listing. From here the stream owns fd, and closedir
        // closes it.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        for (const std::string& child : names)
            removeTreeAt(::dirfd(folder), child.c_str());
        ::closedir(folder);
    } else {
        ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

VersionKeeper::VersionKeeper() : m_runName(runNameAt(QDateTime::currentDateTimeUtc())) {}

void VersionKeeper::keepUnder(const QByteArray& root)
{
    const QByteArray own = withoutTrailingSlash(root);
    if (std::find(m_roots.begin(), m_roots.end(), own) == m_roots.end())
        m_roots.push_back(own);
}

bool VersionKeeper::folderFor(const QByteArray& folder, QByteArray* versionFolder,
                              qsizetype* rootLength) const
{
    const QByteArray own = withoutTrailingSlash(folder);
    // The deepest root holds the folder, should one root lie inside another.
    const QByteArray* best = nullptr;
    for (const QByteArray& root : m_roots) {
        // Testing for equality first guarantees that own is longer than root when own[root.size()]
        // is read. The "/" required there keeps "/data2" from counting as inside "/data".
        const bool inside = own == root || (own.startsWith(root) && (root == "/" || own[root.size()] == '/'));
        if (inside && (!best || root.size() > best->size()))
            best = &root;
    }
    if (!best)
        return false;
    // With root "/data" and folder "/data/a/b", below is "/a/b", the result is
    // "/data/.velmora-versions/<run>/a/b" and rootLength is 5.
    const QByteArray below = own.mid(best->size());
    const QByteArray base = (*best == "/" ? QByteArray() : *best) + '/' + VersionsFolderName;
    *versionFolder = base + '/' + m_runName + below;
    *rootLength = best->size();
    return true;
}

QByteArray VersionKeeper::runNameAt(const QDateTime& utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")).toLatin1();
}

int ExpireVersions(const QByteArray& root, int days, const QDateTime& now)
{
    const QByteArray base = withoutTrailingSlash(root) + '/' + VersionsFolderName;
    const QDir folder(QString::fromLocal8Bit(base));
    if (!folder.exists())
        return 0;
    const int rootFd = ::open(withoutTrailingSlash(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return 0;
    // Opened relative to the root and without following a link, so a versions folder that is
    // itself a link is left alone.
    const int versionsFd =
        ::openat(rootFd, VersionsFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(rootFd);
    if (versionsFd < 0)
        return 0;
    // With days at 30, a run made exactly 30 days before now is still kept; one made a millisecond
    // earlier goes.
    const QDateTime oldest = now.toUTC().addDays(-days);
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDateTime made = QDateTime::fromString(name, QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        if (!made.isValid())
            continue; // not a run folder of ours
        // The parsed time counts as local until here; this relabels the same clock reading as UTC
        // without shifting it.
        made.setTimeSpec(Qt::UTC);
        if (made >= oldest)
            continue;
        removeTreeAt(versionsFd, name.toLatin1().constData());
        ++removed;
    }
    ::close(versionsFd);
    return removed;
}
