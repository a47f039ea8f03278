// Two windows closing at the same moment: two processes write the settings as
// the window's shutdown does, hundreds of times over, while this test reads
// the file as fast as it can. Every read parses whole and holds one complete
// set of the two, never a mix of both, and nothing else in the file is lost;
// of two windows closed one after the other, the one closed last wins.
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/SettingsFile.h"
#include "session/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>

using namespace Faults;

namespace {

// Handed to each of the two processes, so the concurrent test spans 2 x 300 shutdowns;
// closeWindow() asks for a single one instead.
constexpr int Rounds = 300;

// Values are held as the text found in the file. A default-constructed set has three empty
// strings, which is also what read() yields when the key is absent.
struct SettingsSet
{
    QString lastProfile;
    QString showFileNames;
    QString showStatusBar;
    bool operator==(const SettingsSet&) const = default;
};

// The two sets must differ in every field, or some mixes would go unnoticed: the profile of First
// with "1" and "1" equals neither set.
const SettingsSet First{QStringLiteral("/profiles/first window.pfl"), QStringLiteral("2"),
                        QStringLiteral("2")};
const SettingsSet Second{QStringLiteral("/profiles/second.pfl"), QStringLiteral("1"), QStringLiteral("1")};

// A null key and a missing name both give an empty string, so callers can pass the result of
// findKey() unchecked. If a name occurs twice, the first one counts.
QString valueOf(const SettingsFile::Key* key, const QString& name)
{
    if (!key)
        return {};
    for (const SettingsFile::Value& value : key->values) {
        if (value.name == name)
            return value.text;
    }
    return {};
}

// What one read of the file shows.
struct Reading
{
    bool whole = false; // every line parsed
    bool othersKept = false;
    SettingsSet set;
};

// If the file can't be opened, the default Reading comes back with whole false, so a moment
// without the file fails the test just as a garbled line does.
Reading read(const QString& path)
{
    Reading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reading;
    const SettingsFile::Document document = SettingsFile::parse(QString::fromUtf8(file.readAll()));
    // Text ahead of the first key counts as damage too, since init() writes a file that starts
    // with a key.
    reading.whole = document.leadingLines.isEmpty();
    for (const SettingsFile::Key& key : document.keys)
        reading.whole = reading.whole && key.unparsedLines.isEmpty();
    reading.othersKept = valueOf(document.findKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other")),
                                 QStringLiteral("Keep")) == QLatin1String("me");
    const SettingsFile::Key* ours = document.findKey(Registry::SettingsKey);
    reading.set = {valueOf(ours, QStringLiteral("Last Profile")),
                   valueOf(ours, QStringLiteral("Show File Names")),
                   valueOf(ours, QStringLiteral("Show Status Bar"))};
    return reading;
}

QString describe(const SettingsSet& set)
{
    return QStringLiteral("{%1, %2, %3}").arg(set.lastProfile, set.showFileNames, set.showStatusBar);
}

} // namespace

class FaultSettingsTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_store;

    // Starts the helper without waiting for it to end, so two can overlap. The switches go out as
    // "1" or "0" but are expected in the file as "2" or "1": First is sent as 1, 1 and read back
    // as "2", "2".
    void startWindow(QProcess& process, const SettingsSet& set, int rounds)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the helper at this test's own folder; m_store lies below the same "config"
        // folder, so both sides use one file.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_tree->path(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(helperPath(),
                      {QStringLiteral("shutdown"), QString::number(rounds), set.lastProfile,
                       set.showFileNames == QLatin1String("2") ? QStringLiteral("1") : QStringLiteral("0"),
                       set.showStatusBar == QLatin1String("2") ? QStringLiteral("1") : QStringLiteral("0")});
        QVERIFY(process.waitForStarted());
    }

    // Returns only once the process has ended, which gives successive calls a strict order.
    void closeWindow(const SettingsSet& set)
    {
        QProcess process;
        startWindow(process, set, 1);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_store = m_tree->path(QStringLiteral("config/Korvane/Velmora/registry.ini"));
        QDir().mkpath(QFileInfo(m_store).absolutePath());
        // Another program's key in the same file must come through untouched.
        QFile file(m_store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"\n");
    }

    void cleanup() { m_tree.reset(); }

    void twoWindowsClosingAtOnceNeverGarbleTheSettings()
    {
        QProcess first;
        QProcess second;
        startWindow(first, First, Rounds);
        startWindow(second, Second, Rounds);
        int readings = 0;
        bool complete = false;
        const auto running = [](QProcess& process) {
            process.waitForFinished(0);
            return process.state() != QProcess::NotRunning;
        };
        // Bounded, so that a helper that hangs fails the test instead of
        // keeping it reading.
        const QDeadlineTimer deadline(120000);
        while (running(first) || running(second)) {
            QVERIFY2(!deadline.hasExpired(), "the two windows did not end within two minutes");
            const Reading reading = read(m_store);
            ++readings;
            QVERIFY2(reading.whole, "a line of the settings file did not parse");
            QVERIFY2(reading.othersKept, "another key of the settings file was lost");
            // Until the first shutdown has written its set, the key may be empty.
            if (!complete && reading.set == SettingsSet{})
                continue;
            QVERIFY2(reading.set == First || reading.set == Second,
                     qPrintable(QStringLiteral("a mix of two windows' settings after %1 readings: %2")
                                    .arg(readings)
                                    .arg(describe(reading.set))));
            complete = true;
        }
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const Reading last = read(m_store);
        QVERIFY(last.whole && last.othersKept);
        QVERIFY2(last.set == First || last.set == Second, qPrintable(describe(last.set)));
    }

    void windowClosedLastWins()
    {
        closeWindow(First);
        closeWindow(Second);
        QCOMPARE(describe(read(m_store).set), describe(Second));
        // Closing First again reverses the order, so a store that favoured one set regardless of
        // time would fail one of the two comparisons.
        closeWindow(First);
        QCOMPARE(describe(read(m_store).set), describe(First));
        QVERIFY(read(m_store).othersKept);
    }
};

QTEST_GUILESS_MAIN(FaultSettingsTest)
#include "tst_fault_settings.moc"
