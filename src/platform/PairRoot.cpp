/*
 * Judges by ownership whether another user could redirect the path to a folder. The path is first
 * walked name by name with lstat, sorting what it meets into real folders and symbolic links; then
 * the owners of both lists are compared with the effective user. An empty result means no
 * objection, and also that the walk could not be finished.
 */
#include "platform/PairRoot.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString userName(uid_t uid)
{
    if (const struct passwd* user = ::getpwuid(uid))
        return QString::fromLocal8Bit(user->pw_name);
    return QString::number(uid);
}

struct Level
{
    QByteArray path;
    struct stat st;
};

} // namespace

MaybeFailure CheckPairRoot(const QByteArray& root)
{
    if (!root.startsWith('/'))
        return std::nullopt;
    const uid_t self = ::geteuid();
    // The folders on the way, links resolved as the system resolves them.
    std::vector<Level> levels;
    std::vector<Level> links;
    QByteArray resolved;
    QList<QByteArray> todo = root.mid(1).split('/');
    int followed = 0;
    while (!todo.isEmpty()) {
        const QByteArray name = todo.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // At the top lastIndexOf gives -1, so the bound keeps ".." at the root.
            resolved.truncate(qMax<qsizetype>(0, resolved.lastIndexOf('/')));
            continue;
        }
        const QByteArray path = resolved + '/' + name;
        struct stat st
        {
        };
        // A folder not there yet is the scan's to tell of.
        if (::lstat(path.constData(), &st) != 0)
            return std::nullopt;
        if (!S_ISLNK(st.st_mode)) {
            levels.push_back({path, st});
            resolved = path;
            continue;
        }
        links.push_back({path, st});
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        // The 41st link ends the walk, so links that lead in a circle cannot keep it going
        // forever.
        if (length <= 0 || ++followed > 40)
            return std::nullopt;
        QList<QByteArray> through = QByteArray(target, length).split('/');
        if (target[0] == '/')
            resolved.clear();
        // The target's names go before those still waiting; a relative target continues from the
        // link's own folder, as resolved was not moved.
        todo = through + todo;
    }
    if (levels.empty())
        return std::nullopt;
    const uid_t owner = levels.back().st.st_uid;
    // Decided before links and parents are looked at; uid 0 goes through the full check even for
    // its own folders.
    if (self != 0 && owner == self)
        return std::nullopt;
    const QString folder = QFile::decodeName(root);
    for (const Level& link : links) {
        // Unlike a folder on the way, a link gets no exemption for belonging to the folder's
        // owner.
        if (link.st.st_uid != 0 && link.st.st_uid != self)
            return Failure::withText(QCoreApplication::translate(
                                         "PairRoot", "The folder %1 is reached through the symbolic link %2, "
                                                     "which %3 may point anywhere")
                                         .arg(folder, QFile::decodeName(link.path), userName(link.st.st_uid)),
                                     ELOOP);
    }
    for (const Level& level : levels) {
        const uid_t by = level.st.st_uid;
        // Run as uid 0 on /srv/a/b, with b owned by 1000, a passes if owned by 1000 and fails if
        // owned by 1001.
        if (by != 0 && by != self && by != owner)
            return Failure::withText(QCoreApplication::translate(
                                         "PairRoot", "The folder %1 lies in %2, which belongs to %3, who may "
                                                     "put another folder in its place")
                                         .arg(folder, QFile::decodeName(level.path), userName(by)),
                                     EPERM);
    }
    return std::nullopt;
}
