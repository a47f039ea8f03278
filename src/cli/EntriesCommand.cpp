/*
 * Lists a profile's entries without scanning the folders they name. A first pass over the list
 * turns damaged entries into notices, and the exit code is then taken from the notices the host
 * has gathered so far. A second pass builds either JSON or a table from the same ProfileEntry
 * values. The order matters, because the JSON document contains both the notices and the exit
 * code.
 */
#include "cli/EntriesCommand.h"

#include "profile/ProfileEntry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int EntriesCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    addJsonOption(parser);
    if (!parse(parser, QCoreApplication::translate("velmora-cli", "Lists the entries of a profile."), 1))
        return m_exit;
    if (!readProfile(profilePath(parser)))
        return m_exit;
    const TextListModel& list = m_session.profileList();
    // Rows count from 1, and the same number appears in the notice, in the JSON "number" and in
    // the table's first column.
    for (int i = 1; i <= list.count(); ++i) {
        // The entry is only reported here, not taken out: the passes below still list it, so the
        // numbers of the entries after it do not shift.
        if (IsDamagedEntry(list.text(i), list.subItem(i, 1)))
            m_host.showNotice(
                {QCoreApplication::translate("velmora-cli", "Entry %1: ").arg(i) +
                     DamagedEntryNotice(
                         list.text(i), list.subItem(i, 1),
                         QCoreApplication::translate("velmora-cli", "It is neither scanned nor copied.")),
                 QString(), Prompter::Icon::Warning});
    }
    // A damaged profile is listed as far as it reads, and the exit code says
    // that it is damaged.
    const int exitCode = m_host.notices().isEmpty() ? ExitDone : ExitFailures;
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray rows;
        for (int i = 1; i <= list.count(); ++i) {
            const ProfileEntry e = ProfileEntry::fromRow(list, i);
            // Subfolders count as included for any value but 0, while a direction is on for the
            // value 1 alone: a stored 2 would read as true for the first and false for the second.
            rows.append(QJsonObject{{QStringLiteral("number"), i},
                                    {QStringLiteral("source"), e.source},
                                    {QStringLiteral("target"), e.target},
                                    {QStringLiteral("include"), e.include},
                                    {QStringLiteral("exclude"), e.exclude},
                                    {QStringLiteral("includeSubfolders"), e.includeSubDirs != 0},
                                    {QStringLiteral("sourceToTarget"), e.sourceTarget == 1},
                                    {QStringLiteral("targetToSource"), e.targetSource == 1}});
        }
        // The notices and the exit code are repeated in the document, so a script can read the
        // whole result from stdout.
        const QJsonObject document{{QStringLiteral("entries"), rows},
                                   {QStringLiteral("notices"), QJsonArray::fromStringList(m_host.notices())},
                                   {QStringLiteral("exitCode"), exitCode},
                                   {QStringLiteral("schemaVersion"), JsonSchemaVersion}};
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
        return exitCode;
    }
    std::vector<QStringList> rows;
    for (int i = 1; i <= list.count(); ++i) {
        const ProfileEntry e = ProfileEntry::fromRow(list, i);
        // Eight cells for the eight headings below, with the yes/no cells following the same tests
        // as the JSON fields.
        rows.push_back({QString::number(i), e.source, e.target, e.include, e.exclude,
                        yesNo(e.includeSubDirs != 0), yesNo(e.sourceTarget == 1),
                        yesNo(e.targetSource == 1)});
    }
    print(stdout, table({QStringLiteral("N"), QStringLiteral("SOURCE"), QStringLiteral("TARGET"),
                         QStringLiteral("INCLUDE"), QStringLiteral("EXCLUDE"), QStringLiteral("SUBFOLDERS"),
                         QStringLiteral("TO TARGET"), QStringLiteral("TO SOURCE")},
                        rows));
    return exitCode;
}
