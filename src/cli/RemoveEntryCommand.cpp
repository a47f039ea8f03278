/*
 * Removes one entry by its number: the profile is read for a change, the row is taken out of the
 * list in memory, and the list is written back to the same path.
 */
#include "cli/RemoveEntryCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int RemoveEntryCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addPositionalArgument(QStringLiteral("N"),
                                 QCoreApplication::translate("velmora-cli", "The entry's number, from 1."));
    if (!parse(parser, QCoreApplication::translate("velmora-cli", "Removes one entry from a profile."), 2))
        return m_exit;
    const QString path = profilePath(parser);
    if (!readProfile(path, ProfileUse::Change))
        return m_exit;
    const int n = entryNumber(parser.positionalArguments().at(1));
    // Entries count from 1, so 0 is free to mean a refused number.
    if (n == 0)
        return m_exit;
    TextListModel& list = m_session.profileList();
    // Read before the removal, after which n would name the next row.
    const QString source = list.text(n);
    list.remove(n);
    if (const int code = writeProfile(path); code != ExitDone)
        return code;
    print(stdout, QCoreApplication::translate("velmora-cli", "Removed entry %1 (%2)\n").arg(n).arg(source));
    return ExitDone;
}
