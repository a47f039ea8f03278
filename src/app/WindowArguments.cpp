/*
 * Splits the window program's command line into an action and a profile path, and supplies the
 * texts for the two actions that only print. Parsing prints nothing itself: the caller acts on the
 * result.
 */
#include "app/WindowArguments.h"

#include <QCoreApplication>

WindowArguments ParseWindowArguments(const QStringList& arguments)
{
    WindowArguments parsed;
    qsizetype first = 0;
    // Only the word at the front is tested as an option: "-- -v" gives the path "-v", and "a.pfl
    // -h" gives the path "a.pfl -h".
    for (; first < arguments.size(); ++first) {
        const QString& word = arguments.at(first);
        if (word == QLatin1String("--")) {
            ++first;
            break;
        }
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            parsed.action = WindowArguments::Action::Help;
            return parsed;
        }
        if (word == QLatin1String("-v") || word == QLatin1String("--version")) {
            parsed.action = WindowArguments::Action::Version;
            return parsed;
        }
        // The first word that is not an option begins the path; an option
        // after it is a part of the path, as is an unknown one.
        break;
    }
    // When no words are left, mid returns an empty list and the path becomes "".
    parsed.commandLine = arguments.mid(first).join(QLatin1Char(' '));
    return parsed;
}

QString WindowHelpText()
{
    // Looked up at each call, so the translators must be installed before this runs.
    return QCoreApplication::translate(
        "WindowArguments",
        "Usage: velmora [OPTIONS] [--] [PROFILE]\n"
        "\n"
        "Starts Velmora Backup. Given the path of a profile (.pfl), it opens that profile,\n"
        "scans and synchronises it without asking anything, and stays open. Without one\n"
        "it opens the profile used last.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "  --             end of the options: what follows is the profile's path\n"
        "\n"
        "The words of the path are joined with single blanks, so a path with blanks may\n"
        "be given unquoted. For scripts and scheduled runs use velmora-cli.\n");
}

QString WindowVersionText()
{
    // VELMORA_VERSION must expand to a string literal, as QStringLiteral builds its text at
    // compile time.
    return QStringLiteral("velmora %1\n").arg(QStringLiteral(VELMORA_VERSION));
}
