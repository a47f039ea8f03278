#pragma once

// Precompiled for the core, command-line and fault tests, which share their
// flags and the macros Qt's headers test (tests/CMakeLists.txt).

#include "core.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
