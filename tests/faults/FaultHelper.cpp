// A second program for the fault tests: runs the window's shutdown writes over
// and over, so that two of it can close "windows" at the same moment.
//
//   velmora-fault-helper shutdown ROUNDS LAST-PROFILE ICONS STATUSBAR
//
// writes the settings as the window's shutdown does, ROUNDS times, with the
// given last profile and View marks (1 on, 0 off). The settings file is the
// one under $XDG_CONFIG_HOME.
#include "ScriptedHost.h"
#include "app/Startup.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 6 || arguments[1] != QLatin1String("shutdown")) {
        std::fputs("usage: velmora-fault-helper shutdown ROUNDS LAST-PROFILE ICONS STATUSBAR\n", stderr);
        return 2;
    }
    ScriptedHost host;
    Session session;
    session.setHost(&host);
    session.setCurrentProfilePath(arguments[3]);
    Session::ViewMarks marks;
    marks.showFileIcons = arguments[4] == QLatin1String("1");
    marks.showStatusBar = arguments[5] == QLatin1String("1");
    session.setMarks(marks);
    const int rounds = arguments[2].toInt();
    for (int i = 0; i < rounds; ++i)
        ShutDown(session);
    return 0;
}
