#include "FaultSupport.h"

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Faults {

namespace {

// The powers that let root past file permissions.
constexpr int OverridePowers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

QString buildFolder()
{
    return qEnvironmentVariable("VELMORA_BUILD_DIR");
}

bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

quint32 overrideMask()
{
    quint32 mask = 0;
    for (const int power : OverridePowers)
        mask |= 1u << power;
    return mask;
}

std::vector<QByteArray> namesIn(int folder)
{
    std::vector<QByteArray> names;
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
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray fileContent(int folder, const QByteArray& name, bool* ok)
{
    QByteArray content;
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    *ok = fd >= 0;
    if (fd < 0)
        return content;
    // On the heap: the walk that calls this goes a thousand folders deep.
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n <= 0) {
            *ok = n == 0;
            break;
        }
        content.append(buffer.constData(), n);
    }
    ::close(fd);
    return content;
}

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
        const QByteArray time = QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                QByteArray::number(qint64(st.st_mtim.tv_nsec));
        const QByteArray mode = QByteArray::number(st.st_mode & 07777, 8);
        if (S_ISDIR(st.st_mode)) {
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

int openFolderPath(const QByteArray& path)
{
    int fd = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || fd < 0)
            continue;
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

void removeAt(int parent, const QByteArray& name)
{
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name.constData(), 0);
        return;
    }
    // A folder made read-only by a test is opened up again first.
    ::fchmod(fd, 0700);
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
    parts.removeLast();
    for (const QByteArray& part : parts) {
        if (part.isEmpty() || fd < 0)
            continue;
        if (create)
            ::mkdirat(fd, part.constData(), 0755);
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

QString cliPath()
{
    return buildFolder() + QStringLiteral("/src/velmora-cli");
}

QString shimPath()
{
    return buildFolder() + QStringLiteral("/tests/faults/libvelmora-fault-shim.so");
}

QString helperPath()
{
    return buildFolder() + QStringLiteral("/tests/faults/velmora-fault-helper");
}

QJsonObject CliRun::json() const
{
    return QJsonDocument::fromJson(out).object();
}

void startCli(QProcess& process, const QStringList& arguments, const CliOptions& options)
{
    process.setProcessEnvironment(options.environment);
    // Without a terminal: no questions asked, no progress drawn.
    process.setStandardInputFile(QProcess::nullDevice());
    if (options.childSetup)
        process.setChildProcessModifier(options.childSetup);
    process.start(cliPath(), arguments);
}

CliRun runCli(const QStringList& arguments, const CliOptions& options)
{
    QProcess process;
    startCli(process, arguments, options);
    CliRun run;
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    run.finished = true;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QProcessEnvironment shimEnvironment(const QMap<QString, QString>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), shimPath());
    // Under AddressSanitizer the preloaded library comes before its runtime.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        asan += QLatin1Char(':');
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral("verify_asan_link_order=0"));
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

void addEntry(const QString& profile, const QString& source, const QString& target)
{
    const CliRun run = runCli({QStringLiteral("add-entry"), profile, QStringLiteral("--source"), source,
                               QStringLiteral("--target"), target});
    QVERIFY2(run.exitCode == 0, run.err.constData());
}

QByteArray checksum(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

Snapshot snapshot(const QByteArray& root)
{
    Snapshot result;
    const int fd = openFolderPath(root);
    if (fd < 0)
        return result;
    snapshotAt(fd, {}, result);
    ::close(fd);
    return result;
}

QList<QByteArray> temporaryFiles(const QByteArray& root)
{
    QList<QByteArray> found;
    const Snapshot all = snapshot(root);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QByteArray name = it.key().mid(it.key().lastIndexOf('/') + 1);
        if (IsOwnTemporaryName(name.constData(), size_t(name.size())))
            found.append(it.key());
    }
    return found;
}

void removeTree(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const int parent = openFolderPath(slash <= 0 ? QByteArray("/") : path.left(slash));
    if (parent < 0)
        return;
    removeAt(parent, path.mid(slash + 1));
    ::close(parent);
}

bool writeDeep(const QByteArray& root, const QByteArray& relative, const QByteArray& content, qint64 seconds)
{
    const int folder = folderBelow(root, relative, true);
    if (folder < 0)
        return false;
    const QByteArray name = relative.mid(relative.lastIndexOf('/') + 1);
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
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

bool mountSmallFileSystem(const QString& folder, qint64 bytes, QString* reason)
{
    static int unshared = -1;
    if (unshared < 0) {
        // Mounts made from here on stay inside this process and its children.
        unshared =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? 0
                : errno;
    }
    if (unshared != 0) {
        *reason = QStringLiteral("no private mount namespace: %1").arg(SystemErrorText(unshared));
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("velmora-faults", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        *reason = QStringLiteral("cannot mount a small file system: %1").arg(SystemErrorText(errno));
        return false;
    }
    return true;
}

void unmountSmallFileSystem(const QString& folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

void fillUp(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'f');
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    ::close(fd);
}

bool canRefuseWrites()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_data_struct data[2] = {};
    return capabilities(data) && (data[0].effective & (1u << CAP_SETPCAP));
}

void dropPermissionOverrideInChild()
{
    if (::geteuid() != 0)
        return;
    // Out of the bounding set, root's next program cannot get them back.
    for (const int power : OverridePowers)
        ::prctl(PR_CAPBSET_DROP, power, 0, 0, 0);
    __user_cap_data_struct data[2] = {};
    if (capabilities(data)) {
        data[0].effective &= ~overrideMask();
        data[0].permitted &= ~overrideMask();
        data[0].inheritable &= ~overrideMask();
        setCapabilities(data);
    }
}

NoPermissionOverride::NoPermissionOverride()
{
    __user_cap_data_struct data[2] = {};
    if (::geteuid() != 0 || !capabilities(data))
        return;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    data[0].effective &= ~overrideMask();
    m_dropped = setCapabilities(data);
}

NoPermissionOverride::~NoPermissionOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!m_dropped || !capabilities(data))
        return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    setCapabilities(data);
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_old = limit.rlim_cur;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_old);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

void limitFileSizeInChild(qint64 bytes)
{
    // An ignored signal stays ignored in the program the child runs.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace Faults
