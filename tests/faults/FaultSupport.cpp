/*
 * Sets up real Linux conditions for the fault tests: a preloaded shim, small or bind-mounted file
 * systems, writes refused by permission or size, paused processes, and file systems made in image
 * files. The tmpfs, bind and ext4 mounts first go through inPrivateMountNamespace(), which moves
 * into a namespace of its own once and remembers the outcome. Stick and Disk run system tools
 * through runProgram() and give back mount and loop device in their destructors. The mounting and
 * stopping helpers return false with a text in *reason, which a test can use to skip.
 */
#include "FaultSupport.h"

#include "CliRunner.h"
#include "platform/FileSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Faults {

namespace {

// The powers that let root past file permissions.
constexpr int OverridePowers[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// Version 3 of the kernel interface splits the capabilities over two words: data[0] holds numbers
// 0 to 31 and data[1] holds 32 to 63. The 0 in the header means the calling thread, not the whole
// process.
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

// The three numbers are 1, 2 and 3, so the mask is 2 + 4 + 8 = 14. They lie below 32, so the mask
// belongs to data[0] alone.
quint32 overrideMask()
{
    quint32 mask = 0;
    for (const int power : OverridePowers)
        mask |= 1u << power;
    return mask;
}

} // namespace

QString shimPath()
{
    return buildFolder() + QStringLiteral("/tests/faults/libvelmora-fault-shim.so");
}

QString helperPath()
{
    return buildFolder() + QStringLiteral("/tests/faults/velmora-fault-helper");
}

QProcessEnvironment shimEnvironment(const QMap<QString, QString>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), shimPath());
    // Under AddressSanitizer the preloaded library comes before its runtime.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Options already set are kept: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    if (!asan.isEmpty())
        asan += QLatin1Char(':');
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral("verify_asan_link_order=0"));
    for (auto it = variables.begin(); it != variables.end(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

namespace {

// Mounts made from here on stay inside this process and its children.
bool inPrivateMountNamespace(QString* reason)
{
    // -1 means not tried yet, 0 done, anything else the errno of the call that failed. The result
    // is kept, so later mounts share one namespace and a refusal is reported again without a new
    // try.
    static int unshared = -1;
    if (unshared < 0) {
        // A new namespace takes over how mounts propagate in the old one, where they are often
        // shared. Marking the whole tree private, from / down, keeps later mounts from spreading
        // back out.
        unshared =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? 0
                : errno;
    }
    if (unshared != 0) {
        *reason = QStringLiteral("no private mount namespace: %1").arg(SystemErrorText(unshared));
        return false;
    }
    return true;
}

} // namespace

bool mountSmallFileSystem(const QString& folder, qint64 bytes, QString* reason)
{
    if (!inPrivateMountNamespace(reason))
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("velmora-faults", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        *reason = QStringLiteral("cannot mount a small file system: %1").arg(SystemErrorText(errno));
        return false;
    }
    return true;
}

bool bindMount(const QString& folder, const QString& at, QString* reason)
{
    if (!inPrivateMountNamespace(reason))
        return false;
    // Without MS_REC, file systems mounted below folder are not shown at the second place.
    if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                nullptr) != 0) {
        *reason = QStringLiteral("cannot bind-mount a folder: %1").arg(SystemErrorText(errno));
        return false;
    }
    return true;
}

// Serves tmpfs and bind mounts alike. MNT_DETACH takes the mount off the folder at once even while
// a file there is open; the kernel lets it go with its last user.
void unmountSmallFileSystem(const QString& folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

void fillUp(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // On failure QVERIFY returns from this function, but not from the test that called it.
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'f');
    // Each size is written until a write fails or comes up short, then half of it is tried: 4096,
    // 2048 and so on down to 1, 13 sizes in all. The small writes use up room too small for a
    // whole block.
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
    // Root needs CAP_SETPCAP because dropPermissionOverrideInChild() takes powers out of the
    // bounding set, which the kernel refuses without it.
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
        // When root runs a program, its new permitted set is built from the inheritable and the
        // bounding set. The inheritable bits must go too, or the powers would come back at exec.
        data[0].effective &= ~overrideMask();
        data[0].permitted &= ~overrideMask();
        data[0].inheritable &= ~overrideMask();
        setCapabilities(data);
    }
}

// Clears the effective bits but leaves the permitted ones, since a thread may raise again only
// what it is still permitted; the destructor relies on this. The change applies to the calling
// thread, so the object must be destroyed on the thread that made it.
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
    // Just the soft limit is lowered. The hard limit stays as it is, so the destructor may raise
    // the soft one again without privilege.
    m_old = limit.rlim_cur;
    // Ignored before the limit drops: by default SIGXFSZ ends the process, while an ignored one
    // lets the write fail with EFBIG.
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
    // The limit goes back before the signal handler, so a write between the two steps cannot meet
    // the low limit with SIGXFSZ active again.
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

bool runProgram(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started; *output is then left as it was.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {

// Whether every thread of the process is stopped: "T" (or "t", traced) in
// /proc/PID/task/TID/stat, after the command's name in parentheses.
bool allThreadsStopped(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString& thread : threads) {
        QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end < 0 || end + 2 >= line.size())
            return false;
        // The last ')' ends the name, and the state follows after one blank: in "42 (a) b) T 1" it
        // is the T.
        const char state = line.at(end + 2);
        if (state != 'T' && state != 't')
            return false;
    }
    return true;
}

} // namespace

bool stopProcess(pid_t pid, QString* reason)
{
    if (::kill(pid, SIGSTOP) != 0) {
        *reason = QStringLiteral("cannot stop process %1: %2").arg(pid).arg(SystemErrorText(errno));
        return false;
    }
    const QDeadlineTimer deadline(60000);
    while (!allThreadsStopped(pid)) {
        if (deadline.hasExpired()) {
            *reason = QStringLiteral("process %1 did not stop within a minute").arg(pid);
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

namespace {

// An empty image file of the given size, for a file system to be made in.
bool makeImageFile(const QString& image, qint64 bytes, QString* reason)
{
    // WriteOnly empties a file already there and resize() extends it with zeros, so no old file
    // system is left in the image.
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
        *reason = QStringLiteral("cannot make the image file");
        return false;
    }
    return true;
}

// Attaches image to a free loop device. Another process (a test beside this
// one) may take the device losetup found before losetup attaches it: then it
// is asked again, for the next free one.
bool attachLoopDevice(const QString& image, QString* device, QString* reason)
{
    QString output;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (runProgram(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                       &output)) {
            *device = output.trimmed();
            return true;
        }
    }
    *reason = QStringLiteral("no loop device: ") + output;
    return false;
}

} // namespace

bool Stick::mount(const QString& kind, const QString& image, const QString& folder, QString* reason)
{
    m_folder = folder;
    // UnnamedFat starts with "FAT" too and gets the same tools; a kind that does not is treated as
    // exFAT.
    const bool fat = kind.startsWith(QLatin1String("FAT"));
    const QString maker = fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
    const QString driver = fat ? QStringLiteral("fusefat") : QStringLiteral("mount.exfat-fuse");
    if (::geteuid() != 0) {
        *reason = QStringLiteral("mounting a stick needs root");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
        *reason = QStringLiteral("there is no /dev/fuse here");
        return false;
    }
    for (const QString& tool : {maker, driver, QStringLiteral("fusermount")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty()) {
            *reason = tool + QStringLiteral(" is not installed (scripts/install-deps.sh --for-tests)");
            return false;
        }
    }
    QString output;
    // An image made before is the same stick plugged in again.
    if (!QFile::exists(image)) {
        if (!makeImageFile(image, 32 * 1024 * 1024, reason))
            return false;
        if (!runProgram(maker, {image}, &output)) {
            *reason = maker + QStringLiteral(" failed: ") + output;
            return false;
        }
    }
    QDir().mkpath(folder);
    QString device = image;
    if (!fat) {
        // The exFAT driver wants a block device: a loop device over the image.
        if (!attachLoopDevice(image, &device, reason))
            return false;
        // Kept before the driver runs, so the destructor detaches the device even when the mount
        // fails.
        m_loop = device;
    }
    const QStringList arguments =
        fat ? QStringList{QStringLiteral("-o"),
                          kind == QLatin1String(UnnamedFat) ? QStringLiteral("rw+,subtype=stick")
                                                            : QStringLiteral("rw+"),
                          device, folder}
            : QStringList{device, folder};
    if (!runProgram(driver, arguments, &output)) {
        *reason = driver + QStringLiteral(" could not mount the image: ") + output;
        return false;
    }
    m_mounted = true;
    return true;
}

// Unmounts before detaching, because the exFAT driver still uses the loop device. With -z an open
// file does not hold up the unmount. The image file stays, so a later mount() can use it again.
Stick::~Stick()
{
    if (m_mounted)
        runProgram(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), m_folder});
    if (!m_loop.isEmpty())
        runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
}

bool Disk::make(const QString& image, QString* reason)
{
    if (::geteuid() != 0) {
        *reason = QStringLiteral("a disk of its own needs root");
        return false;
    }
    if (!makeImageFile(image, 16 * 1024 * 1024, reason))
        return false;
    QString output;
    if (!runProgram(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image},
                    &output)) {
        *reason = QStringLiteral("mkfs.ext4 failed: ") + output;
        return false;
    }
    // m_loop is set only when a device was attached, so after a failure the destructor has none to
    // detach.
    return attachLoopDevice(image, &m_loop, reason);
}

// Needs a successful make() first, which sets m_loop. After unmount() it may be called again, with
// the same or another folder, and finds the disk's content as it was left.
bool Disk::mountAt(const QString& folder, QString* reason)
{
    if (!inPrivateMountNamespace(reason))
        return false;
    QDir().mkpath(folder);
    if (::mount(QFile::encodeName(m_loop).constData(), QFile::encodeName(folder).constData(), "ext4", 0,
                nullptr) != 0) {
        *reason = QStringLiteral("cannot mount %1: %2").arg(m_loop, SystemErrorText(errno));
        return false;
    }
    m_folder = folder;
    return true;
}

void Disk::unmount()
{
    const QByteArray folder = QFile::encodeName(m_folder);
    // A disk still busy (a file on it not yet let go) would stay mounted under
    // the next one mounted there: it is taken off the folder at once instead,
    // and let go when its last user is done.
    if (!m_folder.isEmpty() && ::umount2(folder.constData(), 0) != 0 && errno == EBUSY)
        ::umount2(folder.constData(), MNT_DETACH);
    // An empty m_folder makes a second unmount(), such as the destructor's, do nothing.
    m_folder.clear();
}

Disk::~Disk()
{
    unmount();
    if (!m_loop.isEmpty())
        runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
}

} // namespace Faults
