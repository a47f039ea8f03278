/*
 * Shows a profile's stored options, after changing those named on the command line. execute loads
 * the current options from SyncMemory, lays each given value over them, stores the result if there
 * was one to set, and prints what now holds as text or JSON. Checking comes before storing, so a
 * wrong value anywhere leaves the stored options as they were. Showing and setting share the same
 * output.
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
    parser.addOption({QStringLiteral("links"),
                      QCoreApplication::translate("velmora-cli",
                                                  "Copy what symbolic links point to (follow), or let every "
                                                  "link travel as a link, never followed (keep)."),
                      QStringLiteral("keep|follow")});
    parser.addOption(
        {QStringLiteral("empty-folders"),
         QCoreApplication::translate("velmora-cli", "Let folders that hold nothing travel both ways (on), or "
                                                    "not (off)."),
         QStringLiteral("on|off")});
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli", "Shows a profile's options, or sets them with --memory, --keep-versions, "
                                  "--links and --empty-folders."),
               1))
        return m_exit;
    const QString profile = profilePath(parser);
    // The options are asked of SyncMemory under the profile's path and not read from the file
    // here, so a mistyped path is caught by this test. A folder of that name is refused too.
    if (!QFileInfo(profile).isFile())
        return fail(QCoreApplication::translate("velmora-cli", "%1: no such profile").arg(profile));
    SyncMemory memory;
    // setOptions takes the whole set, so the stored values have to be loaded first or options that
    // were not given would be overwritten. With memory on and 30 days stored, "--keep-versions 0"
    // stores memory on and 0 days.
    ProfileOptions options;
    if (MaybeFailure failure = memory.options(profile, &options))
        return fail(failure->text);
    bool change = false;
    if (parser.isSet(QStringLiteral("memory"))) {
        const QString value = parser.value(QStringLiteral("memory"));
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return fail(
                QCoreApplication::translate("velmora-cli", "--memory takes on or off, not '%1'").arg(value));
        options.memory = value == QLatin1String("on");
        change = true;
    }
    if (parser.isSet(QStringLiteral("keep-versions"))) {
        bool ok = false;
        const int days = parser.value(QStringLiteral("keep-versions")).toInt(&ok);
        // ok is false for text that is no whole number and for one too large for an int, so "ten"
        // and "99999999999" are both refused. The bounds themselves are allowed: 0 and 36500 pass,
        // -1 and 36501 do not.
        if (!ok || days < 0 || days > 36500)
            return fail(QCoreApplication::translate(
                            "velmora-cli", "--keep-versions takes a number of days from 0 to 36500, not '%1'")
                            .arg(parser.value(QStringLiteral("keep-versions"))));
        options.keepVersionsDays = days;
        change = true;
    }
    // An option that takes one of two words.
    auto choice = [&](const char* name, const char* yes, const char* no, bool* value) -> bool {
        const QString option = QLatin1String(name);
        if (!parser.isSet(option))
            return true;
        const QString given = parser.value(option);
        if (given != QLatin1String(yes) && given != QLatin1String(no))
            return false;
        *value = given == QLatin1String(yes);
        change = true;
        return true;
    };
    if (!choice("links", "keep", "follow", &options.keepLinks))
        return fail(QCoreApplication::translate("velmora-cli", "--links takes keep or follow, not '%1'")
                        .arg(parser.value(QStringLiteral("links"))));
    if (!choice("empty-folders", "on", "off", &options.emptyFolders))
        return fail(QCoreApplication::translate("velmora-cli", "--empty-folders takes on or off, not '%1'")
                        .arg(parser.value(QStringLiteral("empty-folders"))));
    // By now every given value has passed its check, so "--memory off --links both" has already
    // failed and memory stays as stored. Without an option to set, nothing is written.
    if (change) {
        if (MaybeFailure failure = memory.setOptions(profile, options))
            return fail(failure->text);
    }
    if (parser.isSet(QStringLiteral("json"))) {
        const QJsonObject document{{QStringLiteral("profile"), profile},
                                   {QStringLiteral("memory"), options.memory},
                                   {QStringLiteral("keepVersionsDays"), options.keepVersionsDays},
                                   {QStringLiteral("keepLinks"), options.keepLinks},
                                   {QStringLiteral("emptyFolders"), options.emptyFolders},
                                   {QStringLiteral("schemaVersion"), JsonSchemaVersion}};
        // toJson gives UTF-8 bytes that end in a line break, while print takes a QString, so the
        // bytes are decoded first and no line end is added.
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    } else {
        // The words on, off, keep, follow and none stay untranslated; the first four are the very
        // words the options take.
        print(
            stdout,
            QCoreApplication::translate(
                "velmora-cli", "Sync memory: %1\nVersions kept: %2\nSymbolic links: %3\nEmpty folders: %4\n")
                .arg(options.memory ? QStringLiteral("on") : QStringLiteral("off"),
                     options.keepsVersions()
                         ? QCoreApplication::translate("velmora-cli", "%1 days").arg(options.keepVersionsDays)
                         : QStringLiteral("none"),
                     options.keepLinks ? QStringLiteral("keep") : QStringLiteral("follow"),
                     options.emptyFolders ? QStringLiteral("on") : QStringLiteral("off")));
    }
    return ExitDone;
}
