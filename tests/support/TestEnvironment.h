#pragma once

#include <QString>

// Points HOME and the XDG folders into a private temporary folder for the whole
// test process and puts QStandardPaths in test mode, so that no test reads or
// writes the real home. Call it from the test class's static initMain(), before
// the application object exists. The folder is removed when the process ends.
namespace TestEnvironment {
void isolate();
// The temporary home folder.
QString home();
} // namespace TestEnvironment
