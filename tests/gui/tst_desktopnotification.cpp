// The end of an unattended run is told through the desktop's notification
// service: the real program, started with a profile, and velmora-cli sync
// --notify-errors, on a private session bus where this test serves
// org.freedesktop.Notifications itself.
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
    // Qt picks the slot for a call by its name and the types of its parameters, so the arguments
    // that are not read must stay in the signature.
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
        // The number returned is the notification's id. The list has just grown, so the first call
        // gets 1, the second 2, and 0 is never given.
        return uint(shown.size());
    }
};

// A session bus of the test's own, with the fake service on it.
struct PrivateBus
{
    // Puts trouble into a field instead of ending the test, since QSKIP and QVERIFY only return
    // from the function they stand in. A missing dbus-daemon fills skipReason, all later trouble
    // fills failure. The caller looks at both before it uses address.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            skipReason = QStringLiteral("no dbus-daemon to run a private session bus "
                                        "(scripts/install-deps.sh --for-tests)");
            return;
        }
        // With --nofork the daemon stays the child that process started, so the destructor can end
        // it. The address is printed to standard output, where readLine() below picks it up.
        process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        if (!process.waitForStarted() || !process.waitForReadyRead(60000)) {
            failure = QStringLiteral("the bus did not start");
            return;
        }
        // The line read ends with a line feed, which would otherwise become part of the address.
        address = QString::fromUtf8(process.readLine()).trimmed();
        if (address.isEmpty()) {
            failure = QStringLiteral("the bus gave no address");
            return;
        }
        // Qt keeps the connection under the name "notifications", so it outlives this local
        // variable until the destructor disconnects that name.
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("notifications"));
        // The object is registered before the service name: a program that finds the name on the
        // bus finds Notify there too. The chain stops at the first step that fails.
        if (!connection.isConnected() ||
            !connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                       QDBusConnection::ExportAllSlots) ||
            !connection.registerService(QStringLiteral("org.freedesktop.Notifications")))
            failure = QStringLiteral("the fake notification service could not be served");
    }
    // Also runs after a constructor that returned early, hence the look at the state: without a
    // daemon there is nothing to end. The connection is given up first, while the bus still runs.
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }
    // The connection holds a pointer to service, so the struct has to stay where it was made.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QProcess process;
    QString address;
    FakeNotificationService service;
    QString skipReason; // the machine lacks what it takes
    // Empty when the bus runs and the fake is served. Unlike skipReason, a text here fails the
    // test.
    QString failure;
};

// Each test starts a built program from below VELMORA_BUILD_DIR on a bus of its own and compares
// what arrives at the fake service. The two temporary folders and profiles are made afresh as
// well, so no run sees another's files.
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
        PrivateBus bus;
        if (!bus.skipReason.isEmpty())
            QSKIP(qPrintable(bus.skipReason));
        QVERIFY2(bus.failure.isEmpty(), qPrintable(bus.failure));
        FakeNotificationService& service = bus.service;
        const QString address = bus.address;

        TempTree tree;
        tree.write(QStringLiteral("src/a.txt"), "a", 1100000000);
        tree.makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        ProfileEntry entry;
        entry.source = tree.path(QStringLiteral("src"));
        entry.target = tree.path(QStringLiteral("dst"));
        entry.appendRow(list);
        // The same entry gives a second row with another target. The first row copies a.txt, the
        // second names a folder that is not there: "1 files copied, 1 errors" below.
        entry.target = tree.path(QStringLiteral("unplugged stick"));
        entry.appendRow(list);
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        QProcess velmora;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without this the program would talk to the session bus of whoever runs the test, and the
        // fake would wait in vain.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        velmora.setProcessEnvironment(environment);
        velmora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmora.start(QFile::decodeName(buildDir) + QStringLiteral("/src/velmora"), {profile});
        QVERIFY(velmora.waitForStarted());
        // A failed check returns from the function at once, so stopping the program is left to a
        // guard. Declared after bus and tree, it runs before they are destroyed: the program ends
        // first, by force if 10 seconds do not do.
        auto stopVelmora = qScopeGuard([&] {
            velmora.terminate();
            if (!velmora.waitForFinished(10000)) {
                velmora.kill();
                velmora.waitForFinished(10000);
            }
        });

        // Notify is called in this process and needs its event loop, which the macro keeps running
        // while it waits. Both entries are told of in one notification.
        QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, 60000);
        const QStringList lines = service.shown.first().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Velmora Backup: daily synchronised"));
        QCOMPARE(lines.value(1), QStringLiteral("1 files copied, 1 errors"));
        QVERIFY2(lines.value(2).contains(
                     QLatin1String("does not exist, and an unattended run does not create it")),
                 qPrintable(lines.value(2)));
        // The entry that failed did not keep the other one from being copied.
        QCOMPARE(tree.read(QStringLiteral("dst/a.txt")), QByteArray("a"));
    }

    // A scheduled run: velmora-cli sync --notify-errors tells of a run that
    // ended with errors or could not run, and of nothing else.
    void commandLineRunWithErrorsNotifies_data()
    {
        QTest::addColumn<bool>("unplugged"); // the target folder is missing
        // When false, the program gets a path in a folder that does not exist.
        QTest::addColumn<bool>("profileThere");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // what the notification begins with
        QTest::newRow("an entry skipped")
            << true << true << 1
            << QStringList{QStringLiteral("Velmora Backup: daily synchronised"),
                           QStringLiteral("0 files copied, 0 errors"), QStringLiteral("skipped: ")};
        // The title still says "daily", which comes from the path gone/daily.pfl alone, as there
        // is no profile to read.
        QTest::newRow("no such profile")
            << false << false << 2 << QStringList{QStringLiteral("Velmora Backup: daily not synchronised")};
    }
    void commandLineRunWithErrorsNotifies()
    {
        QFETCH(bool, unplugged);
        QFETCH(bool, profileThere);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        PrivateBus bus;
        if (!bus.skipReason.isEmpty())
            QSKIP(qPrintable(bus.skipReason));
        QVERIFY2(bus.failure.isEmpty(), qPrintable(bus.failure));

        TempTree tree;
        tree.write(QStringLiteral("src/a.txt"), "a", 1100000000);
        tree.makeFolder(QStringLiteral("dst"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        ProfileEntry entry;
        entry.source = tree.path(QStringLiteral("src"));
        entry.target = tree.path(QStringLiteral("dst"));
        entry.appendRow(list);
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(!WriteProfileFile(profile, list));

        // Standard input is the null device, so a question from the program would meet the end of
        // input instead of waiting at a terminal.
        const auto start = [&](QProcess& cli, const QString& path) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
            cli.setProcessEnvironment(environment);
            cli.setStandardInputFile(QProcess::nullDevice());
            cli.start(QFile::decodeName(buildDir) + QStringLiteral("/src/velmora-cli"),
                      {QStringLiteral("sync"), QStringLiteral("--notify-errors"), path});
        };
        // A run that went well tells nothing: it comes first, so that its
        // notification, were there one, would be the first shown. The test
        // serves the notifications itself: events run while it waits.
        QProcess good;
        start(good, profile);
        QTRY_VERIFY_WITH_TIMEOUT(good.state() == QProcess::NotRunning, 120000);
        QCOMPARE(good.exitCode(), 0);

        // Written from a new list over the same profile: a row added to the old list would leave
        // the good entry in, and the run would no longer be one of a skipped entry alone.
        if (unplugged) {
            TextListModel unpluggedList(QStringLiteral("ProfileList"), false);
            entry.target = tree.path(QStringLiteral("unplugged stick"));
            entry.appendRow(unpluggedList);
            QVERIFY(!WriteProfileFile(profile, unpluggedList));
        }
        QProcess failing;
        start(failing, profileThere ? profile : tree.path(QStringLiteral("gone/daily.pfl")));
        QTRY_VERIFY_WITH_TIMEOUT(failing.state() == QProcess::NotRunning, 120000);
        QCOMPARE(failing.exitCode(), exitCode);
        // One notification after two runs: the good run sent none, so the first one shown belongs
        // to the failing run.
        QTRY_COMPARE_WITH_TIMEOUT(bus.service.shown.size(), 1, 60000);
        const QStringList shown = bus.service.shown.first().split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(shown.value(i).startsWith(lines[i]), qPrintable(bus.service.shown.first()));
        // The exit code stands in the last line, however many lines come before it.
        QVERIFY2(shown.last().contains(QStringLiteral("exit code %1").arg(exitCode)),
                 qPrintable(bus.service.shown.first()));
    }
};

QTEST_MAIN(DesktopNotificationTest)
#include "tst_desktopnotification.moc"
