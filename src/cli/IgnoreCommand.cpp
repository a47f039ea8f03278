/*
 * Shows or edits the ignore patterns of one profile entry. execute settles the options, the
 * profile and the entry number first and then goes one of two ways. A change reads the source
 * folder's lines, alters the list in memory and writes it back, stopping at the first failure.
 * Showing reads the files of both folders, goes on past a failure and keeps it in the exit code.
 */
#include "cli/IgnoreCommand.h"

#include "profile/IgnoreFile.h"
#include "profile/ProfileEntry.h"
#include "remote/FarFolder.h"
#include "session/ListViewModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int IgnoreCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addPositionalArgument(QStringLiteral("ENTRY"),
                                 QCoreApplication::translate("velmora-cli", "The entry's number, from 1."));
    parser.addOption(
        {QStringLiteral("add"),
         QCoreApplication::translate("velmora-cli", "Add PATTERN to the source folder's .velmoraignore."),
         QStringLiteral("PATTERN")});
    parser.addOption({QStringLiteral("remove"),
                      QCoreApplication::translate("velmora-cli",
                                                  "Remove PATTERN from the source folder's .velmoraignore."),
                      QStringLiteral("PATTERN")});
    parser.addOption(
        {QStringLiteral("list"),
         QCoreApplication::translate("velmora-cli", "Show both folders' patterns (the default).")});
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli",
                   "Shows or changes what an entry leaves out: the patterns of the "
                   ".velmoraignore file at the top of its folders, in the syntax of .gitignore."),
               2))
        return m_exit;
    // Each flag counts as 0 or 1, so --add with --remove gives 2 and is refused. None at all gives
    // 0 and ends in the listing below, just as --list does.
    const int chosen = int(parser.isSet(QStringLiteral("add"))) +
                       int(parser.isSet(QStringLiteral("remove"))) +
                       int(parser.isSet(QStringLiteral("list")));
    if (chosen > 1)
        return fail(
            QCoreApplication::translate("velmora-cli", "--add, --remove and --list exclude each other"));
    const QString path = profilePath(parser);
    if (!readProfile(path))
        return m_exit;
    // Entries count from 1, so 0 stands for a number that was refused, and m_exit is what to
    // return for it.
    const int n = entryNumber(parser.positionalArguments().at(1));
    if (n == 0)
        return m_exit;
    const ProfileEntry entry = ProfileEntry::fromRow(m_session.profileList(), n);

    if (parser.isSet(QStringLiteral("add")) || parser.isSet(QStringLiteral("remove"))) {
        const bool add = parser.isSet(QStringLiteral("add"));
        const QString pattern = parser.value(add ? QStringLiteral("add") : QStringLiteral("remove"));
        // The file would be written on this computer, under a name that only
        // reads like the far folder.
        if (ParseFolderText(entry.source).kind != FolderText::Kind::Local)
            return fail(QCoreApplication::translate("velmora-cli",
                                                    "%1 is a folder on another computer: its patterns cannot "
                                                    "be changed from here yet")
                            .arg(entry.source));
        QStringList lines;
        if (MaybeFailure failure = ReadIgnoreFile(entry.source, &lines))
            return fail(failure->text);
        // Patterns are compared as exact text, so "build" and "build/" are two different ones.
        // Adding a pattern that is there succeeds without writing, so a script may repeat the
        // command; removing one that is not there is an error.
        if (add && lines.contains(pattern)) {
            print(stdout, QCoreApplication::translate("velmora-cli", "Already there: %1\n").arg(pattern));
            return ExitDone;
        }
        if (!add && !lines.contains(pattern))
            return fail(QCoreApplication::translate("velmora-cli", "%1 holds no pattern '%2'")
                            .arg(IgnoreFilePath(entry.source), pattern));
        // A new pattern goes to the end, and its place matters: in .gitignore syntax the last
        // pattern that matches decides. Removing takes out every repeat of the pattern, not just
        // the first.
        if (add)
            lines << pattern;
        else
            lines.removeAll(pattern);
        if (MaybeFailure failure = WriteIgnoreFile(entry.source, lines))
            return fail(QCoreApplication::translate("velmora-cli", "%1 not written: %2")
                            .arg(IgnoreFilePath(entry.source), failure->text));
        print(stdout, (add ? QCoreApplication::translate("velmora-cli", "Added to %1: %2\n")
                           : QCoreApplication::translate("velmora-cli", "Removed from %1: %2\n"))
                          .arg(IgnoreFilePath(entry.source), pattern));
        return ExitDone;
    }

    // One unreadable file does not hide the other folder's patterns. Its error goes to stderr, the
    // loop goes on, and the code stays ExitFailures even when the second file reads well.
    int exitCode = ExitDone;
    for (const QString& folder : {entry.source, entry.target}) {
        QStringList lines;
        print(stdout, IgnoreFilePath(folder) + QStringLiteral(":\n"));
        if (MaybeFailure failure = ReadIgnoreFile(folder, &lines)) {
            print(stderr, QStringLiteral("velmora-cli: %1\n").arg(failure->text));
            exitCode = ExitFailures;
            continue;
        }
        if (lines.isEmpty())
            print(stdout, QCoreApplication::translate("velmora-cli", "  (no patterns)\n"));
        for (const QString& line : lines)
            print(stdout, QStringLiteral("  %1\n").arg(line));
    }
    return exitCode;
}
