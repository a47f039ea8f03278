#pragma once

#include <QStringList>

// velmora-cli: the scan, the synchronisation, Copy All and the entry commands of
// a profile, without a window. Returns the process's exit code.
int RunCommandLineTool(const QStringList& arguments);
