/*
 * Runs Copy All over a profile's entries in the one direction the options name, and reports the
 * result. execute checks the options, opens the profile, warns of folders that cannot be copied
 * from, hands the work to CopyAllFolders through runJob and then makes the report from m_log. The
 * warnings come before the job and do not stop it. A bad option or a profile that does not open
 * ends the command before the job is started.
 */
#include "cli/CopyAllCommand.h"

#include "platform/Failure.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "sync/CopyAll.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Why the folder a Copy All would copy from cannot be copied, or "" when it is
// a folder. A missing one is an unplugged disk or a mistyped entry, not an
// empty folder: the run must not look as if it copied everything.
QString missingFolderReason(const QString& folder)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a folder passes, while a link whose target is gone
    // counts as not existing.
    if (::stat(nativePath(folder).constData(), &status) != 0) {
        // errno is saved at once, because the calls that make the message may change it.
        const int error = errno;
        return error == ENOENT ? QCoreApplication::translate("velmora-cli", "it does not exist")
                               : SystemErrorText(error);
    }
    if (!S_ISDIR(status.st_mode))
        return QCoreApplication::translate("velmora-cli", "it is not a folder");
    return {};
}

} // namespace

int CopyAllCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addOption(
        {QStringLiteral("to-target"),
         QCoreApplication::translate("velmora-cli", "Copy each source folder into its target.")});
    parser.addOption(
        {QStringLiteral("to-source"),
         QCoreApplication::translate("velmora-cli", "Copy each target folder into its source.")});
    addEntryOption(parser);
    addJsonOption(parser);
    addOutputOptions(parser);
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli", "Copies whole folders one way, without comparing; nothing is deleted."),
               1))
        return m_exit;
    const bool toTarget = parser.isSet(QStringLiteral("to-target"));
    const bool toSource = parser.isSet(QStringLiteral("to-source"));
    // The flags are equal both when neither option is given and when both are, so this one test
    // refuses either case.
    if (toTarget == toSource)
        return fail(QCoreApplication::translate("velmora-cli",
                                                "copy-all needs exactly one of --to-target and --to-source"));
    const bool json = parser.isSet(QStringLiteral("json"));
    // Progress is turned off before the profile is opened, so that this holds for the opening as
    // well as for the job.
    if (json)
        m_host.setShowProgress(false);
    if (!openProfile(parser))
        return m_exit;
    tellMissingFolders(toTarget);
    const QString code = toTarget ? QStringLiteral("ST") : QStringLiteral("TS");
    // The lambda holds code by reference, so code has to live until the job is done. The counts
    // and bytes below are read from m_log, which is why they come after this call.
    runJob([&code](Session& session) { CopyAllFolders(session, code); });
    m_host.endProgress();
    QJsonObject document;
    if (json) {
        document.insert(QStringLiteral("direction"),
                        toTarget ? QStringLiteral("to-target") : QStringLiteral("to-source"));
        document.insert(QStringLiteral("bytesCopied"), bytesCopied(m_log.copies));
    }
    reportCopies(json, document, QString());
    if (!json && verbosity() != Verbosity::Quiet)
        print(stdout, QStringLiteral("%1, %2, %3\n")
                          .arg(counted(qint64(m_log.copies.size()),
                                       QCoreApplication::translate("velmora-cli", "%1 file copied"),
                                       QCoreApplication::translate("velmora-cli", "%1 files copied")),
                               counted(qint64(m_log.failures.size()),
                                       QCoreApplication::translate("velmora-cli", "%1 error"),
                                       QCoreApplication::translate("velmora-cli", "%1 errors")),
                               elapsedText()));
    return finish(document, json);
}

void CopyAllCommand::tellMissingFolders(bool toTarget)
{
    const TextListModel& entries = m_session.profileList();
    // Entries count from 1, and the notice below shows the same number to the user.
    for (int i = 1; i <= entries.count(); ++i) {
        if (m_session.selectedEntriesOnly() && !entries.selected(i))
            continue;
        // Copy All tells of a damaged entry itself.
        if (IsDamagedEntry(entries.text(i), entries.subItem(i, 1)))
            continue;
        const QString source = EntryFolder(entries.text(i));
        const QString target = EntryFolder(entries.subItem(i, 1));
        // Only the folder that is read from gets tested: with --to-target a missing target folder
        // brings no notice here.
        const QString& from = toTarget ? source : target;
        const QString reason = missingFolderReason(from);
        // The entry's number is filled in first, then the side, the folder and the reason together
        // in one pass, so a "%4" in a folder's name is not taken for a place to fill.
        if (!reason.isEmpty())
            m_host.showNotice(
                {QCoreApplication::translate("velmora-cli",
                                             "Entry %1: nothing was copied from the %2 folder %3: %4")
                     .arg(i)
                     .arg(toTarget ? QStringLiteral("source") : QStringLiteral("target"), from, reason),
                 QString(), Prompter::Icon::Warning});
    }
}
