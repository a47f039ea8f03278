#include "app/Startup.h"
#include "app/Translations.h"
#include "app/WindowArguments.h"
#include "platform/Shell.h"
#include "remote/FarWalkOverSsh.h"
#include "session/Session.h"
#include "ui/ApplicationIcon.h"
#include "ui/MainForm.h"
#include "ui/TerminationSignal.h"
#include "ui/WidgetPrompter.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Answers --help and --version on stdout, and an unknown option on stderr;
// -1 when the window is to run.
int answerOnTerminal(const WindowArguments& parsed)
{
    QString text;
    switch (parsed.action) {
    case WindowArguments::Action::Run: return -1;
    case WindowArguments::Action::Help: text = WindowHelpText(); break;
    case WindowArguments::Action::Version: text = WindowVersionText(); break;
    case WindowArguments::Action::UnknownOption:
        std::fputs(UnknownOptionText(parsed.unknownOption).toLocal8Bit().constData(), stderr);
        return ExitUsage;
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return ExitSuccess;
}

} // namespace

int main(int argc, char* argv[])
{
    // An entry's folder may be on another computer.
    InstallFarWalkOverSsh();
    // --help, --version and a mistyped option need no display: answered
    // before the window system is reached. Qt's own options before them are
    // known only to QApplication, which takes them out; the arguments are
    // read again after it.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));
    const WindowArguments early = ParseWindowArguments(words);
    const bool perhapsQts =
        early.action == WindowArguments::Action::UnknownOption && IsToolkitOption(early.unknownOption);
    if (const int code = perhapsQts ? -1 : answerOnTerminal(early); code >= 0)
        return code;
    // An unattended run need not wait for the window system: it runs on a
    // thread of its own, the walks of its first entry from now on, and the
    // window follows it once it is up.
    std::unique_ptr<UnattendedRun> run;
    if (!early.commandLine.isEmpty())
        run = UnattendedRun::Begin(early.commandLine);
    if (run)
        run->letWalksGoFirst();

    QApplication app(argc, argv);
    InstallTranslations(app);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const WindowArguments parsed = ParseWindowArguments(arguments);
    if (const int code = answerOnTerminal(parsed); code >= 0)
        return code;
    // Qt's own options were read as the profile's name: the run is of no profile.
    if (parsed.commandLine != early.commandLine)
        run.reset();
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Lets the desktop match the window to the installed entry and its icon.
    QApplication::setDesktopFileName(ApplicationId);
    // A logout or a service manager's stop: the shutdown runs as when the
    // window closes. Caught from before the run goes on, which a stop
    // during the window's start then ends at its next file.
    TerminationSignal termination;
    // The run makes its texts as it goes: it goes on once the translations and
    // the program's names are in place, while the window is made.
    if (run)
        run->start();
    QApplication::setWindowIcon(ApplicationIcon());

    Session session;
    session.setCommandLine(parsed.commandLine);

    WidgetPrompter prompter;
    MainForm window(session, prompter);
    prompter.setParent(&window);
    // Until start-up has chosen the profile and read the settings, an end
    // would write the settings over with nothing.
    bool started = false;
    QTimer::singleShot(0, &window, [&session, &started, &run] {
        started = true;
        StartUp(session, std::move(run));
    });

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
    const int code = QApplication::exec();
    // A run the window never followed (it ended first) stops while Qt is still there.
    run.reset();
    return code;
}
