#pragma once

#include "remote/FarFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace Faults {

// A real sshd on the loopback, with its own host key, the test user's key as
// the only one it takes, and a client configuration that trusts only its
// host key, for the tests of a folder on another computer. The far side is
// the velmora-cli just built, run with the test's home. sshd runs without
// root's power to override permissions, so that a folder it may not read is
// one.
class LoopbackSshd
{
public:
    LoopbackSshd() = default;
    ~LoopbackSshd();
    LoopbackSshd(const LoopbackSshd&) = delete;
    LoopbackSshd& operator=(const LoopbackSshd&) = delete;

    // Starts sshd and points VELMORA_SSH and VELMORA_REMOTE_CLI at it; false
    // with reason() when it cannot be had here.
    bool start();
    QString reason() const { return m_reason; }

    QString keyPath(const QString& name) const { return m_keys.filePath(name); }
    // A client configuration with this user's key, trusting the host keys of
    // knownHosts only ("known_hosts" holds sshd's, "wrong_known_hosts"
    // another one).
    QString clientConfig(const QString& name, const QString& knownHosts);
    // The client configuration and the far command the near side uses; an
    // empty remoteCli is the velmora-cli just built.
    void useClient(const QString& config, const QString& remoteCli = QString());
    // The default client, as start() left it.
    void useDefaultClient();
    FarFolder farFolder(const QByteArray& path) const;
    // The processes sshd started for its connections that still run: the
    // far sides of the sessions and their ssh session children.
    QList<qint64> sessionProcesses() const;

private:
    QTemporaryDir m_keys;
    QProcess m_sshd;
    int m_port = 0;
    QString m_user;
    QString m_reason;
};

bool WriteWholeFile(const QString& path, const QByteArray& content);
QByteArray ReadWholeFile(const QString& path);

} // namespace Faults
