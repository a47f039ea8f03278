// The end of the window program when nobody may be asked (a logout, SIGTERM):
// unsaved entries kept beside the profile, offered at the next start, and
// never asked about twice.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/SessionEnd.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Registry.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(Prompter::Answer)

namespace {

const QString RecoveryQuestion = QStringLiteral("Open the recovered changes?");

// The entries of a profile file, by source folder.
QStringList sourcesIn(const QString& path)
{
    TextListModel list(QStringLiteral("ProfileList"), false);
    if (!ReadProfileFile(path, list).opened())
        return {QStringLiteral("unreadable")};
    QStringList sources;
    for (int row = 1; row <= list.count(); ++row)
        sources << list.text(row);
    return sources;
}

QStringList sourcesIn(const TextListModel& list)
{
    QStringList sources;
    for (int row = 1; row <= list.count(); ++row)
        sources << list.text(row);
    return sources;
}

} // namespace

class SessionEndTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_profile;

    QString folder(const QString& name) const { return m_dir->filePath(QStringLiteral("folders/") + name); }

    // The profile at m_profile with one entry per source, made and saved.
    void writeProfile(const QString& path, const QStringList& sources)
    {
        TextListModel list(QStringLiteral("ProfileList"), false);
        for (const QString& source : sources) {
            ProfileEntry entry;
            entry.source = folder(source);
            entry.target = folder(source + QStringLiteral("-copy"));
            entry.appendRow(list);
        }
        QVERIFY(!WriteProfileFile(path, list));
    }

    // Opened as the window opens the last profile, then changed by the person.
    void openAndChange(const QString& newSource)
    {
        Registry& registry = m_session->registry();
        registry.CreateKey(Registry::SettingsKey);
        registry.SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"), m_profile);
        StartUp(*m_session);
        m_session->profileList().setText(1, folder(newSource));
        m_session->setProfileChanged(true);
    }

    QString lastProfileSetting() const
    {
        return m_session->registry().GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"));
    }

    // The session as a new start of the program finds it.
    void restart()
    {
        stopSession();
        startSession(ResultColumns::NotMade, Yields::AsTheWindow);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QFile::remove(Registry::defaultStorePath());
        startSession(ResultColumns::NotMade, Yields::AsTheWindow);
        m_profile = m_dir->filePath(QStringLiteral("daily.pfl"));
        writeProfile(m_profile, {QStringLiteral("saved")});
    }

    void cleanup() { stopSession(); }

    void recoveryCopyIsBesideTheProfile()
    {
        QCOMPARE(RecoveryCopyPath(QStringLiteral("/home/ann/profiles/daily.pfl")),
                 QStringLiteral("/home/ann/profiles/daily.pfl.recovered"));
    }

    // Nobody to ask: the settings are written, the profile stays as saved, and
    // the unsaved entries go to the copy beside it.
    void endWithoutAskingKeepsTheChanges()
    {
        openAndChange(QStringLiteral("edited"));
        SessionEnd end(*m_session);
        end.run(Interaction::NotAllowed);
        QVERIFY(m_host->prompter.questions.empty());
        QVERIFY(m_host->prompter.notices.empty());
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(QStringLiteral("saved"))});
        QCOMPARE(sourcesIn(RecoveryCopyPath(m_profile)), QStringList{folder(QStringLiteral("edited"))});
        QCOMPARE(lastProfileSetting(), m_profile);
        // Still the unsaved changes of the open profile: the session goes on.
        QVERIFY(m_session->profileChanged());
    }

    void endWithoutChangesKeepsNoCopy()
    {
        openAndChange(QStringLiteral("edited"));
        m_session->profileList().setText(1, folder(QStringLiteral("saved")));
        m_session->setProfileChanged(false);
        SessionEnd(*m_session).run(Interaction::NotAllowed);
        QVERIFY(!QFile::exists(RecoveryCopyPath(m_profile)));
        QCOMPARE(lastProfileSetting(), m_profile);
    }

    void recoveredChangesAreOfferedAtTheNextStart_data()
    {
        QTest::addColumn<Prompter::Answer>("answer");
        QTest::addColumn<QString>("opened"); // the entry's source folder after the start
        QTest::newRow("Yes: the recovered entries, unsaved")
            << Prompter::Answer::Yes << QStringLiteral("edited");
        QTest::newRow("No: the saved entries") << Prompter::Answer::No << QStringLiteral("saved");
    }

    void recoveredChangesAreOfferedAtTheNextStart()
    {
        QFETCH(Prompter::Answer, answer);
        QFETCH(QString, opened);
        openAndChange(QStringLiteral("edited"));
        SessionEnd(*m_session).run(Interaction::NotAllowed);

        restart();
        m_host->prompter.answers.push_back(answer);
        StartUp(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        const Prompter::Question& question = m_host->prompter.questions[0];
        QVERIFY2(question.text.contains(RecoveryQuestion), qPrintable(question.text));
        QVERIFY(question.text.contains(m_profile));
        QCOMPARE(question.defaultButton, Prompter::Answer::Yes);
        QCOMPARE(m_session->currentProfilePath(), m_profile);
        QCOMPARE(sourcesIn(m_session->profileList()), QStringList{folder(opened)});
        QCOMPARE(m_session->profileChanged(), answer == Prompter::Answer::Yes);
        // Either answer settles the copy; the profile file is untouched.
        QVERIFY(!QFile::exists(RecoveryCopyPath(m_profile)));
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(QStringLiteral("saved"))});
        QCOMPARE(m_host->prompter.unexpected, 0);
    }

    // A start from a desktop shortcut runs unattended and asks nothing: the
    // copy waits for a start with a person.
    void unattendedStartLeavesTheCopy()
    {
        QDir().mkpath(folder(QStringLiteral("saved")));
        QDir().mkpath(folder(QStringLiteral("saved-copy")));
        openAndChange(QStringLiteral("edited"));
        SessionEnd(*m_session).run(Interaction::NotAllowed);

        restart();
        m_session->setCommandLine(m_profile);
        StartUp(*m_session);
        QVERIFY(m_host->prompter.questions.empty());
        QVERIFY(QFile::exists(RecoveryCopyPath(m_profile)));
        QCOMPARE(sourcesIn(m_session->profileList()), QStringList{folder(QStringLiteral("saved"))});
    }

    // After a logout's save request kept the changes, the window closing
    // (the logout going on) asks nothing about those same entries and keeps
    // the copy; new edits after it (the logout was cancelled) are asked about,
    // and the answer settles the copy too.
    void laterEndAsksOnlyAboutNewChanges_data()
    {
        QTest::addColumn<bool>("editedAgain");
        QTest::addColumn<Prompter::Answer>("answer"); // to the save question, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("copyKept");
        QTest::addColumn<QString>("saved"); // the source in the profile file afterwards
        QTest::newRow("no new edits")
            << false << Prompter::Answer::Yes << false << true << QStringLiteral("saved");
        QTest::newRow("new edits, saved")
            << true << Prompter::Answer::Yes << true << false << QStringLiteral("again");
        QTest::newRow("new edits, not saved")
            << true << Prompter::Answer::No << true << false << QStringLiteral("saved");
    }

    void laterEndAsksOnlyAboutNewChanges()
    {
        QFETCH(bool, editedAgain);
        QFETCH(Prompter::Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, copyKept);
        QFETCH(QString, saved);
        openAndChange(QStringLiteral("edited"));
        SessionEnd end(*m_session);
        end.run(Interaction::NotAllowed);
        if (editedAgain)
            m_session->profileList().setText(1, folder(QStringLiteral("again")));
        m_host->prompter.answers.push_back(answer);
        end.run(Interaction::Allowed);
        QCOMPARE(m_host->prompter.questions.size(), size_t(asked ? 1 : 0));
        QCOMPARE(QFile::exists(RecoveryCopyPath(m_profile)), copyKept);
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(saved)});
        QCOMPARE(lastProfileSetting(), m_profile);
    }

    // The person answered No to the save question of a logout that allowed
    // asking: the end that follows without asking keeps no copy of what the
    // person chose to drop.
    void answeredNoIsNotKeptLater()
    {
        openAndChange(QStringLiteral("edited"));
        SessionEnd end(*m_session);
        m_host->prompter.answers.push_back(Prompter::Answer::No);
        end.run(Interaction::Allowed);
        end.run(Interaction::NotAllowed);
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        QVERIFY(!QFile::exists(RecoveryCopyPath(m_profile)));
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(QStringLiteral("saved"))});
    }

    // A profile saved after its changes were kept needs the copy no more.
    void savedAfterwardsRemovesTheCopy()
    {
        openAndChange(QStringLiteral("edited"));
        SessionEnd end(*m_session);
        end.run(Interaction::NotAllowed);
        QVERIFY(!WriteProfileFile(*m_session));
        m_session->setProfileChanged(false);
        end.run(Interaction::NotAllowed);
        QVERIFY(!QFile::exists(RecoveryCopyPath(m_profile)));
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(QStringLiteral("edited"))});
    }
};

QTEST_GUILESS_MAIN(SessionEndTest)
#include "tst_sessionend.moc"
