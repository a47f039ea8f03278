#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// What the fault tests share besides the runner of velmora-cli and the tree
// snapshots of the test support: the fault shim preloaded into velmora-cli, a
// small file system of limited size, and runs without root's power to
// override file permissions.
namespace Faults {

// The modification times (seconds since 1970) of an older and a newer side.
constexpr qint64 Old = 1500000000;
constexpr qint64 New = 1600000000;

QString shimPath();
QString helperPath();

// The environment that preloads the fault shim with the given variables.
QProcessEnvironment shimEnvironment(const QMap<QString, QString>& variables);

// Mounts a file system of the given size on folder, in a mount namespace of
// this process's own, so that nothing outside the test sees it. False with the
// reason when the system does not allow it (no privilege, no namespaces).
bool mountSmallFileSystem(const QString& folder, qint64 bytes, QString* reason);
void unmountSmallFileSystem(const QString& folder);
// Shows folder at `at` as well (a bind mount), in the same private namespace;
// unmounted with unmountSmallFileSystem.
bool bindMount(const QString& folder, const QString& at, QString* reason);
// Fills the file system that holds folder until it has no room left.
void fillUp(const QString& folder);

// Whether this process could drop the power to override file permissions, or
// never had it: a refused write can then be tested.
bool canRefuseWrites();
// For a child process: gives up overriding permissions for good, so that root
// meets the same refusals as anyone.
void dropPermissionOverrideInChild();

// Within its life, this thread cannot override file permissions, even as root.
class NoPermissionOverride
{
public:
    NoPermissionOverride();
    ~NoPermissionOverride();
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

private:
    bool m_dropped = false;
    quint32 m_saved[2] = {0, 0};
};

// Limits the size of files this process may write; a write past it fails with
// "File too large" instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    quint64 m_old = 0;
    void (*m_oldHandler)(int) = nullptr;
};
// The same for a child process, from fork to exec and beyond.
void limitFileSizeInChild(qint64 bytes);

// Runs a program to its end (a minute at most); true when it exits 0. Its
// output, both channels, goes to *output when given.
bool runProgram(const QString& program, const QStringList& arguments, QString* output = nullptr);

// Pauses a process (SIGSTOP) and waits until every thread of it has stopped,
// a minute at most: a thread already running goes on for a while after the
// signal, and a paused driver could still answer meanwhile. False with the
// reason when it did not stop. SIGCONT lets it go on.
bool stopProcess(pid_t pid, QString* reason);

// A USB stick of kind "FAT" or "exFAT": a 32 MiB image file, formatted (when
// it is not there yet: else it is the same stick again) and mounted at folder
// through Debian's FUSE drivers (fusefat; exfat-fuse on a
// loop device). Kind UnnamedFat is FAT under a driver name the program does
// not know ("fuse.stick"), as an unknown FUSE driver would be. Unmounted when it goes. Needs root, /dev/fuse
// and the tools (scripts/install-deps.sh --for-tests); mount() says why not otherwise.
inline constexpr char UnnamedFat[] = "FAT, under another driver name";

class Stick
{
public:
    bool mount(const QString& kind, const QString& image, const QString& folder, QString* reason);
    ~Stick();

private:
    QString m_folder;
    QString m_loop;
    bool m_mounted = false;
};

// A disk of its own: an ext4 file system in a 16 MiB image file on a loop
// device, mounted by the kernel in this process's private mount namespace
// wherever asked. Let go when it goes. Needs root, losetup and mkfs.ext4;
// make() and mountAt() say why not otherwise.
class Disk
{
public:
    bool make(const QString& image, QString* reason);
    bool mountAt(const QString& folder, QString* reason);
    void unmount();
    ~Disk();

private:
    QString m_loop;
    QString m_folder;
};

} // namespace Faults
