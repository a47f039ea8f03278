#pragma once

#include <QString>

// Points HOME and the XDG folders into a private temporary folder for the whole
// test process and puts QStandardPaths in test mode, so that no test reads or
// writes the real home. Call it from the test class's static initMain(), before
// the application object exists. The folder is removed when the process ends.
namespace TestEnvironment {
void isolate();
// isolate(), in an English locale whose text encoding is UTF-8: for tests of
// names that are not ASCII, whatever locale the machine runs in.
void isolateInUtf8Locale();
// The temporary home folder.
QString home();
} // namespace TestEnvironment
