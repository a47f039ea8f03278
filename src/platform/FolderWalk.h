#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/types.h>

// The length of the text in a fixed-size name buffer: up to, not including, its
// first NUL; the whole buffer when it has none.
size_t TrimAtNul(const char* buffer, size_t capacity);

// What a tree walk reports, and how it is steered.
class FolderWalkVisitor
{
public:
    static constexpr uint32_t NoFolder = UINT32_MAX;

    virtual ~FolderWalkVisitor() = default;

    // Polled once per folder entry read; true ends the walk at once.
    virtual bool stopRequested() = 0;
    // Whether a file of this name is wanted, asked before its status is read.
    virtual bool wantsFile(uint32_t folder, const char* name, size_t length) = 0;
    // Whether an entry of this name is left out of the walk altogether: a
    // folder left out is not walked into, a file or link not looked at.
    virtual bool leavesOut(uint32_t folder, const char* name, size_t length, bool isFolder)
    {
        Q_UNUSED(folder);
        Q_UNUSED(name);
        Q_UNUSED(length);
        Q_UNUSED(isFolder);
        return false;
    }
    // Whether symbolic links are taken as they are: each one an entry of its
    // own, with its own time and the length of its target text as its size,
    // whatever it leads to, never followed. Asked once, as the walk begins.
    virtual bool keepsLinks() const { return false; }
    // A wanted file: a regular file, or a symbolic link to one (isLink, with
    // the target's time and size; with keepsLinks, any link, as it is).
    // inode is the file's number on its file system (of the link itself
    // where links are kept).
    virtual void file(uint32_t folder, const char* name, size_t length, int64_t modifiedNs, int64_t sizeBytes,
                      bool isLink, uint64_t inode) = 0;
    // A folder: the root (parent NoFolder, empty name) or a sub-folder about to
    // be walked. Returns the number by which the walk names it from then on.
    virtual uint32_t folder(uint32_t parent, const char* name, size_t length) = 0;
    // A folder below the root that could not be opened (name in parent) or
    // read (an empty name: parent itself), with the system's error number.
    virtual void unreadableFolder(uint32_t parent, const char* name, size_t length, int error)
    {
        Q_UNUSED(parent);
        Q_UNUSED(name);
        Q_UNUSED(length);
        Q_UNUSED(error);
    }
    // A folder whose listing held nothing at all, once it was read whole.
    virtual void emptyFolder(uint32_t folder) { Q_UNUSED(folder); }
    // A sub-folder on which a file system is mounted, about to be walked.
    virtual void mountPoint(uint32_t parent, const char* name, size_t length)
    {
        Q_UNUSED(parent);
        Q_UNUSED(name);
        Q_UNUSED(length);
    }
    // A symbolic link below the root that leads to no file: to a folder, which
    // the walk does not follow, or to nothing. Only told when sub-folders
    // are walked.
    virtual void linkNotFollowed(uint32_t parent, const char* name, size_t length)
    {
        Q_UNUSED(parent);
        Q_UNUSED(name);
        Q_UNUSED(length);
    }
    // An entry the walk passes over, as it is no file it could take: a link
    // to a folder (told when sub-folders are walked), a link that leads
    // nowhere, or something that is neither a file nor a folder (a pipe, a
    // socket, a device). Told of names the visitor wants, and of every link
    // to a folder.
    enum class PassedOver { LinkToFolder, LinkToNothing, NotAFile };
    virtual void passedOver(uint32_t parent, const char* name, size_t length, PassedOver what)
    {
        Q_UNUSED(parent);
        Q_UNUSED(name);
        Q_UNUSED(length);
        Q_UNUSED(what);
    }
    // An entry whose status could not be read (a folder whose files may be
    // listed but not examined, a failing disk), with the system's error
    // number: what it is, is not known.
    virtual void unexaminable(uint32_t parent, const char* name, size_t length, int error)
    {
        Q_UNUSED(parent);
        Q_UNUSED(name);
        Q_UNUSED(length);
        Q_UNUSED(error);
    }
    // Asked of every sub-folder before it is walked, by its identity on the
    // file system; false ends the walk at once.
    virtual bool mayEnter(dev_t device, ino_t inode)
    {
        Q_UNUSED(device);
        Q_UNUSED(inode);
        return true;
    }
};

// A folder as the file system knows it, whatever path leads to it (links,
// bind mounts).
struct FolderIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};
// The identity of the folder path names (links followed); none when it cannot be opened.
std::optional<FolderIdentity> IdentityOf(const QByteArray& path);

// Walks the folder root and, with subFolders, every folder below it, depth
// first: a folder's files in the order the file system lists them, then each
// of its sub-folders in that order. Symbolic links to folders are not walked
// into; broken links, FIFOs, sockets and devices are passed over, and told;
// folders that cannot be opened or read, and entries whose status cannot be
// read, are told to the visitor and passed over. The program's own
// temporary files are never reported, and those whose process has gone are
// removed. Returns false when root itself cannot be opened as a folder.
bool WalkFolderTree(const QByteArray& root, bool subFolders, FolderWalkVisitor& visitor);

// Whether path names a folder that could be made the current folder: it exists,
// is a folder (or a link to one) and may be entered. The current folder is left
// alone.
bool FolderCanBeEntered(const QByteArray& path);

// Whether path names a folder (not a link to one) that holds nothing at all.
bool FolderIsEmpty(const QByteArray& path);

// Whether the two folders are the same folder or one lies inside the other,
// judged by the folders themselves (device and inode), not by their names, so
// that links and bind mounts are seen through. False when either cannot be opened.
bool FoldersOverlap(const QByteArray& a, const QByteArray& b);
// Whether the two paths name the very same folder (device and inode).
bool SameFolder(const QByteArray& a, const QByteArray& b);
