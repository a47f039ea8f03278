#pragma once

#include <QIcon>

// The program's icon: the desktop's installed theme icon, or else the same
// picture built into the program.
QIcon ApplicationIcon();
