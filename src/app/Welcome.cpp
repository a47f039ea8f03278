/*
 * Decides from a per-user setting whether to greet the user, and starts a new profile when the
 * greeting is accepted. Both functions that touch the settings build QSettings from the same
 * program name, so the path reported is the file that is read.
 */
#include "app/Welcome.h"

#include "profile/ProfileCommands.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

const QString WelcomeMessage =
    QStringLiteral("There is No Saved Profiles to Open\r\n\r\n"
                   "Would you like to Open a New Profile and add new entries to it ? ");

namespace {

const QString WelcomeKey = QStringLiteral("Options/Show Tips at Startup");

// Drops only what follows the last dot: a program file a.b.c gives a.b.
QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace

QString WelcomeSettingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, programName()).fileName();
}

bool WelcomeEnabled()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, programName());
    const QVariant stored = settings.value(WelcomeKey);
    if (!stored.isValid())
        return true;
    // A whole number of any length; only its digits matter for telling 0 apart.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?([0-9]+)\\s*$"));
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    const QRegularExpressionMatch match = wholeNumber.match(stored.toString());
    // "007" enables the dialog, "-0" and "yes" do not. Looking for a digit instead of converting
    // keeps a number too long for an int valid.
    return match.hasMatch() && match.captured(1).contains(nonZeroDigit);
}

void ShowWelcomeDialog(Session& session)
{
    if (!WelcomeEnabled())
        return;
    if (session.host().showWelcome(WelcomeMessage))
        NewProfile(session);
}
