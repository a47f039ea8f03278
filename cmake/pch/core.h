#pragma once

// Precompiled for everything that sees QtCore and no other Qt module: the core
// layers, the command-line tool, the benchmarks and the test support libraries
// (src/CMakeLists.txt). QtCore only, so that no widget creeps into the core.
// Only headers that many sources include: every source pays for loading the
// whole of it, about a second per hundred megabytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
