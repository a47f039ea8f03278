#pragma once

#include <QStringList>

// velmora-cli serve FOLDER: the far side of a folder on another computer,
// started over ssh by the program on the near one. It speaks the program's
// own protocol on standard input and output, answers only requests about
// FOLDER and what lies inside it, and ends with its input.
// arguments: the whole command line, the program and "serve" first.
int RunServeCommand(const QStringList& arguments);
