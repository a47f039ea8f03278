/*
 * Keeps the main window's geometry between runs in an INI file, and fits a client rectangle to a
 * screen. Reading and writing open the same file and group and use the same three keys, so a
 * renamed key must change in both. Reading replaces unusable values: a rectangle without area is
 * dropped, a negative split becomes 0, and a missing maximized counts as true.
 */
#include "ui/WindowPlacement.h"

#include <QSettings>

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

QRect FitOnScreen(const QRect& client, const QMargins& frame, const QRect& available)
{
    const QRect room = available.marginsRemoved(frame);
    if (room.isEmpty())
        return client;
    QRect fitted(client.topLeft(), client.size().boundedTo(room.size()));
    // QRect::right() is left + width - 1, hence the + 1: in a room 1000 wide from 0, a client 300
    // wide gets a left of at most 700.
    fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), room.top(), room.bottom() + 1 - fitted.height()));
    return fitted;
}
