#include "app/Welcome.h"

#include "app/Session.h"
#include "profile/ProfileCommands.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

const QString WelcomeMessage = QStringLiteral(
    "There is No Saved Profiles to Open\r\n\r\n"
    "Would you like to Open a New Profile and add new entries to it ? ");

bool WelcomeEnabled()
{
    const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, appName, appName);
    const QVariant stored = settings.value(QStringLiteral("Options/Show Tips at Startup"), 1);
    bool isNumber = false;
    const long long number = stored.toString().trimmed().toLongLong(&isNumber);
    return isNumber && number != 0;
}

void ShowWelcomeDialog(Session& session)
{
    if (!WelcomeEnabled())
        return;
    if (session.host().showWelcome(WelcomeMessage))
        NewProfileMnu(session);
}
