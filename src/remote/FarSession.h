#pragma once

#include "platform/Failure.h"
#include "remote/FarFolder.h"
#include "remote/Protocol.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>

// A conversation with `velmora-cli serve` on another computer, over ssh: the
// ssh process started for one far folder, greeted, and its standard input
// and output as the conversation's channel. ssh and its options come from
// VELMORA_SSH (default "ssh", split as a shell splits plain words), the
// far side's program from VELMORA_REMOTE_CLI (default "velmora-cli", a
// command text for the far shell). Whatever ends the conversation early (ssh
// not started, a host not reached, a login or a host key refused, no
// velmora-cli over there, the connection lost) is a failure that tells
// what ssh itself said.
class FarSession
{
public:
    FarSession();
    // Ends the conversation: the far side sees its input end and leaves.
    ~FarSession();
    FarSession(const FarSession&) = delete;
    FarSession& operator=(const FarSession&) = delete;

    // The program and the arguments the session starts for folder.
    static QStringList
    sshCommand(const FarFolder& folder,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // The far shell's command line that runs the far side for path.
    static QString remoteCommand(const QByteArray& path, const QString& program);
    // The words of a plain shell command line: blanks part them, single
    // quotes keep everything, double quotes all but a backslash before
    // '"', '\\', '$' or '`', and a backslash elsewhere keeps the character
    // after it. No expansion of any kind.
    static QStringList splitWords(const QString& text);
    // The text as one word for a POSIX shell, in single quotes.
    static QString shellQuoted(const QString& text);

    // Starts ssh and exchanges the greetings.
    MaybeFailure open(const FarFolder& folder);
    // Asked while the session waits for the far side; true gives up the
    // wait (and the conversation) with a failure.
    void setStopCheck(std::function<bool()> stop);
    ByteChannel& channel();
    // The ssh process, 0 before it started.
    qint64 processId() const;

private:
    class ProcessChannel;
    QProcess m_process;
    std::unique_ptr<ProcessChannel> m_channel;
};
