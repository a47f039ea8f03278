/*
 * Undoes the last run of a profile through UndoLastRun and reports the result, as one JSON
 * document or as text. The files are changed in that single call; what follows only reads its
 * UndoReport and picks the output and the exit code. Results go to stdout and warnings to stderr,
 * so the note on far folders does not break the JSON.
 */
#include "cli/UndoCommand.h"

#include "platform/NativePath.h"
#include "profile/ProfileFile.h"
#include "sync/Undo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int UndoCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    addJsonOption(parser);
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli",
                   "Reverts the last synchronization of a profile: removes the files it made and "
                   "puts back, from the versions, the files it replaced or deleted. A file "
                   "changed since is left as it is."),
               1))
        return m_exit;
    const QString profile = profilePath(parser);
    if (!QFileInfo(profile).isFile())
        return fail(QCoreApplication::translate("velmora-cli", "%1: no such profile").arg(profile));
    const UndoReport report = UndoLastRun(profile);
    // Told beside whatever Undo did: it cannot take back a far folder's changes.
    TextListModel entries(QStringLiteral("ProfileList"), false);
    // The entries serve only the note on far folders; the undo above worked from the profile's
    // path alone.
    ReadProfileFile(profile, entries);
    if (const QString far = FarChangesNotUndoneText(entries); !far.isEmpty())
        print(stderr, QStringLiteral("velmora-cli: ") + far + QLatin1Char('\n'));
    // Only a failure with nothing else to tell ends here, with --json too, and then no document is
    // printed. With 3 files reverted before the failure the test is false, and the count and the
    // failure are both reported below.
    if (!report.failure.isEmpty() && !report.incomplete && !report.busy && report.reverted == 0 &&
        report.refused.empty())
        return fail(report.failure);
    // One refused file is enough for ExitFailures, however many were reverted; a report with
    // neither refusals nor a failure gives ExitDone.
    const int exitCode = report.refused.empty() && report.failure.isEmpty() ? ExitDone : ExitFailures;
    // A start of 0 or less means no run time is known: the text stays empty and the JSON gets a
    // null run. A start of 1500 gives 1970-01-01T00:00:01.500Z.
    const QString runTime =
        report.runStartedMs > 0
            ? QDateTime::fromMSecsSinceEpoch(report.runStartedMs, Qt::UTC).toString(Qt::ISODateWithMs)
            : QString();
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray refused;
        for (const UndoReport::Refusal& refusal : report.refused)
            refused.append(QJsonObject{{QStringLiteral("path"), displayPath(refusal.path)},
                                       {QStringLiteral("reason"), refusal.reason}});
        QJsonObject document{{QStringLiteral("profile"), profile},
                             {QStringLiteral("reverted"), report.reverted},
                             {QStringLiteral("refused"), refused},
                             {QStringLiteral("exitCode"), exitCode},
                             {QStringLiteral("schemaVersion"), JsonSchemaVersion}};
        // The run undone, by the time it began (UTC).
        document.insert(QStringLiteral("run"), runTime.isEmpty() ? QJsonValue() : QJsonValue(runTime));
        // Unlike run, which is in every document, this key is present only when there is a
        // failure.
        if (!report.failure.isEmpty())
            document.insert(QStringLiteral("failure"), report.failure);
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
        return exitCode;
    }
    if (report.nothingToUndo) {
        print(stdout,
              QCoreApplication::translate(
                  "velmora-cli", "Nothing to undo: no run of this profile changed a file since the last "
                                 "undo.\n"));
        return ExitDone;
    }
    if (report.incomplete) {
        print(stderr, QStringLiteral("velmora-cli: ") + report.failure + QLatin1Char('\n'));
        return exitCode;
    }
    print(stdout,
          QCoreApplication::translate("velmora-cli", "%1 change(s) undone, of the synchronization of %2.\n")
              .arg(report.reverted)
              .arg(RunTimeText(report.runStartedMs)));
    for (const UndoReport::Refusal& refusal : report.refused)
        print(stderr, displayPath(refusal.path) + QStringLiteral(": ") + refusal.reason + QLatin1Char('\n'));
    if (!report.failure.isEmpty())
        print(stderr, report.failure + QLatin1Char('\n'));
    return exitCode;
}
