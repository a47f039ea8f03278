#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// What the fault tests share: running the real velmora-cli (with or without
// the fault shim), whole-tree snapshots that see every byte of every name, a
// small file system of limited size, and runs without root's power to
// override file permissions.
namespace Faults {

// The modification times (seconds since 1970) of an older and a newer side.
constexpr qint64 Old = 1500000000;
constexpr qint64 New = 1600000000;

QString cliPath();
QString shimPath();
QString helperPath();

struct CliRun
{
    bool finished = false; // false: it hung and was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const;
};

struct CliOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs in the child between fork and exec.
    std::function<void()> childSetup;
    int timeoutMs = 120000;
};

CliRun runCli(const QStringList& arguments, const CliOptions& options = {});
void startCli(QProcess& process, const QStringList& arguments, const CliOptions& options = {});

// The environment that preloads the fault shim with the given variables.
QProcessEnvironment shimEnvironment(const QMap<QString, QString>& variables);

// A profile of one entry, written by velmora-cli add-entry.
void addEntry(const QString& profile, const QString& source, const QString& target);

// Every entry below root, by its path's bytes: the kind, size, time and a
// checksum of a file's content, a link's text. Paths of any length and names
// of any bytes are read.
using Snapshot = QMap<QByteArray, QByteArray>;
Snapshot snapshot(const QByteArray& root);
// The content checksum Snapshot uses for a file.
QByteArray checksum(const QByteArray& content);
// The program's own temporary files below root (".velmora-<pid>-<random>.tmp").
QList<QByteArray> temporaryFiles(const QByteArray& root);
// Removes a tree whatever its depth and names.
void removeTree(const QByteArray& path);

// Writes a file below an open folder path of any length: the folders are made
// one level at a time.
bool writeDeep(const QByteArray& root, const QByteArray& relative, const QByteArray& content, qint64 seconds);
QByteArray readDeep(const QByteArray& root, const QByteArray& relative, bool* ok = nullptr);

// Mounts a file system of the given size on folder, in a mount namespace of
// this process's own, so that nothing outside the test sees it. False with the
// reason when the system does not allow it (no privilege, no namespaces).
bool mountSmallFileSystem(const QString& folder, qint64 bytes, QString* reason);
void unmountSmallFileSystem(const QString& folder);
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

} // namespace Faults
