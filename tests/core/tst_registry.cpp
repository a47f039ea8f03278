// The settings store: string values under key paths, "Error" for what cannot be
// read, no write into a key never created, and a file that survives damage.
#include "ScriptedPrompter.h"
#include "TestEnvironment.h"
#include "session/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Runs Registry through its public calls against a store file in a temporary folder. init() comes
// before each test function and each data row: it builds a registry on a path where no file exists
// yet and hands it a ScriptedPrompter, which records the notices shown. The tests then go through
// CreateKey, SetStringValue and GetStringValue, and judge by the text read back, the recorded
// notices or the file on disk. Two tests also touch the file behind the registry's back, one by
// writing damaged content, the other by taking away the right to read it.
class RegistryTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain() before it creates the application object, so the isolation is in
    // place before any test asks for a path.
    static void initMain() { TestEnvironment::isolate(); }

private:
    QString m_storePath;
    std::unique_ptr<Registry> m_registry;
    ScriptedPrompter m_prompter;
    std::unique_ptr<QTemporaryDir> m_dir;

    // A file that is missing or cannot be opened gives an empty array, so a contains() check on it
    // fails as a normal test failure.
    QByteArray storeBytes() const
    {
        QFile file(m_storePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer deletes the folder of the test before, so no stored value carries
        // over to the next test or data row.
        m_dir = std::make_unique<QTemporaryDir>();
        // The folders below the temporary one are not made here. The tests that expect no store
        // file after a refused write rely on this clean start.
        m_storePath = m_dir->path() + QStringLiteral("/Korvane/Velmora/registry.ini");
        m_registry = std::make_unique<Registry>(m_storePath);
        // Assigned in place, so the address given to setPrompter() stays the same while notices of
        // the test before are dropped.
        m_prompter = ScriptedPrompter();
        m_registry->setPrompter(&m_prompter);
    }

    void defaultStoreLivesUnderTheConfigFolder()
    {
        QVERIFY(Registry::defaultStorePath().endsWith(QStringLiteral("/Korvane/Velmora/registry.ini")));
        // Shows that the isolation took hold: a default path outside this home would point at the
        // user's real settings.
        QVERIFY(Registry::defaultStorePath().startsWith(TestEnvironment::home()));
    }

    void readsBackWhatWasStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        // The third column is what CleanValue() makes of the text that was read, not of the text
        // that was stored.
        QTest::addColumn<QString>("cleaned");
        // The longest value that reads back. One character more, 255 in all, reads as "Error",
        // which CleanValue() turns into an empty text.
        const QString max(254, QLatin1Char('x'));
        QTest::newRow("plain") << "/home/ann/work.pfl"
                               << "/home/ann/work.pfl"
                               << "/home/ann/work.pfl";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("254 characters") << max << max << max;
        QTest::newRow("255 characters") << max + QLatin1Char('y') << "Error"
                                        << "";
        // Blanks go at the front only: three before and one after "a b" leave "a b " with its last
        // blank. A value of blanks alone therefore reads as empty.
        QTest::newRow("leading blanks dropped") << "   a b "
                                                << "a b "
                                                << "a b ";
        QTest::newRow("only blanks") << "    "
                                     << ""
                                     << "";
        // A stored "error" reads back unchanged in its own case, but CleanValue() ignores case
        // when it looks for the error text, so it comes out empty.
        QTest::newRow("error in small letters") << "error"
                                                << "error"
                                                << "";
        QTest::newRow("ERROR") << "ERROR"
                               << "ERROR"
                               << "";
        // Joined from parts because a plain C string would end at the NUL. The store returns all
        // five characters, while CleanValue() cuts at the NUL and leaves "ab".
        QTest::newRow("text with a NUL") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")
                                         << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << "ab";
        // These characters have a meaning in the store file, where a value is a line of the form
        // "name"="text", so they must come back without splitting or ending the line.
        QTest::newRow("quotes, backslash, line break") << "a\"b\\c\nd=e"
                                                       << "a\"b\\c\nd=e"
                                                       << "a\"b\\c\nd=e";
        QTest::newRow("beyond Latin-1") << "/home/ann/文書/é.pfl"
                                        << "/home/ann/文書/é.pfl"
                                        << "/home/ann/文書/é.pfl";
    }

    void readsBackWhatWasStored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        QFETCH(QString, cleaned);
        // Needed first: a write into a key that was not created is dropped, and every row would
        // read "Error".
        m_registry->CreateKey(Registry::SettingsKey);
        m_registry->SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"), stored);
        const QString got = m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"));
        QCOMPARE(got, read);
        QCOMPARE(Registry::CleanValue(got), cleaned);
        // Even the value that is too long reads as "Error" without telling the user.
        QCOMPARE(m_prompter.notices.size(), size_t(0));
    }

    void missingValueReadsAsError()
    {
        // Here the key itself is missing; below, the key exists but the value does not. Both give
        // the same answer.
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
                 QStringLiteral("Error"));
        m_registry->CreateKey(Registry::SettingsKey);
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Nothing")),
                 QStringLiteral("Error"));
        QCOMPARE(Registry::CleanValue(QStringLiteral("Error")), QString());
    }

    void writeNeedsTheKeyToExist()
    {
        m_registry->SetStringValue(Registry::SettingsKey, QStringLiteral("Show Status Bar"),
                                   QStringLiteral("1"));
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Show Status Bar")),
                 QStringLiteral("Error"));
        QVERIFY(!QFile::exists(m_storePath));

        // The same write again, now with the key in place, shows that the missing key was what
        // stopped the first one.
        m_registry->CreateKey(Registry::SettingsKey);
        m_registry->SetStringValue(Registry::SettingsKey, QStringLiteral("Show Status Bar"),
                                   QStringLiteral("1"));
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Show Status Bar")),
                 QStringLiteral("1"));
    }

    void createKeyMakesTheKeysAboveIt()
    {
        m_registry->CreateKey(Registry::SettingsKey);
        const QString parent = QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvane");
        m_registry->SetStringValue(parent, QStringLiteral("v"), QStringLiteral("above"));
        QCOMPARE(m_registry->GetStringValue(parent, QStringLiteral("v")), QStringLiteral("above"));
        // A key elsewhere still does not exist.
        const QString other = QStringLiteral("HKEY_CURRENT_USER\\Software\\Other");
        m_registry->SetStringValue(other, QStringLiteral("v"), QStringLiteral("x"));
        QCOMPARE(m_registry->GetStringValue(other, QStringLiteral("v")), QStringLiteral("Error"));
    }

    void keyPathsAndValueNamesIgnoreCase()
    {
        m_registry->CreateKey(Registry::SettingsKey);
        // The root name keeps its capitals: case is ignored in the keys below it and in value
        // names, but a lower-case root prefix is refused as malformed.
        m_registry->SetStringValue(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\korvane\\VELMORA"),
                                   QStringLiteral("LAST PROFILE"), QStringLiteral("/p.pfl"));
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
                 QStringLiteral("/p.pfl"));
    }

    void malformedPathsSayIncorrectFormat_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("trailing backslash") << "HKEY_CURRENT_USER\\Software\\";
        QTest::newRow("no HKEY_ prefix") << "Software\\Korvane";
        QTest::newRow("lower-case prefix") << "hkey_current_user\\Software";
    }

    void malformedPathsSayIncorrectFormat()
    {
        QFETCH(QString, path);
        m_registry->CreateKey(path);
        m_registry->SetStringValue(path, QStringLiteral("v"), QStringLiteral("x"));
        // A malformed path reads as an empty text, unlike a missing value, which reads as "Error".
        QCOMPARE(m_registry->GetStringValue(path, QStringLiteral("v")), QString());
        // One notice for each of the three calls above: create, write and read.
        QCOMPARE(m_prompter.notices.size(), size_t(3));
        for (const auto& notice : m_prompter.notices)
            QCOMPARE(notice.text, QStringLiteral("Incorrect Format:\n\n") + path);
        QVERIFY(!QFile::exists(m_storePath));
    }

    void unknownRootDoesNothingSilently()
    {
        // The HKEY_ prefix is right, so there is no format notice, but the root is not a known one
        // and the calls have no effect.
        const QString path = QStringLiteral("HKEY_NOWHERE\\Software\\Korvane");
        m_registry->CreateKey(path);
        m_registry->SetStringValue(path, QStringLiteral("v"), QStringLiteral("x"));
        QCOMPARE(m_registry->GetStringValue(path, QStringLiteral("v")), QString());
        QVERIFY(m_prompter.notices.empty());
        QVERIFY(!QFile::exists(m_storePath));
        QCOMPARE(Registry::RootKeyFromName(QStringLiteral("HKEY_NOWHERE")), Registry::RootKey::None);
        QCOMPARE(Registry::RootKeyFromName(QStringLiteral("HKEY_USERS")), Registry::RootKey::Users);
        QCOMPARE(Registry::RootKeyFromName(QStringLiteral("hkey_users")), Registry::RootKey::None);
    }

    void bareRootNameAddressesTheRootItself()
    {
        const QString root = QStringLiteral("HKEY_CURRENT_USER");
        // Written without CreateKey(): a root counts as existing from the start.
        m_registry->SetStringValue(root, QStringLiteral("v"), QStringLiteral("at the root"));
        QCOMPARE(m_registry->GetStringValue(root, QStringLiteral("v")), QStringLiteral("at the root"));
        QVERIFY(m_prompter.notices.empty());
    }

    void damagedFileKeepsWhatItCan()
    {
        // init() built the registry before this file existed, so the reads below also show that
        // the file is looked at after construction.
        QDir().mkpath(QFileInfo(m_storePath).absolutePath());
        QFile file(m_storePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Damage of several kinds around two good values: bytes before the first key, a name with
        // no value after it, a line of plain text, and a value without its closing quote.
        file.write("\x01\xff garbage line\n"
                   "[HKEY_CURRENT_USER\\Software\\Korvane\\Velmora]\n"
                   "\"Show File Names\"=\"1\"\n"
                   "\"Broken=\"\n"
                   "this is not a value\n"
                   "[HKEY_CURRENT_USER\\Software\\Other]\n"
                   "\"Kept\"=\"yes\"\n"
                   "\"Unterminated\"=\"no end\n");
        file.close();

        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Show File Names")),
                 QStringLiteral("1"));
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Broken")),
                 QStringLiteral("Error"));
        // This write has to save the file again, so the checks after it show what a save does to
        // the damaged parts.
        m_registry->SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"),
                                   QStringLiteral("/a.pfl"));
        // The write kept the other key's value and the lines it could not read.
        QCOMPARE(m_registry->GetStringValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other"),
                                            QStringLiteral("Kept")),
                 QStringLiteral("yes"));
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
                 QStringLiteral("/a.pfl"));
        QVERIFY(storeBytes().contains("this is not a value"));
        QVERIFY(storeBytes().contains("\"Unterminated\"=\"no end"));
    }

    void unreadableFileIsNeverReplaced()
    {
        // Permission bits do not stop root, so the file would stay readable and the case could not
        // arise.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        m_registry->CreateKey(Registry::SettingsKey);
        m_registry->SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"),
                                   QStringLiteral("/keep.pfl"));
        // Leaves the file writable but not readable. A write that took it for empty and saved
        // would lose the values already in it.
        QFile::setPermissions(m_storePath, QFileDevice::WriteOwner);
        m_registry->SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"),
                                   QStringLiteral("/new.pfl"));
        // Gives the right to read back, so that the last check sees what the file really holds.
        QFile::setPermissions(m_storePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(m_registry->GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
                 QStringLiteral("/keep.pfl"));
    }
};

QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_registry.moc"
