/*
 * Turns the command line into one command and runs it, giving back the process's exit code.
 * RunCommandLineTool looks at the word after the program's name and deals with serve, help and
 * version itself; another word goes to commandNamed, which builds the matching Command or gives
 * nullptr. The order of the tests matters, because the special forms of help have to be tried
 * before the general one. The usage text is a constant that is translated when it is printed.
 */
#include "cli/CommandLineTool.h"

#include "cli/AddEntryCommand.h"
#include "cli/CopyAllCommand.h"
#include "cli/EntriesCommand.h"
#include "cli/IgnoreCommand.h"
#include "cli/OptionsCommand.h"
#include "cli/RemoveEntryCommand.h"
#include "cli/ScanCommand.h"
#include "cli/ScheduleCommand.h"
#include "cli/ServeCommand.h"
#include "cli/TrustCommand.h"
#include "cli/UndoCommand.h"
#include "remote/FarWalkOverSsh.h"

#include <QCoreApplication>

#include <memory>

namespace {

// QT_TRANSLATE_NOOP only marks the text for the translation tools; the lookup happens in
// QCoreApplication::translate, whose context must stay "velmora-cli" as here, or the untranslated
// text is printed. The list of commands is kept by hand, so a command added to commandNamed needs
// its line here too.
const char ToolUsage[] = QT_TRANSLATE_NOOP(
    "velmora-cli", "Usage: velmora-cli COMMAND [OPTIONS]\n"
                   "\n"
                   "Scans and synchronises the folder pairs of a Velmora Backup profile (.pfl)\n"
                   "without a window, for scripts, cron jobs and systemd timers.\n"
                   "\n"
                   "Commands:\n"
                   "  scan PROFILE          list what would travel each way\n"
                   "  sync PROFILE          scan, then copy every listed file the entry allows\n"
                   "  copy-all PROFILE      copy whole folders one way, without comparing\n"
                   "  entries PROFILE       list the profile's entries\n"
                   "  add-entry PROFILE     append an entry (creates the profile when missing)\n"
                   "  remove-entry PROFILE N  remove entry N\n"
                   "  options PROFILE       show or set memory, versions, links, empty folders\n"
                   "  schedule PROFILE      show or set when it runs by itself (systemd user units)\n"
                   "  undo PROFILE          revert the last synchronization\n"
                   "  trust PROFILE         let the window run it unasked (--revoke: no more)\n"
                   "  ignore PROFILE N      show or change what entry N leaves out (.velmoraignore)\n"
                   "  serve FOLDER          the far side of a folder on another computer (started\n"
                   "                        over ssh by Velmora Backup, not by hand)\n"
                   "\n"
                   "  help [COMMAND]        this help, or that command's own\n"
                   "\n"
                   "Options:\n"
                   "  -h, --help            this help; COMMAND --help for a command's own\n"
                   "  -V, --version         the program's version\n"
                   "\n"
                   "scan, sync and copy-all print a summary on stdout (scan and sync --dry-run\n"
                   "also the lists of files); -q/--quiet prints nothing there, -v/--verbose every\n"
                   "file. Failed copies and skipped entries always go to stderr. --json prints\n"
                   "one JSON document on stdout instead.\n"
                   "\n"
                   "Exit codes: 0 all done, 1 some copies failed, an entry was skipped or the\n"
                   "profile is damaged, 2 bad usage or an unreadable profile, 130 cancelled\n"
                   "(Ctrl-C), 143 ended by SIGTERM.\n");

// The match is exact and case-sensitive, so "Scan" gives nullptr, which a caller must test for
// before run(). The command gets the whole argument list, program name and command word included.
// serve is not known here, because it runs without a Command.
std::unique_ptr<Command> commandNamed(const QString& name, const QStringList& arguments)
{
    if (name == QLatin1String("scan"))
        return std::make_unique<ScanCommand>(arguments, ScanCommand::Then::Stop);
    // sync is the same command as scan, told to go on to the synchronisation instead of stopping
    // at the lists.
    if (name == QLatin1String("sync"))
        return std::make_unique<ScanCommand>(arguments, ScanCommand::Then::Synchronize);
    if (name == QLatin1String("copy-all"))
        return std::make_unique<CopyAllCommand>(arguments);
    if (name == QLatin1String("entries"))
        return std::make_unique<EntriesCommand>(arguments);
    if (name == QLatin1String("add-entry"))
        return std::make_unique<AddEntryCommand>(arguments);
    if (name == QLatin1String("remove-entry"))
        return std::make_unique<RemoveEntryCommand>(arguments);
    if (name == QLatin1String("options"))
        return std::make_unique<OptionsCommand>(arguments);
    if (name == QLatin1String("schedule"))
        return std::make_unique<ScheduleCommand>(arguments);
    if (name == QLatin1String("undo"))
        return std::make_unique<UndoCommand>(arguments);
    if (name == QLatin1String("trust"))
        return std::make_unique<TrustCommand>(arguments);
    if (name == QLatin1String("ignore"))
        return std::make_unique<IgnoreCommand>(arguments);
    return nullptr;
}

} // namespace

int RunCommandLineTool(const QStringList& arguments)
{
    // The first argument is the program's name, so fewer than two means no command was given. That
    // is a usage error: the text goes to stderr, which leaves stdout empty for a script, whereas
    // help that was asked for goes to stdout with ExitDone.
    if (arguments.size() < 2) {
        print(stderr, QCoreApplication::translate("velmora-cli", ToolUsage));
        return ExitUsage;
    }
    const QString& name = arguments.at(1);
    // An entry's folder may be on another computer.
    InstallFarWalkOverSsh();
    // The far side answers on standard output with no session of its own.
    if (name == QLatin1String("serve"))
        return RunServeCommand(arguments);
    // This has to come before the general help COMMAND branch: commandNamed has no serve and would
    // lead to the unknown command message.
    if (name == QLatin1String("help") && arguments.size() > 2 && arguments.at(2) == QLatin1String("serve"))
        return RunServeCommand({arguments.at(0), arguments.at(2), QStringLiteral("--help")});
    // help COMMAND: that command's own help, as COMMAND --help gives it.
    if (name == QLatin1String("help") && arguments.size() > 2 &&
        !arguments.at(2).startsWith(QLatin1Char('-'))) {
        // "help sync" becomes program, sync, --help. A second word that starts with a dash, as in
        // "help --json", does not get here and is answered with the tool's own help below.
        const QStringList asked{arguments.at(0), arguments.at(2), QStringLiteral("--help")};
        const std::unique_ptr<Command> command = commandNamed(asked.at(1), asked);
        if (!command)
            return Command::fail(
                QCoreApplication::translate("velmora-cli", "unknown command '%1'; try 'velmora-cli --help'")
                    .arg(asked.at(1)));
        return command->run();
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        print(stdout, QCoreApplication::translate("velmora-cli", ToolUsage));
        return ExitDone;
    }
    if (name == QLatin1String("--version") || name == QLatin1String("-V")) {
        print(stdout, QStringLiteral("velmora-cli %1\n").arg(QStringLiteral(VELMORA_VERSION)));
        return ExitDone;
    }
    // The command has to be the first word: with "--quiet scan" the name looked up is --quiet,
    // which is refused as unknown.
    const std::unique_ptr<Command> command = commandNamed(name, arguments);
    if (!command)
        return Command::fail(
            QCoreApplication::translate("velmora-cli", "unknown command '%1'; try 'velmora-cli --help'")
                .arg(name));
    return command->run();
}
