#pragma once

// Precompiled for the GUI tests (tests/CMakeLists.txt).

#include "gui.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
