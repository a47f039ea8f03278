#pragma once

#include <QString>
#include <QStringList>

// The window program's own command line: -h/--help and -v/--version are
// answered on the terminal; "--" ends the options; any other word that
// begins with a dash, before the path, is an option the window does not
// know; every other word, from the first that is not an option on, belongs
// to the profile's path.
struct WindowArguments
{
    enum class Action { Run, Help, Version, UnknownOption };
    Action action = Action::Run;
    // The profile's path: the words joined with single blanks, so that a path
    // with blanks arrives whole even when it was not quoted. "" for none.
    QString commandLine;
    // With UnknownOption: the word, as given.
    QString unknownOption;
};

// The window program's exit statuses.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitUsage = 2;

// arguments: what follows the program's name (Qt's own options already taken).
WindowArguments ParseWindowArguments(const QStringList& arguments);

// Whether word may be one of the toolkit's own options (-platform, -style,
// --display, -style=fusion, ...), which the toolkit takes out of the command
// line once it starts: before, such a word is not yet known to be wrong.
bool IsToolkitOption(const QString& word);

// What --help and --version print.
QString WindowHelpText();
QString WindowVersionText();
// What an unknown option is told with, on the terminal.
QString UnknownOptionText(const QString& option);
