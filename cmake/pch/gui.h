#pragma once

// Precompiled for the window and the GUI test support (src/CMakeLists.txt).

#include "core.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QWidget>
