#include "cli/AddEntryCommand.h"

#include "profile/ProfileEntry.h"

#include <QCommandLineParser>
#include <QFileInfo>

int AddEntryCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addOption({QStringLiteral("source"), QStringLiteral("The source folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("target"), QStringLiteral("The target folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("include"),
                      QStringLiteral("Extensions to include, comma-separated (default * for all)."),
                      QStringLiteral("LIST"), QStringLiteral("*")});
    parser.addOption({QStringLiteral("exclude"), QStringLiteral("Extensions to exclude, comma-separated."),
                      QStringLiteral("LIST")});
    parser.addOption(
        {QStringLiteral("no-subfolders"), QStringLiteral("Only the folders themselves take part.")});
    parser.addOption(
        {QStringLiteral("no-source-to-target"), QStringLiteral("Never copy from source to target.")});
    parser.addOption(
        {QStringLiteral("no-target-to-source"), QStringLiteral("Never copy from target to source.")});
    if (!parse(parser, QStringLiteral("Appends an entry to a profile, creating the profile when missing."),
               1))
        return m_exit;
    const QString source = parser.value(QStringLiteral("source"));
    const QString target = parser.value(QStringLiteral("target"));
    if (source.isEmpty() || target.isEmpty())
        return fail(QStringLiteral("add-entry needs --source DIR and --target DIR"));
    const QString path = profilePath(parser);
    if (QFileInfo::exists(path) && !readProfile(path, ProfileUse::Change))
        return m_exit;

    ProfileEntry entry;
    // A profile keeps full paths, so that it works from any current folder.
    entry.source = QFileInfo(source).absoluteFilePath();
    entry.target = QFileInfo(target).absoluteFilePath();
    entry.include = parser.value(QStringLiteral("include"));
    entry.exclude = parser.value(QStringLiteral("exclude"));
    entry.includeSubDirs = parser.isSet(QStringLiteral("no-subfolders")) ? 0 : 1;
    entry.sourceTarget = parser.isSet(QStringLiteral("no-source-to-target")) ? 0 : 1;
    entry.targetSource = parser.isSet(QStringLiteral("no-target-to-source")) ? 0 : 1;
    // Refused before the profile is touched: a text the profile would cut,
    // trim or read back otherwise.
    if (const MaybeFailure refusal = CheckStorable(entry))
        return fail(refusal->text);
    entry.appendRow(m_session.profileList());
    if (const int code = writeProfile(path); code != ExitDone)
        return code;
    print(stdout, QStringLiteral("Added entry %1: %2 <-> %3\n")
                      .arg(m_session.profileList().count())
                      .arg(entry.source, entry.target));
    return ExitDone;
}
