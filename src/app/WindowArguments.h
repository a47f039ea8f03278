#pragma once

#include <QString>
#include <QStringList>

// The window program's own command line: -h/--help and -v/--version are
// answered on the terminal; "--" ends the options; every other word, from the
// first that is not an option on, belongs to the profile's path.
struct WindowArguments
{
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // The profile's path: the words joined with single blanks, so that a path
    // with blanks arrives whole even when it was not quoted. "" for none.
    QString commandLine;
};

// arguments: what follows the program's name (Qt's own options already taken).
WindowArguments ParseWindowArguments(const QStringList& arguments);

// What --help and --version print.
QString WindowHelpText();
QString WindowVersionText();
