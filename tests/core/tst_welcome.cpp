// The welcome dialog's setting and what its OK leads into.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "app/Welcome.h"
#include "profile/EntryEditor.h"
#include "session/Captions.h"
#include "session/Registry.h"
#include "session/Session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Checks when the welcome message appears and what its answer sets off, with a host object
// standing in for the windows. Each test gets a new session with the settings file and the
// registry store removed first. A test then writes the settings file if it needs one, scripts the
// host's answers, and calls ShowWelcomeDialog or StartUp. The results are read back from the
// host's records of messages and entry dialogs and from the session's caption, profile list and
// changed mark.
class WelcomeTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolation is in
    // place before any test or application code looks up a path.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Never reset between tests, as one object runs them all. The first write is dated 60 seconds
    // ahead, the second 120, so a later write always carries a later time.
    int m_writes = 0;

    // The settings file as a person edits it by hand. Each version gets its own
    // time, so a cached reading of the file is never taken for it.
    void writeSettings(const QByteArray& content)
    {
        const QString path = WelcomeSettingsFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A QVERIFY that fails in this helper returns from the helper only. The test is marked as
        // failed, but its remaining lines still run.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // setFileTime needs an open file. The content was flushed by the close above, so no late
        // write can replace the time set here, and this mode does not truncate.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60 * ++m_writes),
                                 QFileDevice::FileModificationTime));
    }

    void storeShowTips(const QByteArray& value)
    {
        writeSettings("[Options]\nShow Tips at Startup=" + value + "\n");
    }

private Q_SLOTS:
    void init()
    {
        // Both files must go before the session starts, or it could pick up what an earlier test
        // left behind.
        QFile::remove(WelcomeSettingsFile());
        QFile::remove(Registry::defaultStorePath());
        startSession(ResultColumns::NotMade, Yields::AsTheWindow);
    }

    void cleanup() { stopSession(); }

    void settingsFileIsNamedAfterTheProgram()
    {
        QCOMPARE(QFileInfo(WelcomeSettingsFile()).fileName(), QStringLiteral("core_tst_welcome.conf"));
    }

    void showOrSuppress_data()
    {
        QTest::addColumn<QByteArray>("stored"); // "<none>": no such value
        QTest::addColumn<bool>("shown");
        QTest::newRow("missing") << QByteArray("<none>") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        // This row and the next show that zero is judged by value, not by comparing the text with
        // "0".
        QTest::newRow("00") << QByteArray("00") << false;
        QTest::newRow("-0") << QByteArray("-0") << false;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("+7") << QByteArray("+7") << true;
        // Too big for any integer type, yet it must count as not zero rather than as a failed
        // conversion.
        QTest::newRow("longer than any integer") << QByteArray("123456789012345678901234567890") << true;
        QTest::newRow("blanks around") << QByteArray("  5  ") << true;
        QTest::newRow("text") << QByteArray("yes") << false;
        // The key is there with nothing after the equals sign. That hides the dialog, while a
        // missing key shows it.
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("a fraction") << QByteArray("1.5") << false;
        QTest::newRow("a number then text") << QByteArray("1abc") << false;
        QTest::newRow("a list") << QByteArray("1, 2") << false;
    }

    void showOrSuppress()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, shown);
        // Here the file and its group exist and only the key is missing; the case without a file
        // has its own test.
        if (stored == "<none>")
            writeSettings("[Options]\nSomething Else=0\n");
        else
            storeShowTips(stored);
        QCOMPARE(WelcomeEnabled(), shown);
        ShowWelcomeDialog(*m_session);
        QCOMPARE(m_host->welcomeMessages.size(), shown ? 1 : 0);
    }

    void noSettingsFileShowsTheDialogAndMakesNone()
    {
        QVERIFY(!QFile::exists(WelcomeSettingsFile()));
        QVERIFY(WelcomeEnabled());
        ShowWelcomeDialog(*m_session);
        QCOMPARE(m_host->welcomeMessages, QStringList({WelcomeMessage}));
        // The program only reads the setting.
        QVERIFY(!QFile::exists(WelcomeSettingsFile()));
    }

    void theSettingIsInGroupOptions()
    {
        // Zeros in the wrong groups must not hide the dialog. The second file gives the two groups
        // opposite values, so reading the wrong one would fail.
        writeSettings("[General]\nShow Tips at Startup=0\n[Other]\nShow Tips at Startup=0\n");
        QVERIFY(WelcomeEnabled());
        writeSettings("[Other]\nShow Tips at Startup=1\n[Options]\nShow Tips at Startup=0\n");
        QVERIFY(!WelcomeEnabled());
    }

    void messageIsThreeLines()
    {
        QCOMPARE(WelcomeMessage,
                 QStringLiteral("There is No Saved Profiles to Open\r\n\r\n"
                                "Would you like to Open a New Profile and add new entries to it ? "));
    }

    void okStartsANewProfileAndItsFirstEntry()
    {
        m_host->welcomeAnswer = true;
        // Set before the dialog is shown, because it runs inside ShowWelcomeDialog. A failed check
        // in it leaves only the lambda; the count of entry dialogs below proves that one was
        // opened.
        m_host->onEntryDialog = [this](EntryEditor& editor) {
            QVERIFY(m_session->newEntryMode());
            QCOMPARE(editor.include(), QStringLiteral("*"));
            editor.setSource(QStringLiteral("/home/ann"));
            editor.setTarget(QStringLiteral("/backup/ann"));
            QVERIFY(editor.ok());
        };
        ShowWelcomeDialog(*m_session);
        QCOMPARE(m_host->entryDialogs, 1);
        QCOMPARE(m_session->caption(), NewProfileCaption);
        QCOMPARE(m_session->profileList().count(), 1);
        QVERIFY(m_session->profileChanged());
    }

    void cancelDoesNothingMore()
    {
        m_host->welcomeAnswer = false;
        ShowWelcomeDialog(*m_session);
        QCOMPARE(m_host->welcomeMessages.size(), 1);
        QCOMPARE(m_host->entryDialogs, 0);
        // The caption must still be the plain title, and the empty list shows that none was even
        // sent to the host.
        QCOMPARE(m_session->caption(), AppTitle);
        QVERIFY(m_host->captions.isEmpty());
    }

    // Start-up without a profile: OK, then the entry dialog cancelled, leaves an
    // empty new profile.
    void startUpWithoutAProfileLeadsIntoANewProfile()
    {
        m_host->welcomeAnswer = true;
        // No settings file exists at this point, so the welcome message is due. No onEntryDialog
        // is set either, so nothing is entered and the list stays at 0, against 1 in the test
        // where the editor's OK is used.
        StartUp(*m_session);
        QCOMPARE(m_host->welcomeMessages.size(), 1);
        QCOMPARE(m_host->entryDialogs, 1);
        QCOMPARE(m_session->caption(), NewProfileCaption);
        QCOMPARE(m_session->profileList().count(), 0);
        QVERIFY(!m_session->profileChanged());
    }

    void startUpWithTheSettingAtZeroShowsNothing()
    {
        storeShowTips("0");
        StartUp(*m_session);
        QVERIFY(m_host->welcomeMessages.isEmpty());
        QCOMPARE(m_host->entryDialogs, 0);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(WelcomeTest)
#include "tst_welcome.moc"
