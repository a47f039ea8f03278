#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where the main window was, kept between runs in
// $XDG_CONFIG_HOME/Korvane/Velmora/window.ini: its restored place and size,
// whether it was maximised, and the width of the entry list beside the result
// lists. A first start has none of them and keeps the design's layout. The
// error window's size is kept there too.
struct WindowPlacement
{
    // The client area's place and size on the screen, in device-independent
    // pixels, when not maximised; empty when none was kept.
    QRect normal;
    bool maximized = true;
    // The entry list's width in twips; 0 when none was kept.
    double splitTwips = 0;
};

WindowPlacement ReadWindowPlacement();
void WriteWindowPlacement(const WindowPlacement& placement);

// The error window's size as the person left it, kept in the same file, in
// device-independent pixels; an empty size when none was kept.
QSize ReadErrorsWindowSize();
void WriteErrorsWindowSize(const QSize& size);

// The client rectangle moved and, where it must be, shrunk so that it and its
// frame lie inside the screen's available area: nothing of the window, from
// its title bar to its status bar, is off screen.
QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available);

// FitOnScreen for a window on its own screen, by its frame as far as the
// window system has told it (before, with room for a title bar).
void FitWindowOnScreen(QWidget* window);
