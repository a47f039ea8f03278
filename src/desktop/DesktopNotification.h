#pragma once

#include <QString>

// Shows a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). False when there is no
// session bus or nobody serves notifications on it; nothing is shown then.
bool SendDesktopNotification(const QString& summary, const QString& body);
