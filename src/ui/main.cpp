#include "app/Startup.h"
#include "platform/Shell.h"
#include "session/Session.h"
#include "ui/MainForm.h"
#include "ui/TerminationSignal.h"
#include "ui/WidgetPrompter.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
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
    // Until start-up has chosen the profile and read the settings, an end
    // would write the settings over with nothing.
    bool started = false;
    QTimer::singleShot(0, &window, [&session, &started] {
        started = true;
        StartUp(session);
    });

    // A logout or a service manager's stop: the shutdown runs as when the window closes.
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::terminationRequested, &window, [&window, &started] {
        if (started)
            window.terminate();
        else
            QApplication::exit(0);
    });
#ifndef QT_NO_SESSIONMANAGER
    // Handled before the call returns: the session manager waits for it.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &window,
        [&window, &started](QSessionManager& manager) {
            if (!started)
                return;
            // Asking is allowed only when the session manager grants it, and
            // only until release().
            const bool mayAsk = manager.allowsInteraction();
            window.commitSessionData(mayAsk ? Interaction::Allowed : Interaction::NotAllowed);
            if (mayAsk)
                manager.release();
        },
        Qt::DirectConnection);
#endif
    return QApplication::exec();
}
