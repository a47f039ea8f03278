/*
 * Works on trees whose paths may be too long for a single system call, by opening one folder at a
 * time and naming the next relative to its descriptor. openFolderPath() reaches the root,
 * folderBelow() goes on to the file's parent, and the last name is used relative to that. A walk
 * closes each descriptor once the next is open; whoever receives the final one must close it.
 */
#include "DeepTree.h"

#include <QList>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void removeAt(int parent, const QByteArray& name)
{
    // Fails for a plain file and for a symbolic link, so both are unlinked by name and a link's
    // target is left alone.
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name.constData(), 0);
        return;
    }
    // A folder made read-only by a test is opened up again first.
    ::fchmod(fd, 0700);
    // The names are read in full before the first removal, so no listing runs while its folder
    // changes.
    for (const QByteArray& child : namesIn(fd))
        removeAt(fd, child);
    ::close(fd);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// The folder at relative below root, made level by level when create is set.
int folderBelow(const QByteArray& root, const QByteArray& relative, bool create)
{
    int fd = openFolderPath(root);
    QList<QByteArray> parts = relative.split('/');
    // The last part is the file: a/b/c.txt walks a and b.
    parts.removeLast();
    for (const QByteArray& part : parts) {
        if (part.isEmpty() || fd < 0)
            continue;
        // The result is ignored: a folder already there is fine, and the openat below decides.
        if (create)
            ::mkdirat(fd, part.constData(), 0755);
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        // On failure this is -1; the remaining parts are skipped and -1 is returned.
        fd = next;
    }
    return fd;
}

} // namespace

int openFolderPath(const QByteArray& path)
{
    // With O_PATH the start needs no read permission; it serves only as a base for openat.
    int fd = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || fd < 0)
            continue;
        // Links are followed here, unlike below the root.
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

std::vector<QByteArray> namesIn(int folder)
{
    std::vector<QByteArray> names;
    // A second descriptor, because closedir closes the one it was given and the caller keeps its
    // own.
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (!dir) {
        if (readable >= 0)
            ::close(readable);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray fileContent(int folder, const QByteArray& name, bool* ok)
{
    QByteArray content;
    // O_NONBLOCK keeps a pipe without a writer from blocking the open.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    *ok = fd >= 0;
    if (fd < 0)
        return content;
    // On the heap: the walk that calls this goes a thousand folders deep.
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        // 0 is the end, negative an error; 70000 bytes can arrive as 65536, 4464, then 0.
        if (n <= 0) {
            *ok = n == 0;
            break;
        }
        content.append(buffer.constData(), n);
    }
    ::close(fd);
    return content;
}

bool writeDeep(const QByteArray& root, const QByteArray& relative, const QByteArray& content, qint64 seconds)
{
    const int folder = folderBelow(root, relative, true);
    if (folder < 0)
        return false;
    // Without a slash the index is -1, and mid(0) gives the whole name.
    const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as failure.
    bool ok = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    // Set after closing, since writing changes the time. Negative seconds leave it as it is.
    if (ok && seconds >= 0) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ok = ::utimensat(folder, name.constData(), times, 0) == 0;
    }
    ::close(folder);
    return ok;
}

QByteArray readDeep(const QByteArray& root, const QByteArray& relative, bool* ok)
{
    bool read = false;
    QByteArray content;
    const int folder = folderBelow(root, relative, false);
    if (folder >= 0) {
        content = fileContent(folder, relative.mid(relative.lastIndexOf('/') + 1), &read);
        ::close(folder);
    }
    if (ok)
        *ok = read;
    return content;
}

void removeTree(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // For /x the left part would be empty, which openFolderPath() takes as the current folder, so
    // the root is named.
    const int parent = openFolderPath(slash <= 0 ? QByteArray("/") : path.left(slash));
    if (parent < 0)
        return;
    removeAt(parent, path.mid(slash + 1));
    ::close(parent);
}
