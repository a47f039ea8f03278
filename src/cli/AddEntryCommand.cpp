/*
 * Builds one profile entry from the command line and appends it to the profile. An existing
 * profile is first read into the session's list, the entry is then filled and checked, and the
 * list is changed and written back last. That order matters: a refusal at any check leaves the
 * file as it was, and an existing profile's entries must be in the list before the write.
 */
#include "cli/AddEntryCommand.h"

#include "profile/ProfileEntry.h"
#include "remote/FarFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

int AddEntryCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addOption({QStringLiteral("source"),
                      QCoreApplication::translate("velmora-cli", "The source folder."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("target"),
                      QCoreApplication::translate("velmora-cli", "The target folder."),
                      QStringLiteral("DIR")});
    // The default "*" applies when the option is absent; --exclude has no default and then reads
    // as "".
    parser.addOption({QStringLiteral("include"),
                      QCoreApplication::translate(
                          "velmora-cli", "Extensions to include, comma-separated (default * for all)."),
                      QStringLiteral("LIST"), QStringLiteral("*")});
    parser.addOption({QStringLiteral("exclude"),
                      QCoreApplication::translate("velmora-cli", "Extensions to exclude, comma-separated."),
                      QStringLiteral("LIST")});
    parser.addOption({QStringLiteral("no-subfolders"),
                      QCoreApplication::translate("velmora-cli", "Only the folders themselves take part.")});
    parser.addOption({QStringLiteral("no-source-to-target"),
                      QCoreApplication::translate("velmora-cli", "Never copy from source to target.")});
    parser.addOption({QStringLiteral("no-target-to-source"),
                      QCoreApplication::translate("velmora-cli", "Never copy from target to source.")});
    // False covers --help as well as bad usage; m_exit already holds the right code for either.
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli", "Appends an entry to a profile, creating the profile when missing."),
               1))
        return m_exit;
    const QString source = parser.value(QStringLiteral("source"));
    const QString target = parser.value(QStringLiteral("target"));
    // A missing option reads as an empty value, so this catches both "--source=" and no --source
    // at all.
    if (source.isEmpty() || target.isEmpty())
        return fail(
            QCoreApplication::translate("velmora-cli", "add-entry needs --source DIR and --target DIR"));
    const QString path = profilePath(parser);
    // A missing file skips the read, and the new entry goes into the list of a fresh session.
    // ProfileUse::Change refuses a file with bytes left over after its last whole entry.
    if (QFileInfo::exists(path) && !readProfile(path, ProfileUse::Change))
        return m_exit;

    ProfileEntry entry;
    // A profile keeps full paths, so that it works from any current folder;
    // a folder on another computer is kept as typed, and nothing about it is
    // looked up here.
    for (const auto& [typed, kept] : {std::pair{&source, &entry.source}, std::pair{&target, &entry.target}}) {
        // The source is checked before the target, and the first invalid one ends the command;
        // problem is read for Kind::Invalid alone.
        const FolderText text = ParseFolderText(*typed);
        if (text.kind == FolderText::Kind::Invalid)
            return fail(text.problem->text);
        *kept = text.kind == FolderText::Kind::Far ? *typed : QFileInfo(*typed).absoluteFilePath();
    }
    entry.include = parser.value(QStringLiteral("include"));
    entry.exclude = parser.value(QStringLiteral("exclude"));
    // The three switches are negative, so leaving them out gives 1: subfolders taken and both
    // directions on.
    entry.includeSubDirs = parser.isSet(QStringLiteral("no-subfolders")) ? 0 : 1;
    entry.sourceTarget = parser.isSet(QStringLiteral("no-source-to-target")) ? 0 : 1;
    entry.targetSource = parser.isSet(QStringLiteral("no-target-to-source")) ? 0 : 1;
    // Refused before the profile is touched: a text the profile would cut,
    // trim or read back otherwise.
    if (const MaybeFailure refusal = CheckStorable(entry))
        return fail(refusal->text);
    // This changes the list in memory; the file follows with writeProfile().
    entry.appendRow(m_session.profileList());
    if (const int code = writeProfile(path); code != ExitDone)
        return code;
    // The count after appending is the new entry's number: a profile of three reports entry 4.
    // Both folders go into one arg() call, so a "%3" within the source's name is not replaced by
    // the target.
    print(stdout, QCoreApplication::translate("velmora-cli", "Added entry %1: %2 <-> %3\n")
                      .arg(m_session.profileList().count())
                      .arg(entry.source, entry.target));
    return ExitDone;
}
