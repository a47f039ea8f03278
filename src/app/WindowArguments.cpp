/*
 * Sorts the words that follow the program's name into run, help, version or unknown option, and
 * supplies the texts that answer the last three. Parsing goes by spelling alone: it looks at no
 * file and keeps no state, so the caller decides whether the path exists. The parser and the check
 * for toolkit options share one test for a leading dash, so both agree on what an option is. Texts
 * are returned, not printed.
 */
#include "app/WindowArguments.h"

#include <QCoreApplication>

namespace {

// An empty word fails the size test as well, so it counts as part of a path.
bool isOption(const QString& word)
{
    // A lone "-" is a name like any other.
    return word.size() > 1 && word.startsWith(QLatin1Char('-'));
}

} // namespace

WindowArguments ParseWindowArguments(const QStringList& arguments)
{
    WindowArguments parsed;
    qsizetype first = 0;
    // Only the first word decides, as each branch below returns or breaks: "a.pfl -h" gives the
    // path "a.pfl -h", not the help.
    for (; first < arguments.size(); ++first) {
        const QString& word = arguments.at(first);
        // Tested before isOption, which would take "--" for an unknown option. Stepping past it
        // keeps it out of the path: "-- -odd.pfl" gives "-odd.pfl".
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
        // A mistyped option is told, never opened as a profile of that name.
        if (isOption(word)) {
            parsed.action = WindowArguments::Action::UnknownOption;
            parsed.unknownOption = word;
            return parsed;
        }
        // The first word that is not an option begins the path; an option
        // after it is a part of the path.
        break;
    }
    // With no words, or "--" alone, first equals the size, mid() is empty and the path is "",
    // meaning none.
    parsed.commandLine = arguments.mid(first).join(QLatin1Char(' '));
    return parsed;
}

bool IsToolkitOption(const QString& word)
{
    // Those of QGuiApplication, QApplication and the X11 platform, which take
    // either one dash or two, and some a value after "=".
    static const QStringList Names = {
        QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),
        QStringLiteral("reverse"),
        QStringLiteral("session"),
        QStringLiteral("display"),
        QStringLiteral("geometry"),
        QStringLiteral("name"),
        QStringLiteral("style"),
        QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),
        QStringLiteral("qmljsdebugger"),
        QStringLiteral("sync"),
        QStringLiteral("nograb"),
        QStringLiteral("dograb"),
        QStringLiteral("visual"),
    };
    if (!isOption(word))
        return false;
    // Example: "--style=fusion" loses two dashes, then everything from "=", and "style" is looked
    // up. The whole name must match, so "-styles" is not found.
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    name.truncate(name.indexOf(QLatin1Char('=')) < 0 ? name.size() : name.indexOf(QLatin1Char('=')));
    return Names.contains(name);
}

QString WindowHelpText()
{
    // The statuses named at the end repeat ExitSuccess and ExitUsage as plain text, so a change to
    // either constant must be made here too.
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
        "be given unquoted. A path that begins with a dash is given after --.\n"
        "For scripts and scheduled runs use velmora-cli.\n"
        "\n"
        "Exit status:\n"
        "  0  the window was closed, or --help or --version answered\n"
        "  2  the command line was wrong (an option the program does not know);\n"
        "     the window was not opened\n");
}

QString WindowVersionText()
{
    // VELMORA_VERSION has to expand to a string literal, since QStringLiteral takes nothing else.
    return QStringLiteral("velmora %1\n").arg(QStringLiteral(VELMORA_VERSION));
}

QString UnknownOptionText(const QString& option)
{
    // The one arg() fills both places marked %1.
    return QCoreApplication::translate("WindowArguments",
                                       "velmora: unknown option %1\n"
                                       "A profile whose path begins with a dash is given after --: "
                                       "velmora -- %1\n"
                                       "velmora --help lists the options.\n")
        .arg(option);
}
