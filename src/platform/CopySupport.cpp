#include "platform/CopySupport.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// A folder on the way to a destination is a link: followed, it could lead out of the pair.
Failure FolderIsALink()
{
    return Failure::withText(QStringLiteral(
        "A folder at the destination is a symbolic link, which is not followed out of the pair: not copied"));
}

// A source folder replaced by a link after the scan: followed, it could read from outside the pair.
Failure SourceFolderIsALink()
{
    return Failure::withText(
        QStringLiteral("A folder of the source is a symbolic link, which is not followed "
                       "out of the pair: not copied"),
        ELOOP);
}

// A file the scan saw as a file is a link now.
Failure SourceIsALinkNow()
{
    return Failure::withText(
        QStringLiteral("The source file was replaced by a symbolic link after the scan: not copied"), ELOOP);
}

// As root, a link is only followed to a file that its own owner could read.
Failure LinkOwnerCannotRead()
{
    return Failure::withText(QStringLiteral("The source is a symbolic link to a file that the link's owner "
                                            "may not read: not copied"),
                             EACCES);
}

Failure NotARegularFile()
{
    return Failure::withText(QStringLiteral("Not a regular file (a device, pipe or socket): not copied"));
}

Failure CaseTwinAtDestination()
{
    return Failure::withText(QStringLiteral(
        "A file whose name differs only in letter case is at the destination, and its file system does not "
        "tell such names apart: not copied"));
}

Failure SourceChangedSinceScan()
{
    return Failure::withText(QStringLiteral("The source file changed after the scan: not copied"));
}

Failure DestinationIsALink()
{
    return Failure::withText(
        QStringLiteral("The destination is a symbolic link: not written through, and not replaced"));
}

Failure LinkLeadsNowhere()
{
    return Failure::withText(QStringLiteral("The symbolic link points to nothing: not copied"));
}

Failure LinkToAFolder()
{
    return Failure::withText(
        QStringLiteral("The symbolic link points to a folder, which is not followed: not copied"));
}

Failure ChangedSinceScan()
{
    return Failure::withText(
        QStringLiteral("The file at the destination changed after the scan: not replaced"));
}

Failure SourceChangedDuringCopy()
{
    return Failure::withText(
        QStringLiteral("The source file changed while it was being copied: not replaced"));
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

MaybeFailure ReadFolderNames(int folderFd, std::vector<QByteArray>* names)
{
    FileDescriptor readable(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = readable.valid() ? ::fdopendir(readable.get()) : nullptr;
    if (!dir)
        return Failure::fromErrno(errno);
    // The stream owns the descriptor from here on.
    readable.release();
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(dir);
    return std::nullopt;
}
