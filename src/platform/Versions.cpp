#include "platform/Versions.h"

#include <QDir>

#include <algorithm>
#include <ftw.h>
#include <unistd.h>

namespace {

QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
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
        const bool inside = own == root || (own.startsWith(root) && (root == "/" || own[root.size()] == '/'));
        if (inside && (!best || root.size() > best->size()))
            best = &root;
    }
    if (!best)
        return false;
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
    const QDateTime oldest = now.toUTC().addDays(-days);
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDateTime made = QDateTime::fromString(name, QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        if (!made.isValid())
            continue; // not a run folder of ours
        made.setTimeSpec(Qt::UTC);
        if (made >= oldest)
            continue;
        const QByteArray path = base + '/' + name.toLatin1();
        ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        ++removed;
    }
    return removed;
}
