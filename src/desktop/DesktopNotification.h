#pragma once

#include <QString>

// Shows a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). False when there is no
// session bus or nobody serves notifications on it; nothing is shown then.
// A process about to end waits for the service's answer (a few seconds at
// most), so that the message is not lost with it.
enum class NotificationDelivery { Queued, Awaited };
bool SendDesktopNotification(const QString& summary, const QString& body,
                             NotificationDelivery delivery = NotificationDelivery::Queued);
