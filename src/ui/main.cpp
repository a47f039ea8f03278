#include "app/Startup.h"
#include "platform/Shell.h"
#include "session/Session.h"
#include "ui/MainForm.h"
#include "ui/WidgetPrompter.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Lets the desktop match the window to the installed entry and its icon.
    QApplication::setDesktopFileName(ApplicationId);
    // The installed theme icon, or the same picture built into the program.
    Q_INIT_RESOURCE(appicon);
    QIcon builtIn;
    for (const char* size : {"32", "64", "256"})
        builtIn.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(QIcon::fromTheme(ApplicationId, builtIn));

    Session session;
    // The command line is the arguments after the program's name, joined with
    // single blanks: a path with blanks arrives whole even when not quoted.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    session.setCommandLine(arguments.join(QLatin1Char(' ')));

    WidgetPrompter prompter;
    MainForm window(session, prompter);
    prompter.setParent(&window);
    QTimer::singleShot(0, &window, [&session] { StartUp(session); });
    return QApplication::exec();
}
