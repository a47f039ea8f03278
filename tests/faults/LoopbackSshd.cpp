#include "LoopbackSshd.h"

#include "CliRunner.h"
#include "FaultSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Faults {

namespace {

// A loopback port no one listens on at the moment it is asked.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 here, which makes the kernel choose a free one at bind; getsockname() then
    // tells which. On failure the function returns 0.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The ids of the processes whose parent is parent.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = ReadWholeFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const qsizetype end = stat.lastIndexOf(')');
        if (end < 0)
            continue;
        // Skipping ") " leaves the state first and the parent second: "57 (ssh d) S 41 57" gives
        // "S", "41", "57", so the parent is 41.
        const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children << pid;
    }
    return children;
}

} // namespace

bool WriteWholeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// A file that cannot be opened reads as empty. childrenOf() counts on this for a process that ends
// between the listing and the read.
QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LoopbackSshd::~LoopbackSshd()
{
    if (m_sshd.state() != QProcess::NotRunning) {
        m_sshd.terminate();
        // Waits without a limit, so that sshd is gone before the folder with its keys is removed.
        m_sshd.waitForFinished(-1);
    }
}

QString LoopbackSshd::clientConfig(const QString& name, const QString& knownHosts)
{
    const QString path = keyPath(name);
    // BatchMode makes ssh fail instead of asking, which would hang a test. IdentitiesOnly keeps an
    // agent's other keys out, and /dev/null as the global file keeps out host keys the machine
    // itself trusts.
    const QByteArray config = "IdentityFile " + QFile::encodeName(keyPath(QStringLiteral("user_key"))) +
                              "\nIdentitiesOnly yes\nBatchMode yes\nStrictHostKeyChecking yes\n"
                              "UserKnownHostsFile " +
                              QFile::encodeName(knownHosts) + "\nGlobalKnownHostsFile /dev/null\n";
    return WriteWholeFile(path, config) ? path : QString();
}

void LoopbackSshd::useClient(const QString& config, const QString& remoteCli)
{
    // Changes this process's own environment, so programs started later inherit it, while those
    // already running keep what they had.
    qputenv("VELMORA_SSH", "ssh -F " + QFile::encodeName(config));
    // sshd sets HOME from the user's account, so the default command puts the test's home back
    // before the far side starts.
    const QString cli = remoteCli.isEmpty()
                            ? QStringLiteral("env HOME=%1 %2").arg(TestEnvironment::home(), cliPath())
                            : remoteCli;
    qputenv("VELMORA_REMOTE_CLI", QFile::encodeName(cli));
}

void LoopbackSshd::useDefaultClient()
{
    useClient(keyPath(QStringLiteral("ssh_config")));
}

FarFolder LoopbackSshd::farFolder(const QByteArray& path) const
{
    FarFolder far;
    far.user = m_user;
    far.host = QStringLiteral("127.0.0.1");
    far.port = m_port;
    far.path = path;
    return far;
}

QList<qint64> LoopbackSshd::sessionProcesses() const
{
    QList<qint64> found;
    // Walks down generation by generation and leaves out sshd itself: with sshd 41, its child 57
    // and that one's child 60, the result is 57, 60. It needs a running sshd, as processId() is 0
    // otherwise.
    QList<qint64> parents{m_sshd.processId()};
    while (!parents.isEmpty()) {
        const QList<qint64> children = childrenOf(parents.takeFirst());
        found << children;
        parents << children;
    }
    return found;
}

bool LoopbackSshd::start()
{
    const passwd* account = ::getpwuid(::geteuid());
    if (!account || !m_keys.isValid()) {
        m_reason = QStringLiteral("no account or no temporary folder for the keys");
        return false;
    }
    m_user = QString::fromLocal8Bit(account->pw_name);
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/sshd"))) {
        m_reason = QStringLiteral("no sshd (openssh-server; scripts/install-deps.sh --for-tests)");
        return false;
    }
    QString output;
    for (const QString& key :
         {QStringLiteral("host_key"), QStringLiteral("user_key"), QStringLiteral("other_host_key")}) {
        if (!runProgram(QStringLiteral("ssh-keygen"),
                        {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                         QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyPath(key)},
                        &output)) {
            m_reason = QStringLiteral("ssh-keygen failed: ") + output;
            return false;
        }
    }
    if (!WriteWholeFile(keyPath(QStringLiteral("authorized_keys")),
                        ReadWholeFile(keyPath(QStringLiteral("user_key.pub"))))) {
        m_reason = QStringLiteral("authorized_keys cannot be written");
        return false;
    }
    // sshd's unprivileged child works in this empty folder.
    if (::geteuid() == 0 && !QDir().mkpath(QStringLiteral("/run/sshd"))) {
        m_reason = QStringLiteral("sshd needs /run/sshd, which cannot be made");
        return false;
    }
    m_port = freeLoopbackPort();
    // StrictModes no stops sshd from refusing authorized_keys over the ownership or modes of the
    // folders above it. PermitRootLogin lets root in by key, for tests run as root.
    const QByteArray config =
        "Port " + QByteArray::number(m_port) + "\nListenAddress 127.0.0.1\nHostKey " +
        QFile::encodeName(keyPath(QStringLiteral("host_key"))) + "\nAuthorizedKeysFile " +
        QFile::encodeName(keyPath(QStringLiteral("authorized_keys"))) + "\nPidFile " +
        QFile::encodeName(keyPath(QStringLiteral("sshd.pid"))) +
        "\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
        "KbdInteractiveAuthentication no\n";
    if (!WriteWholeFile(keyPath(QStringLiteral("sshd_config")), config)) {
        m_reason = QStringLiteral("sshd_config cannot be written");
        return false;
    }
    // The far side meets the permissions anyone would, even as root.
    m_sshd.setChildProcessModifier(dropPermissionOverrideInChild);
    // With -e sshd logs to its error channel; merged, the wait below sees those lines. -D keeps it
    // in the foreground, so m_sshd stays the listening process.
    m_sshd.setProcessChannelMode(QProcess::MergedChannels);
    m_sshd.start(QStringLiteral("/usr/sbin/sshd"),
                 {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                  keyPath(QStringLiteral("sshd_config"))});
    QByteArray said;
    // The text may arrive in pieces, so all of it so far is searched. If sshd exits or cannot be
    // started, waitForReadyRead() returns false and the loop ends with what it said.
    while (!said.contains("Server listening on")) {
        if (!m_sshd.waitForReadyRead(-1)) {
            m_reason =
                QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(said + m_sshd.readAll());
            return false;
        }
        said += m_sshd.readAll();
    }
    const QByteArray hostKey = ReadWholeFile(keyPath(QStringLiteral("host_key.pub")));
    const QByteArray otherKey = ReadWholeFile(keyPath(QStringLiteral("other_host_key.pub")));
    const QByteArray host = "[127.0.0.1]:" + QByteArray::number(m_port) + ' ';
    if (!WriteWholeFile(keyPath(QStringLiteral("known_hosts")), host + hostKey) ||
        !WriteWholeFile(keyPath(QStringLiteral("wrong_known_hosts")), host + otherKey)) {
        m_reason = QStringLiteral("known_hosts cannot be written");
        return false;
    }
    if (clientConfig(QStringLiteral("ssh_config"), keyPath(QStringLiteral("known_hosts"))).isEmpty()) {
        m_reason = QStringLiteral("the client configuration cannot be written");
        return false;
    }
    // Done last, so a start() that fails leaves both variables as they were.
    useDefaultClient();
    return true;
}

} // namespace Faults
