/*
 * Runs ssh as a child process and holds the conversation with the far side over its standard input
 * and output. open() builds the command line, starts it and exchanges greetings; after that the
 * frames go through channel(). ProcessChannel turns QProcess's buffered input and output into
 * calls that return when all bytes have passed, or with a failure. It waits in short slices so
 * that a stop check can break in, and a stop check meant to cover the greetings must be set before
 * open().
 */
#include "remote/FarSession.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// How long one wait for the far side lasts before the stop check is asked again.
constexpr int WaitSliceMs = 100;

} // namespace

// The ssh process's standard output and input. Once ssh has ended, every
// read and write fails with what ssh wrote on its standard error.
class FarSession::ProcessChannel final : public ByteChannel
{
public:
    explicit ProcessChannel(QProcess& process) : m_process(process) {}

    void setHost(const QString& host) { m_host = host; }

    // An empty function means that nothing can stop the conversation.
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }

    MaybeFailure writeAll(const char* data, size_t size) override
    {
        if (m_process.state() != QProcess::Running)
            return ended();
        // This only fills QProcess's buffer; the loop below hands the bytes to ssh.
        if (m_process.write(data, qint64(size)) != qint64(size))
            return ended();
        // The far side's answers are read into the process's buffer while
        // the requests go out, so neither side waits on the other.
        while (m_process.bytesToWrite() > 0) {
            if (m_process.waitForBytesWritten(WaitSliceMs))
                continue;
            if (m_process.state() != QProcess::Running)
                return ended();
            // Asked only after a slice in which nothing could be written, so a transfer that moves
            // on is not broken off here.
            if (m_stop && m_stop())
                return stopped();
        }
        return std::nullopt;
    }

    MaybeFailure readExactly(char* data, size_t size) override
    {
        while (size > 0) {
            // read gives what has arrived, perhaps less than asked: of 10 bytes wanted, 4 may come
            // now and 6 in a later round.
            const qint64 got = m_process.read(data, qint64(size));
            if (got > 0) {
                data += got;
                size -= size_t(got);
                continue;
            }
            // ssh may have ended with its last output still in the buffer, so the end counts only
            // once that has been read.
            if (m_process.state() != QProcess::Running && m_process.bytesAvailable() == 0)
                return ended();
            // When the wait fails because ssh ended, the next round finds that out above.
            if (!m_process.waitForReadyRead(WaitSliceMs) && m_stop && m_stop())
                return stopped();
        }
        return std::nullopt;
    }

private:
    Failure stopped()
    {
        // The stop may fall in the middle of a frame, after which the byte stream cannot be taken
        // up again, so ssh is ended as well. ECANCELED lets a caller tell this from a lost
        // connection.
        m_process.kill();
        m_process.waitForFinished(-1);
        return Failure::withText(
            QCoreApplication::translate("FarSession", "the conversation with %1 was stopped").arg(m_host),
            ECANCELED);
    }

    Failure ended()
    {
        // The exit code and all of the standard error are there only after the process has
        // finished.
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(-1);
        const QString said = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        // A program that never started has no exit code to tell, so this case comes first.
        if (m_process.error() == QProcess::FailedToStart)
            return Failure::withText(QCoreApplication::translate("FarSession", "%1 could not be started: %2")
                                         .arg(m_process.program(), m_process.errorString()));
        const QString how =
            m_process.exitStatus() == QProcess::CrashExit
                ? QCoreApplication::translate("FarSession", "the connection to %1 was lost (ssh was ended)")
                      .arg(m_host)
                : QCoreApplication::translate("FarSession", "the connection to %1 ended (ssh exit code %2)")
                      .arg(m_host)
                      .arg(m_process.exitCode());
        // Reads, for instance, "the connection to box ended (ssh exit code 255): Permission
        // denied".
        return Failure::withText(said.isEmpty() ? how : how + QStringLiteral(": ") + said);
    }

    QProcess& m_process;
    QString m_host;
    std::function<bool()> m_stop;
};

FarSession::FarSession() : m_channel(std::make_unique<ProcessChannel>(m_process))
{
    // ssh's messages must not mix with the frames on standard output; ended() reads them from
    // standard error.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

FarSession::~FarSession()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The far side sees the end of its input between two frames, which ServeFarFolder takes as a
    // normal end. Only if ssh has not ended after five seconds is it killed.
    m_process.closeWriteChannel();
    // The far side leaves at the end of its input; ssh follows.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

QStringList FarSession::splitWords(const QString& text)
{
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that '' yields an empty word instead of none.
    bool inWord = false;
    QChar quote; // the quote open, if any
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (quote == QLatin1Char('"')) {
            // Within double quotes a backslash escapes only the four characters listed below;
            // before another one it stays, so "\n" remains two characters.
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                     QStringLiteral("\"\\$`").contains(text.at(i + 1)))
                word += text.at(++i);
            else
                word += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('\\') && i + 1 < text.size())
                word += text.at(++i);
            else
                word += c;
        }
    }
    // Also adds a word whose quote was never closed, running to the end of the text.
    if (inWord)
        words << word;
    return words;
}

QString FarSession::shellQuoted(const QString& text)
{
    QString quoted = text;
    // A single quote cannot be escaped within single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString FarSession::remoteCommand(const QByteArray& path, const QString& program)
{
    // ssh hands the command to the far user's shell as one string, so the path is quoted, which
    // also keeps that shell from expanding a leading "~". The "--" keeps a path that begins with
    // '-' from being read as an option. The program is not quoted and may hold several words.
    return program + QStringLiteral(" serve -- ") + shellQuoted(QFile::decodeName(path));
}

// With neither variable set, user ann, host box, port 2222 and path /srv/a give: ssh -T -p 2222 --
// ann@box velmora-cli serve -- '/srv/a'. Port 0 leaves out -p.
QStringList FarSession::sshCommand(const FarFolder& folder, const QProcessEnvironment& environment)
{
    QStringList command = splitWords(environment.value(QStringLiteral("VELMORA_SSH")));
    if (command.isEmpty())
        command = {QStringLiteral("ssh")};
    QString program = environment.value(QStringLiteral("VELMORA_REMOTE_CLI")).trimmed();
    if (program.isEmpty())
        program = QStringLiteral("velmora-cli");
    // No terminal: the conversation is bytes, and ssh then never takes a
    // byte of it for its escape character.
    command << QStringLiteral("-T");
    if (folder.port > 0)
        command << QStringLiteral("-p") << QString::number(folder.port);
    command << QStringLiteral("--") << folder.destination() << remoteCommand(folder.path, program);
    return command;
}

MaybeFailure FarSession::open(const FarFolder& folder)
{
    QStringList command = sshCommand(folder);
    // sshCommand puts at least "ssh" in front, so the list is not empty here.
    const QString program = command.takeFirst();
    m_channel->setHost(folder.host);
    m_process.start(program, command);
    // Tells only that ssh itself runs. A login that fails, or a far program that is missing, shows
    // in the greetings below.
    if (!m_process.waitForStarted(-1))
        return Failure::withText(QCoreApplication::translate("FarSession", "%1 could not be started: %2")
                                     .arg(program, m_process.errorString()));
    if (MaybeFailure failure = SendGreeting(*m_channel))
        return failure;
    return ReceiveGreeting(*m_channel);
}

void FarSession::setStopCheck(std::function<bool()> stop)
{
    m_channel->setStopCheck(std::move(stop));
}

ByteChannel& FarSession::channel()
{
    return *m_channel;
}

qint64 FarSession::processId() const
{
    // 0 while no process is running.
    return m_process.processId();
}
