/*
 * Describes a folder tree as a map from relative path to a line of text, so that two states
 * compare with ==. snapshot opens the root and snapshotAt walks down from it, each level opening
 * the next through its own descriptor and holding that descriptor until the subtree is done.
 * temporaryFiles filters the keys of such a snapshot, which means it reads and hashes the whole
 * tree too.
 */
#include "TreeSnapshot.h"

#include "DeepTree.h"
#include "platform/FileSystem.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void snapshotAt(int folder, const QByteArray& relative, Snapshot& into)
{
    for (const QByteArray& name : namesIn(folder)) {
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        struct stat st
        {
        };
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            into.insert(path, "unreadable");
            continue;
        }
        // The nanoseconds are not padded: 5 s and 7 ns read "5.7", which is enough to compare but
        // is not a decimal fraction.
        const QByteArray time = QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                QByteArray::number(qint64(st.st_mtim.tv_nsec));
        const QByteArray mode = QByteArray::number(st.st_mode & 07777, 8);
        if (S_ISDIR(st.st_mode)) {
            // A folder's time is left out, so adding and then removing a file inside leaves no
            // difference.
            into.insert(path, "folder " + mode);
            const int sub =
                ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                snapshotAt(sub, path, into);
                ::close(sub);
            }
        } else if (S_ISREG(st.st_mode)) {
            bool ok = false;
            const QByteArray content = fileContent(folder, name, &ok);
            into.insert(path, "file " + mode + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' + time +
                                  ' ' + (ok ? checksum(content) : QByteArray("unreadable")));
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray text(8192, Qt::Uninitialized);
            const ssize_t n = ::readlinkat(folder, name.constData(), text.data(), size_t(text.size()));
            text.truncate(n > 0 ? n : 0);
            into.insert(path, "link " + text);
        } else {
            into.insert(path, "special " + QByteArray::number(st.st_mode, 8) + ' ' +
                                  QByteArray::number(quint64(st.st_rdev)));
        }
    }
}

} // namespace

Snapshot snapshot(const QByteArray& root)
{
    Snapshot result;
    const int fd = openFolderPath(root);
    // A root that cannot be opened looks the same as an empty folder.
    if (fd < 0)
        return result;
    snapshotAt(fd, {}, result);
    ::close(fd);
    return result;
}

QByteArray checksum(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

QList<QByteArray> temporaryFiles(const QByteArray& root)
{
    QList<QByteArray> found;
    const Snapshot all = snapshot(root);
    for (auto it = all.begin(); it != all.end(); ++it) {
        // Without a "/" lastIndexOf gives -1, so mid(0) takes the whole key.
        const QByteArray name = it.key().mid(it.key().lastIndexOf('/') + 1);
        if (IsOwnTemporaryName(name.constData(), size_t(name.size())))
            found.append(it.key());
    }
    return found;
}
