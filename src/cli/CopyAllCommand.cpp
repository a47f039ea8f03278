#include "cli/CopyAllCommand.h"

#include "sync/CopyAll.h"

#include <QCommandLineParser>
#include <QJsonObject>

int CopyAllCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addOption(
        {QStringLiteral("to-target"), QStringLiteral("Copy each source folder into its target.")});
    parser.addOption(
        {QStringLiteral("to-source"), QStringLiteral("Copy each target folder into its source.")});
    addEntryOption(parser);
    addJsonOption(parser);
    if (!parse(parser, QStringLiteral("Copies whole folders one way, without comparing; nothing is deleted."),
               1))
        return m_exit;
    const bool toTarget = parser.isSet(QStringLiteral("to-target"));
    const bool toSource = parser.isSet(QStringLiteral("to-source"));
    if (toTarget == toSource)
        return fail(QStringLiteral("copy-all needs exactly one of --to-target and --to-source"));
    const bool json = parser.isSet(QStringLiteral("json"));
    if (json)
        m_host.setShowProgress(false);
    if (!openProfile(parser))
        return m_exit;
    const QString code = toTarget ? QStringLiteral("ST") : QStringLiteral("TS");
    runJob([&code](Session& session) { CopyAllFolders(session, code); });
    m_host.endProgress();
    QJsonObject document;
    if (json)
        document.insert(QStringLiteral("direction"),
                        toTarget ? QStringLiteral("to-target") : QStringLiteral("to-source"));
    reportCopies(json, document, QString());
    if (!json)
        print(stdout, QStringLiteral("%1 files copied, %2 failed\n")
                          .arg(m_log.copies.size())
                          .arg(m_log.failures.size()));
    return finish(document, json);
}
