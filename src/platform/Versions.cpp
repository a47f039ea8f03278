/*
 * Builds the names and paths under which a run keeps old copies of files, and later clears out the
 * runs that have aged. A VersionKeeper fixes its run name when constructed, is given its roots
 * through keepUnder, and then maps a folder to its place in the run folder. Expiry and the
 * ownership check hold no state of their own: they learn everything from folder names through
 * parseRunName. The format written by runNameAt and the one read there must therefore change
 * together, or existing runs are no longer recognised.
 */
#include "platform/Versions.h"

#include "platform/ProfilePath.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// "/a//" becomes "/a", while "/" stays whole because the last character is never cut.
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
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A plain file or a link ends up here and is unlinked. A directory that cannot be opened does
    // too, but unlinking without AT_REMOVEDIR fails on it, so it stays.
    if (fd < 0) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    if (DIR* folder = ::fdopendir(fd)) {
        // The names are gathered before anything is deleted, since removing entries during readdir
        // may upset the listing. From here the stream owns fd, and closedir closes it.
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

// Twelve hex digits, 48 bits of the hash. ScheduleUnitName puts the same tag in unit names, so a
// change here loses track of both the kept runs and the installed schedules.
QByteArray ProfileVersionsTag(const QString& profile)
{
    return QCryptographicHash::hash(CanonicalProfilePath(profile).toUtf8(), QCryptographicHash::Sha256)
        .toHex()
        .left(12);
}

VersionKeeper::VersionKeeper(const QByteArray& profileTag)
    : m_runName(runNameAt(QDateTime::currentDateTimeUtc(), profileTag))
{}

void VersionKeeper::keepUnder(const QByteArray& root)
{
    const QByteArray own = withoutTrailingSlash(root);
    if (std::find(m_roots.begin(), m_roots.end(), own) == m_roots.end())
        m_roots.push_back(own);
}

bool VersionKeeper::rootOf(const QByteArray& folder, QByteArray* root) const
{
    const QByteArray own = withoutTrailingSlash(folder);
    // The deepest root holds the folder, should one root lie inside another.
    const QByteArray* best = nullptr;
    for (const QByteArray& candidate : m_roots) {
        // The slash test keeps root "/a/b" from claiming "/a/bc". The index is in range: a folder
        // that starts with the candidate but differs from it is longer.
        const bool inside = own == candidate ||
                            (own.startsWith(candidate) && (candidate == "/" || own[candidate.size()] == '/'));
        if (inside && (!best || candidate.size() > best->size()))
            best = &candidate;
    }
    if (!best)
        return false;
    *root = *best;
    return true;
}

bool VersionKeeper::folderFor(const QByteArray& folder, QByteArray* versionFolder,
                              qsizetype* rootLength) const
{
    QByteArray root;
    return rootOf(folder, &root) && folderFor(folder, root, versionFolder, rootLength);
}

bool VersionKeeper::folderFor(const QByteArray& folder, const QByteArray& top, QByteArray* versionFolder,
                              qsizetype* rootLength) const
{
    QByteArray root;
    if (!rootOf(folder, &root))
        return false;
    const QByteArray own = withoutTrailingSlash(folder);
    // Cuts by length alone, so top must be a leading part of folder. With top "/data/usb" and
    // folder "/data/usb/x/y", below is "/x/y" and the result
    // "/data/usb/.velmora-versions/<run>/x/y"; if the root is "/data", rootLength is 5, not the
    // length of top.
    const QByteArray below = own.mid(top.size());
    const QByteArray base = (top == "/" ? QByteArray() : top) + '/' + VersionsFolderName;
    *versionFolder = base + '/' + m_runName + below;
    *rootLength = root.size();
    return true;
}

QByteArray VersionKeeper::runNameAt(const QDateTime& utc, const QByteArray& profileTag)
{
    const QByteArray time = utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")).toLatin1();
    return profileTag.isEmpty() ? time : time + '-' + profileTag;
}

bool VersionKeeper::parseRunName(const QByteArray& name, QDateTime* made, QByteArray* profileTag)
{
    constexpr qsizetype TimeLength = 20; // "20261213T110548.123Z"
    // A name of exactly 20 characters is a run without a tag; a longer one needs "-" right after
    // the time.
    if (name.size() < TimeLength || (name.size() > TimeLength && name[TimeLength] != '-'))
        return false;
    *made = QDateTime::fromString(QString::fromLatin1(name.left(TimeLength)),
                                  QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    if (!made->isValid())
        return false;
    // To the parser the quoted Z is a mere literal, so the time comes back as local. This relabels
    // the same digits as UTC without shifting them.
    made->setTimeSpec(Qt::UTC);
    *profileTag = name.mid(TimeLength + 1);
    return true;
}

bool IsOwnVersionsFolder(int parentFd, const char* name, size_t length)
{
    // name is compared by its length, so it need not end in a null byte.
    if (std::string_view(name, length) != VersionsFolderName)
        return false;
    const int fd = ::openat(parentFd, VersionsFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    // An empty folder counts as own; the first entry that is no run name settles the matter.
    bool own = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        QDateTime made;
        QByteArray tag;
        if (!VersionKeeper::parseRunName(QByteArray(entry->d_name), &made, &tag)) {
            own = false;
            break;
        }
    }
    ::closedir(folder);
    return own;
}

int ExpireVersions(const QByteArray& root, int days, const QDateTime& now, const QByteArray& profileTag)
{
    const QByteArray base = withoutTrailingSlash(root) + '/' + VersionsFolderName;
    const QDir folder(QString::fromLocal8Bit(base));
    if (!folder.exists())
        return 0;
    const int rootFd = ::open(withoutTrailingSlash(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return 0;
    const int versionsFd =
        ::openat(rootFd, VersionsFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(rootFd);
    if (versionsFd < 0)
        return 0;
    // With 30 days and now at 31 January 12:00, the limit is 1 January 12:00: a run made at that
    // very moment stays, one a millisecond older goes.
    const QDateTime oldest = now.toUTC().addDays(-days);
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDateTime made;
        QByteArray tag;
        // Only the profile's own runs: not another's, nor one no profile is known of.
        if (!VersionKeeper::parseRunName(name.toLatin1(), &made, &tag) || tag.isEmpty() || tag != profileTag)
            continue;
        if (made >= oldest)
            continue;
        removeTreeAt(versionsFd, name.toLatin1().constData());
        ++removed;
    }
    ::close(versionsFd);
    return removed;
}
