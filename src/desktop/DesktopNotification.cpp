#include "desktop/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool SendDesktopNotification(const QString& summary, const QString& body, NotificationDelivery delivery)
{
    static const QString Service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A desktop without the service would otherwise have the bus try to start one.
    const auto registered = bus.interface()->isServiceRegistered(Service);
    if (!registered.isValid() || !registered.value())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        Service, QStringLiteral("/org/freedesktop/Notifications"), Service, QStringLiteral("Notify"));
    // Application name, no notification to replace, icon, summary, body, no
    // actions, no hints, the server's own timeout.
    message << QStringLiteral("Velmora Backup") << 0u << QStringLiteral("com.korvane.Velmora") << summary
            << body << QStringList() << QVariantMap() << -1;
    if (delivery == NotificationDelivery::Queued)
        return bus.send(message);
    constexpr int AnswerWaitMs = 5000;
    return bus.call(message, QDBus::Block, AnswerWaitMs).type() == QDBusMessage::ReplyMessage;
}
