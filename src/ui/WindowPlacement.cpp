/*
 * Stores window geometry in an INI file and brings a window back inside its screen. The Read
 * functions turn missing or empty values into defaults, and the Write functions sync before they
 * return. FitWindowOnScreen measures the frame and leaves the arithmetic to FitOnScreen, which
 * works on plain rectangles and touches no window.
 */
#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// Beside the settings store (registry.ini), in a file of its own: the store's
// keys and texts are fixed, and these are the window's alone.
const QString Organisation = QStringLiteral("Korvane");
const QString File = QStringLiteral("Velmora/window");

} // namespace

WindowPlacement ReadWindowPlacement()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Organisation, File);
    WindowPlacement placement;
    settings.beginGroup(QStringLiteral("MainWindow"));
    // A missing key gives an empty rectangle, which the size check below turns away, so
    // placement.normal keeps its default.
    const QRect normal = settings.value(QStringLiteral("normal")).toRect();
    if (normal.width() > 0 && normal.height() > 0)
        placement.normal = normal;
    placement.maximized = settings.value(QStringLiteral("maximized"), true).toBool();
    placement.splitTwips = std::max(0.0, settings.value(QStringLiteral("split"), 0.0).toDouble());
    return placement;
}

void WriteWindowPlacement(const WindowPlacement& placement)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Organisation, File);
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("normal"), placement.normal);
    settings.setValue(QStringLiteral("maximized"), placement.maximized);
    settings.setValue(QStringLiteral("split"), placement.splitTwips);
    settings.endGroup();
    settings.sync();
}

QSize ReadErrorsWindowSize()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Organisation, File);
    const QSize size = settings.value(QStringLiteral("ErrorsWindow/size")).toSize();
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

void WriteErrorsWindowSize(const QSize& size)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, Organisation, File);
    settings.setValue(QStringLiteral("ErrorsWindow/size"), size);
    settings.sync();
}

QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available)
{
    const QRect room = available.marginsRemoved(frame);
    // A frame larger than the available area leaves no room to fit into; the rectangle then stays
    // as it is.
    if (room.isEmpty())
        return client;
    QRect fitted(client.topLeft(), client.size().boundedTo(room.size()));
    // QRect::right() is left + width - 1, hence the + 1. With room from 0 to 99 and a width of 40,
    // left may lie between 0 and 99 + 1 - 40 = 60. Shrinking first keeps the upper bound from
    // falling below the lower, which std::clamp requires.
    fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), room.top(), room.bottom() + 1 - fitted.height()));
    return fitted;
}

void FitWindowOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // Before the window system has framed the window, room for a title bar.
    if (frame.isNull())
        frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    const QRect fitted = FitOnScreen(inner, frame, screen->availableGeometry());
    if (fitted != inner)
        window->setGeometry(fitted);
}
