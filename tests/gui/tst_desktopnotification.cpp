// The end of an unattended run is told through the desktop's notification
// service: the real program, started with a profile, on a private session bus
// where this test serves org.freedesktop.Notifications itself.
#include "TempTree.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/ListViewModel.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

// What the desktop's notification service would show.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList shown; // summary, a line feed, body

public Q_SLOTS:
    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(application);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        shown.append(summary + QLatin1Char('\n') + body);
        return uint(shown.size());
    }
};

class DesktopNotificationTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void unattendedRunEndsWithANotification()
    {
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("no dbus-daemon to run a private session bus (scripts/install-deps.sh --for-tests)");
        QProcess bus;
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(60000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY2(!address.isEmpty(), "the bus gave no address");
        auto stopBus = qScopeGuard([&] {
            bus.terminate();
            bus.waitForFinished(5000);
        });
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("notifications"));
        QVERIFY(connection.isConnected());
        FakeNotificationService service;
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));

        TempTree tree;
        tree.write(QStringLiteral("src/a.txt"), "a", 1100000000);
        tree.makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        ProfileEntry entry;
        entry.source = tree.path(QStringLiteral("src"));
        entry.target = tree.path(QStringLiteral("dst"));
        entry.appendRow(list);
        entry.target = tree.path(QStringLiteral("unplugged stick"));
        entry.appendRow(list);
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        QProcess velmora;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        velmora.setProcessEnvironment(environment);
        velmora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmora.start(QFile::decodeName(buildDir) + QStringLiteral("/src/velmora"), {profile});
        QVERIFY(velmora.waitForStarted());
        auto stopVelmora = qScopeGuard([&] {
            velmora.terminate();
            if (!velmora.waitForFinished(10000)) {
                velmora.kill();
                velmora.waitForFinished(10000);
            }
        });

        QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, 60000);
        const QStringList lines = service.shown.first().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Velmora Backup: daily synchronised"));
        QCOMPARE(lines.value(1), QStringLiteral("1 files copied, 1 errors"));
        QVERIFY2(lines.value(2).contains(
                     QLatin1String("does not exist, and an unattended run does not create it")),
                 qPrintable(lines.value(2)));
        QCOMPARE(tree.read(QStringLiteral("dst/a.txt")), QByteArray("a"));
    }
};

QTEST_MAIN(DesktopNotificationTest)
#include "tst_desktopnotification.moc"
