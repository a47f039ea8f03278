#include "cli/ServeCommand.h"

#include "cli/Command.h"
#include "remote/FarServer.h"
#include "remote/Protocol.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char ServeUsage[] = QT_TRANSLATE_NOOP(
    "velmora-cli", "Usage: velmora-cli serve [--] FOLDER\n"
                   "\n"
                   "The far side of a folder on another computer: Velmora Backup starts it over ssh\n"
                   "on the computer that holds FOLDER, and speaks to it on standard input and\n"
                   "output. It answers only questions about FOLDER and what lies inside it, and\n"
                   "writes, removes and moves files only inside it; it never follows a link out\n"
                   "of it and runs nothing else. It is not meant to be started\n"
                   "by hand. A FOLDER that begins with \"~/\" is in the home folder.\n");

} // namespace

int RunServeCommand(const QStringList& arguments)
{
    QStringList rest = arguments.mid(2);
    if (!rest.isEmpty() && (rest.front() == QLatin1String("--help") || rest.front() == QLatin1String("-h"))) {
        print(stdout, QCoreApplication::translate("velmora-cli", ServeUsage));
        return ExitDone;
    }
    if (!rest.isEmpty() && rest.front() == QLatin1String("--"))
        rest.removeFirst();
    if (rest.size() != 1 || rest.front().isEmpty())
        return Command::fail(QCoreApplication::translate(
            "velmora-cli", "serve takes one folder; try 'velmora-cli serve --help'"));
    QByteArray folder = QFile::encodeName(rest.front());
    // The near side quotes the folder for the far shell, which therefore
    // does not expand "~" itself.
    if (folder == "~" || folder.startsWith("~/"))
        folder = qgetenv("HOME") + folder.mid(1);
    // Standard output is the conversation: whatever else would write there
    // (a library's message) goes to standard error instead.
    const int conversation = ::dup(STDOUT_FILENO);
    if (conversation < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return Command::fail(
            QCoreApplication::translate("velmora-cli", "serve: no standard output to answer on"));
    // A near side that went away ends the conversation with a failed write,
    // so that a file half received is cleared away rather than left behind
    // by a process ended by the signal.
    ::signal(SIGPIPE, SIG_IGN);
    DescriptorChannel channel(STDIN_FILENO, conversation);
    const MaybeFailure failure = ServeFarFolder(folder, channel);
    ::close(conversation);
    if (failure) {
        print(stderr, QStringLiteral("velmora-cli serve: %1\n").arg(failure->text));
        return ExitFailures;
    }
    return ExitDone;
}
