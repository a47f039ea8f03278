#include "platform/CopySupport.h"

#include "platform/Failure.h"
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

QString CopyErrorText(int error)
{
    if (error == FolderIsALink)
        return QStringLiteral(
            "A folder at the destination is a symbolic link, which is not followed out of the "
            "pair: not copied");
    return SystemErrorText(error);
}

QString NotRegularText()
{
    return QStringLiteral("Not a regular file (a device, pipe or socket): not copied");
}

QString ChangedSinceScanText()
{
    return QStringLiteral("The file at the destination changed after the scan: not replaced");
}

QString SourceChangedText()
{
    return QStringLiteral("The source file changed while it was being copied: not replaced");
}

qint64 Nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray JoinedPath(const QByteArray& folder, const QByteArray& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

int ReadLinkAt(int dir, const QByteArray& name, qint64 sizeHint, QByteArray* text)
{
    QByteArray buffer(qMax<qint64>(sizeHint, 255) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t n =
            ::readlinkat(dir, name.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0)
            return errno;
        if (n < buffer.size()) {
            *text = buffer.left(n);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int ReadFolderNames(int folderFd, std::vector<QByteArray>* names)
{
    FileDescriptor readable(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = readable.valid() ? ::fdopendir(readable.get()) : nullptr;
    if (!dir)
        return errno;
    // The stream owns the descriptor from here on.
    readable.release();
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(dir);
    return 0;
}
