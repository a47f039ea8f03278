/*
 * Records a profile as trusted in its present state, or withdraws that with --revoke, and prints
 * which was done unless the verbosity is Quiet. The checks come first, so a missing file or one
 * that is no profile ends the command before any trust is changed.
 */
#include "cli/TrustCommand.h"

#include "profile/ProfileFile.h"
#include "profile/ProfileTrust.h"
#include "session/ListViewModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

int TrustCommand::execute()
{
    QCommandLineParser parser;
    addProfileArgument(parser);
    parser.addOption({QStringLiteral("revoke"),
                      QCoreApplication::translate("velmora-cli", "Trust the profile no more: the window asks "
                                                                 "before it runs it.")});
    if (!parse(parser,
               QCoreApplication::translate(
                   "velmora-cli", "Trusts a profile as it is now: a window started with it (a desktop "
                                  "shortcut, the file manager) scans and synchronises it without asking. A "
                                  "profile changed by another program is asked about again."),
               1))
        return m_exit;
    const QString profile = profilePath(parser);
    const bool revoke = parser.isSet(QStringLiteral("revoke"));
    // A revoke skips this check and the next, so it goes ahead even when the profile's file is
    // gone or no longer reads as a profile.
    if (!revoke && !QFileInfo(profile).isFile())
        return fail(QCoreApplication::translate("velmora-cli", "%1: no such profile").arg(profile));
    // A file that is no profile would start a window full of nonsense entries.
    if (!revoke) {
        // The entries are read only for the result isProfile judges; the list itself is dropped.
        TextListModel entries(QStringLiteral("ProfileList"), false);
        if (!isProfile(profile, ReadProfileFile(profile, entries)))
            return m_exit;
    }
    // Just one of the two calls runs, and a value in failure means it did not succeed.
    if (MaybeFailure failure = revoke ? RevokeProfileTrust(profile) : TrustProfile(profile))
        return fail(failure->text);
    if (verbosity() != Verbosity::Quiet)
        print(stdout, revoke ? QCoreApplication::translate("velmora-cli", "Not trusted: %1\n").arg(profile)
                             : QCoreApplication::translate("velmora-cli", "Trusted: %1\n").arg(profile));
    return ExitDone;
}
