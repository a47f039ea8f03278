#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <blkid/blkid.h>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Both tables write a blank, a tab, a newline and a backslash in a path as
// three octal digits after a backslash ("/media/my\040stick").
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The fields of a line, split at blanks and tabs.
QList<QByteArray> fieldsOf(const QByteArray& line)
{
    QList<QByteArray> fields;
    for (const QByteArray& field : line.simplified().split(' ')) {
        if (!field.isEmpty())
            fields += field;
    }
    return fields;
}

// An absolute path without a trailing slash; "" for anything else ("none",
// "swap") and for the root, which is always mounted.
QByteArray mountPath(const QByteArray& field)
{
    QByteArray path = unescaped(field);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.startsWith('/') && path != "/" ? path : QByteArray();
}

bool atOrBelow(const QByteArray& path, const QByteArray& mountPoint)
{
    return path == mountPoint || (path.startsWith(mountPoint) && path[mountPoint.size()] == '/');
}

QByteArray readAll(const char* file)
{
    QFile table(QString::fromLatin1(file));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

QByteArray realPath(const QByteArray& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.constData(), buffer) != nullptr ? QByteArray(buffer) : QByteArray();
}

// The UUID in the superblock of a device this process may read. A kind the
// kernel mounted it as is looked for alone: a whole disk is not searched
// for every kind there is (FUSE drivers show no kind of their own).
QByteArray uuidOfDevice(const QByteArray& device, const QByteArray& type)
{
    blkid_probe probe = blkid_new_probe_from_filename(device.constData());
    if (probe == nullptr)
        return {};
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
    if (!type.isEmpty() && !type.startsWith("fuse")) {
        char* only[] = {const_cast<char*>(type.constData()), nullptr};
        blkid_probe_filter_superblocks_type(probe, BLKID_FLTR_ONLYIN, only);
    }
    QByteArray uuid;
    const char* value = nullptr;
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 &&
        value != nullptr)
        uuid = value;
    blkid_free_probe(probe);
    return uuid;
}

// The kind of file system on a device, as its superblock tells it, else as
// udev recorded it (which needs no right to read the device).
QByteArray kindOfDevice(const QByteArray& device)
{
    if (blkid_probe probe = blkid_new_probe_from_filename(device.constData())) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE);
        QByteArray kind;
        const char* value = nullptr;
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 &&
            value != nullptr)
            kind = value;
        blkid_free_probe(probe);
        if (!kind.isEmpty())
            return kind;
    }
    struct stat st
    {
    };
    if (::stat(device.constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    const QByteArray udev = "/run/udev/data/b" + QByteArray::number(major(st.st_rdev)) + ':' +
                            QByteArray::number(minor(st.st_rdev));
    for (const QByteArray& line : readAll(udev.constData()).split('\n')) {
        if (line.startsWith("E:ID_FS_TYPE="))
            return line.mid(13);
    }
    return {};
}

// path with the symbolic links of its longest existing part followed.
QByteArray resolved(const QByteArray& path)
{
    QByteArray existing = path;
    QByteArray rest;
    for (;;) {
        QByteArray real = realPath(existing);
        if (!real.isEmpty()) {
            if (!rest.isEmpty())
                real += (real.endsWith('/') ? "" : "/") + rest;
            return real;
        }
        const qsizetype slash = existing.lastIndexOf('/');
        if (slash <= 0)
            return path;
        const QByteArray last = existing.mid(slash + 1);
        rest = rest.isEmpty() ? last : last + '/' + rest;
        existing.truncate(slash);
    }
}

} // namespace

QByteArray UnmountedMountPointIn(const QByteArray& path, const QByteArray& fstab, const QByteArray& mountInfo)
{
    // The deepest mount point above path decides: mounted, or listed only.
    QByteArray deepest;
    bool deepestMounted = false;
    auto consider = [&](const QByteArray& mountPoint, bool mounted) {
        if (mountPoint.isEmpty() || !atOrBelow(path, mountPoint) || mountPoint.size() < deepest.size())
            return;
        if (mountPoint.size() > deepest.size())
            deepestMounted = false;
        deepest = mountPoint;
        deepestMounted = deepestMounted || mounted;
    };
    for (const QByteArray& line : fstab.split('\n')) {
        const QList<QByteArray> fields = fieldsOf(line);
        if (fields.size() >= 2 && !fields[0].startsWith('#'))
            consider(mountPath(fields[1]), false);
    }
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
    // fifth field is where the file system is mounted.
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 5)
            consider(mountPath(fields[4]), true);
    }
    return deepestMounted ? QByteArray() : deepest;
}

QByteArray UnmountedMountPoint(const QByteArray& path)
{
    return UnmountedMountPointIn(resolved(path), readAll("/etc/fstab"), readAll("/proc/self/mountinfo"));
}

QByteArray MountPointIn(const QByteArray& path, const QByteArray& mountInfo)
{
    // The fifth field of a line is where it is mounted; the deepest mount
    // point at or above path holds it.
    QByteArray deepest = "/";
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray mountPoint = mountPath(fields[4]);
        if (!mountPoint.isEmpty() && mountPoint.size() > deepest.size() && atOrBelow(path, mountPoint))
            deepest = mountPoint;
    }
    return deepest;
}

QByteArray MountPointOf(const QByteArray& folder)
{
    const QByteArray real = realPath(folder);
    return real.isEmpty() ? QByteArray() : MountPointIn(real, readAll("/proc/self/mountinfo"));
}

MountedFileSystem MountedWithNumber(const QByteArray& majorMinor, const QByteArray& mountInfo)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
    // third field is the device number, the ones after " - " the kind and the
    // source. The last mount of the number is the one seen.
    MountedFileSystem found;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() > 2 && fields[2] == majorMinor && dash > 0 && dash + 2 < fields.size())
            found = {fields[dash + 1], unescaped(fields[dash + 2])};
    }
    return found;
}

QByteArray MountedDevice(const QByteArray& majorMinor, const QByteArray& mountInfo)
{
    const QByteArray source = MountedWithNumber(majorMinor, mountInfo).source;
    return source.startsWith('/') ? source : QByteArray();
}

namespace {

MountedFileSystem holding(const struct stat& st)
{
    const QByteArray majorMinor =
        QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    return MountedWithNumber(majorMinor, readAll("/proc/self/mountinfo"));
}

} // namespace

MountedFileSystem FileSystemHolding(const QByteArray& folder)
{
    struct stat st
    {
    };
    if (::stat(folder.constData(), &st) != 0)
        return {};
    return holding(st);
}

MountedFileSystem FileSystemOfFolder(int folderFd)
{
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0)
        return {};
    return holding(st);
}

QByteArray LinkNameLeadingTo(const QByteArray& device, const QByteArray& folder)
{
    const QByteArray real = realPath(device);
    if (real.isEmpty())
        return {};
    const QDir links(QFile::decodeName(folder));
    for (const QString& name : links.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (realPath(QFile::encodeName(links.filePath(name))) == real)
            return QFile::encodeName(name);
    }
    return {};
}

QByteArray FileSystemKind(const QByteArray& folder)
{
    const MountedFileSystem mounted = FileSystemHolding(folder);
    if (mounted.type == "fuseblk" && mounted.source.startsWith('/'))
        return kindOfDevice(mounted.source);
    return mounted.type;
}

QByteArray FileSystemIdentity(const QByteArray& folder)
{
    const MountedFileSystem mounted = FileSystemHolding(folder);
    if (!mounted.source.startsWith('/'))
        return {};
    const QByteArray linked = LinkNameLeadingTo(mounted.source, "/dev/disk/by-uuid");
    return linked.isEmpty() ? uuidOfDevice(mounted.source, mounted.type) : linked;
}
