/*
 * Shows the sync memory and versions options of a profile, or changes them first and then shows
 * the result. The stored options are loaded into a local copy, the values from the command line
 * are checked and put into it, and the copy is written back once if something was set. The output
 * is made from that same copy, so after a change it shows the new values. SyncMemory does the
 * loading and storing, by the profile's path.
 */
#include "cli/OptionsCommand.h"

#include "memory/SyncMemory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

int OptionsCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    addJsonOption(parser);
    parser.addOption(
        {QStringLiteral("memory"),
         QCoreApplication::translate("velmora-cli",
                                     "Remember the last run (on), so that deletions travel and changes on "
                                     "both sides are conflicts, or forget it (off)."),
         QStringLiteral("on|off")});
    parser.addOption({QStringLiteral("keep-versions"),
                      QCoreApplication::translate(
                          "velmora-cli", "Keep replaced and deleted files for DAYS days (0: keep none)."),
                      QStringLiteral("DAYS")});
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli", "Shows a profile's sync memory and versions options, or sets them with "
                                  "--memory and --keep-versions."),
               1))
        return m_exit;
    const QString profile = profilePath(parser);
    // Refuses a folder as well as a missing path, before SyncMemory is asked about it.
    if (!QFileInfo(profile).isFile())
        return fail(QCoreApplication::translate("velmora-cli", "%1: no such profile").arg(profile));
    SyncMemory memory;
    ProfileOptions options;
    // Loaded even when options are about to be set, so that one not named keeps its value:
    // --keep-versions 30 alone leaves the memory setting as it was.
    if (MaybeFailure failure = memory.options(profile, &options))
        return fail(failure->text);
    bool change = false;
    if (parser.isSet(QStringLiteral("memory"))) {
        const QString value = parser.value(QStringLiteral("memory"));
        // The match is exact: "ON" or "1" is refused, not read as off.
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return fail(
                QCoreApplication::translate("velmora-cli", "--memory takes on or off, not '%1'").arg(value));
        options.memory = value == QLatin1String("on");
        change = true;
    }
    if (parser.isSet(QStringLiteral("keep-versions"))) {
        bool ok = false;
        const int days = parser.value(QStringLiteral("keep-versions")).toInt(&ok);
        // "7d" fails the conversion, and so does a number too large for int; -1 converts but is
        // out of range. Both ends are allowed: 0 and 36500 pass, 36501 does not.
        if (!ok || days < 0 || days > 36500)
            return fail(QCoreApplication::translate(
                            "velmora-cli", "--keep-versions takes a number of days from 0 to 36500, not '%1'")
                            .arg(parser.value(QStringLiteral("keep-versions"))));
        options.keepVersionsDays = days;
        change = true;
    }
    // Written after both values have passed their checks: with "--memory on --keep-versions x" the
    // run ends before this point and the memory setting is not changed either. Without a setting
    // the run only reads.
    if (change) {
        if (MaybeFailure failure = memory.setOptions(profile, options))
            return fail(failure->text);
    }
    if (parser.isSet(QStringLiteral("json"))) {
        const QJsonObject document{{QStringLiteral("profile"), profile},
                                   {QStringLiteral("memory"), options.memory},
                                   {QStringLiteral("keepVersionsDays"), options.keepVersionsDays},
                                   {QStringLiteral("schemaVersion"), JsonSchemaVersion}};
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    } else {
        // keepsVersions() chooses between the number of days, such as "30 days", and "none".
        print(
            stdout,
            QCoreApplication::translate("velmora-cli", "Sync memory: %1\nVersions kept: %2\n")
                .arg(options.memory ? QStringLiteral("on") : QStringLiteral("off"),
                     options.keepsVersions()
                         ? QCoreApplication::translate("velmora-cli", "%1 days").arg(options.keepVersionsDays)
                         : QStringLiteral("none")));
    }
    return ExitDone;
}
