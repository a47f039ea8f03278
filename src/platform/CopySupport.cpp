/*
 * Builds the failures that FileCopier reports in its own words, and holds the small steps a copy
 * shares: telling what a file system can hold, joining paths, giving files a free name and listing
 * folders. Most functions work on open folder descriptors, so a name is looked up in that very
 * folder and not along a path again. System calls report through errno, which is turned into a
 * Failure at once, before another call can overwrite it. Two helpers take a failure that has
 * already happened and return either a clearer one or the same one.
 */
#include "platform/CopySupport.h"

#include "platform/FileDescriptor.h"
#include "platform/MountTable.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
    // ELOOP matters to FileCopier::removeEmptiedFolders, which goes on only for ENOENT and
    // ENOTDIR: a source folder replaced by a link does not count there as one that is gone.
    return Failure::withText(QCoreApplication::translate(
                                 "Copy", "A folder of the source is a symbolic link, which is not followed "
                                         "out of the pair: not copied"),
                             ELOOP);
}

// A file the scan saw as a file is a link now.
Failure SourceIsALinkNow()
{
    return Failure::withText(
        QCoreApplication::translate(
            "Copy", "The source file was replaced by a symbolic link after the scan: not copied"),
        ELOOP);
}

// As root, a link is only followed to a file that its own owner could read.
Failure LinkOwnerCannotRead()
{
    return Failure::withText(
        QCoreApplication::translate("Copy", "The source is a symbolic link to a file that the link's owner "
                                            "may not read: not copied"),
        EACCES);
}

Failure NotARegularFile()
{
    return Failure::withText(
        QCoreApplication::translate("Copy", "Not a regular file (a device, pipe or socket): not copied"));
}

Failure CaseTwinAtDestination()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy",
        "A file whose name differs only in letter case is at the destination, and its file system does not "
        "tell such names apart: not copied"));
}

Failure CaseTwinFolderAtDestination()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy",
        "A folder whose name differs only in letter case is at the destination, and its file system does not "
        "tell such names apart: not copied"));
}

Failure FolderWithFilesAtDestination()
{
    return Failure::withText(
        QCoreApplication::translate(
            "Copy", "A folder of this name that holds files is at the destination: not copied"),
        EISDIR);
}

// Judges by the file system's type alone, so a yes means that names may clash, not that they do;
// only the folder's own list of names can settle it, as FileCopier::renameFile does.
bool MayIgnoreCase(int folderFd)
{
    // The kinds of file system that find "Docs" where "docs" is asked for,
    // told once a thread for each file system (the mount table is long).
    static const QByteArrayList CaseBlind{"vfat",    "msdos",        "exfat",      "ntfs", "ntfs3",
                                          "fuseblk", "fuse.fusefat", "fuse.exfat", "cifs", "smb3"};
    // One map per thread needs no lock. An answer stays for the thread's life, keyed by device
    // number.
    thread_local std::map<dev_t, bool> known;
    struct stat st
    {
    };
    // Without a device number there is no key, so this no is given but not remembered.
    if (::fstat(folderFd, &st) != 0)
        return false;
    const auto found = known.find(st.st_dev);
    if (found != known.end())
        return found->second;
    const bool blind = CaseBlind.contains(FileSystemOfFolder(folderFd).type);
    known.emplace(st.st_dev, blind);
    return blind;
}

Failure SourceChangedSinceScan()
{
    return Failure::withText(
        QCoreApplication::translate("Copy", "The source file changed after the scan: not copied"));
}

Failure DestinationIsALink()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy", "The destination is a symbolic link: not written through, and not replaced"));
}

Failure LinksNotHeldAtDestination()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy", "The destination's file system cannot hold symbolic links (FAT, exFAT): this link "
                "was not copied"));
}

Failure LinkLeadsNowhere()
{
    return Failure::withText(
        QCoreApplication::translate("Copy", "The symbolic link points to nothing: not copied"));
}

Failure LinkToAFolder()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy", "The symbolic link points to a folder, which is not followed: not copied"));
}

// Carries no error number. FileCopier::undo recognises this failure by comparing its text with a
// fresh call, so the text must come from here and not be spelled out a second time elsewhere.
Failure ChangedSinceScan()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy", "The file at the destination changed after the scan: not replaced"));
}

Failure SourceChangedDuringCopy()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy", "The source file changed while it was being copied: not replaced"));
}

Failure CopyNotWhole()
{
    return Failure::withText(QCoreApplication::translate(
        "Copy", "The copy came out another size than the source: the file system at the destination did not "
                "keep it whole: not copied"));
}

// Compares the whole file's size with the room its data could have had. With 10 free blocks of
// 4096 bytes and 8 blocks of 512 already written, that is 40960 + 4096 = 45056: a file of 50000
// bytes becomes ENOSPC, one of 45056 keeps its failure.
Failure ExplainedWriteFailure(Failure failure, int out, qint64 sizeBytes)
{
    struct statvfs room
    {
    };
    struct stat written
    {
    };
    // A failure that already says the disk is full needs no check, and where either status cannot
    // be read the driver's own error is the best there is.
    if (failure.error == ENOSPC || ::fstatvfs(out, &room) != 0 || ::fstat(out, &written) != 0)
        return failure;
    // What the file holds already counts as room it had.
    const qint64 free = qint64(room.f_bavail) * qint64(room.f_frsize) + qint64(written.st_blocks) * 512;
    return free < sizeBytes ? Failure::fromErrno(ENOSPC) : failure;
}

// Checks from cheap to costly: the error, then the characters of the name, and the file system's
// type last, since that needs the mount table. A new text keeps the original error number.
Failure ExplainedNameFailure(Failure failure, int folderFd, const QByteArray& name)
{
    if (failure.error != EINVAL && failure.error != ENOENT && failure.error != EPERM &&
        failure.error != EILSEQ)
        return failure;
    constexpr std::string_view Reserved = "\"*:<>?\\|";
    const bool reserved = std::any_of(name.cbegin(), name.cend(), [Reserved](char c) {
        // Control characters are 1 to 31. The test for c > 0 keeps out bytes beyond ASCII, which
        // are negative where char is signed, so an accented letter is not taken for a control
        // character.
        return (c > 0 && c < 32) || Reserved.find(c) != std::string_view::npos;
    });
    if (!reserved) {
        // fusefat writes ASCII names only; the kernel's FAT driver takes any.
        const bool beyondAscii = std::any_of(name.cbegin(), name.cend(), [](char c) { return c < 0; });
        if (beyondAscii && FileSystemOfFolder(folderFd).type == "fuse.fusefat")
            return Failure::withText(
                QCoreApplication::translate(
                    "Copy",
                    "The FAT driver at the destination (fusefat) cannot hold a name with characters beyond "
                    "ASCII (accented letters, other scripts; the kernel's FAT driver can): not copied"),
                failure.error);
        return failure;
    }
    // Names with these characters are the file system's own business on Linux
    // file systems and on FUSE drivers that keep them (ntfs-3g does): only the
    // refusal tells.
    static const QByteArrayList WindowsRules{"vfat",    "msdos",        "exfat",      "ntfs", "ntfs3",
                                             "fuseblk", "fuse.fusefat", "fuse.exfat", "cifs", "smb3"};
    if (!WindowsRules.contains(FileSystemOfFolder(folderFd).type))
        return failure;
    return Failure::withText(QCoreApplication::translate(
                                 "Copy", "The file system at the destination cannot hold a name with any of "
                                         "the characters \" * : < > ? \\ | or a control character (FAT, "
                                         "exFAT, NTFS and Windows shares refuse them): not copied"),
                             failure.error);
}

MaybeFailure TooLargeForFileSystem(qint64 sizeBytes, bool fat)
{
    // The largest size that passes is 4294967295 bytes; 4294967296, exactly 4 GiB, is refused.
    constexpr qint64 FatLargestFile = 0xFFFFFFFFLL;
    if (!fat || sizeBytes <= FatLargestFile)
        return std::nullopt;
    return Failure::withText(QCoreApplication::translate("Copy",
                                                         "A FAT file system cannot hold a file of 4 GB or "
                                                         "more (exFAT and NTFS can): not copied"),
                             EFBIG);
}

// Whole nanoseconds, because FileCopier tests times for equality with those of the scan: 2 s and 5
// ns give 2000000005. The cast comes before the product, so that it is worked out in 64 bits.
qint64 Nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray JoinedPath(const QByteArray& folder, const QByteArray& name)
{
    // The root folder already ends in a slash: "/" and "a" give "/a", not "//a".
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

namespace {

// Number 2 turns "photo.jpg" into "photo.2.jpg" and "a.tar.gz" into "a.tar.2.gz". A dot in first
// place marks a hidden file and not an extension, so ".bashrc" becomes ".bashrc.2", as a name
// without a dot also gets the number at its end.
QByteArray numberedName(const QByteArray& name, int number)
{
    if (number < 2)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray suffix = '.' + QByteArray::number(number);
    return dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
}

// Tries the plain name, then the numbers 2 to 999. The step must return true on success, or false
// with errno set: EEXIST leads to the next name, and another error ends the search at once. *used
// is set before each try, so after a failure it holds the last name tried and not a name given.
template <typename Step>
MaybeFailure underFreeName(const QByteArray& name, QByteArray* used, const Step& step)
{
    for (int number = 1; number < 1000; ++number) {
        *used = numberedName(name, number);
        if (step(*used))
            return std::nullopt;
        if (errno != EEXIST)
            return Failure::fromErrno(errno);
    }
    return Failure::fromErrno(EEXIST);
}

} // namespace

MaybeFailure LinkAsFreeName(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& name,
                            QByteArray* used)
{
    // linkat itself refuses a name that is taken, so no look beforehand is needed and nothing is
    // replaced. Flag 0 links a symbolic link itself, not the file it points to.
    return underFreeName(name, used, [&](const QByteArray& candidate) {
        return ::linkat(fromDir, fromName.constData(), toDir, candidate.constData(), 0) == 0;
    });
}

MaybeFailure RenameAsFreeName(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& name,
                              QByteArray* used)
{
    return underFreeName(name, used, [&](const QByteArray& candidate) {
        if (::renameat2(fromDir, fromName.constData(), toDir, candidate.constData(), RENAME_NOREPLACE) == 0)
            return true;
        // These three errors can mean that the exclusive rename is not supported. Others, EEXIST
        // among them, go back with errno untouched for underFreeName to judge.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        // No exclusive rename here: the name is looked at first.
        if (::faccessat(toDir, candidate.constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            // The look succeeded and so set no error; without this, underFreeName would read the
            // errno of the refused rename and give up instead of trying the next number. A link
            // whose target is missing also counts as taken.
            errno = EEXIST;
            return false;
        }
        return ::renameat(fromDir, fromName.constData(), toDir, candidate.constData()) == 0;
    });
}

// Adds to *names without clearing it, in the order the folder gives them; hidden names are
// included.
MaybeFailure ReadFolderNames(int folderFd, std::vector<QByteArray>* names)
{
    // Opening "." anew gives the stream a reading position and a descriptor of its own, so the
    // caller's folderFd is neither moved nor closed.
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
