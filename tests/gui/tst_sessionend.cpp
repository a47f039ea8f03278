// The window's end when it comes from outside: SIGTERM sent to the real
// program, and the session manager's request to save before a logout. The
// settings are written as when the window closes, and unsaved entries are
// asked about only when asking is allowed, else kept beside the profile.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/SessionEnd.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Registry.h"
#include "ui/WidgetPrompter.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <initializer_list>
#include <utility>

Q_DECLARE_METATYPE(Interaction)

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

// Writes a profile of one entry, the tree's src to its dst.
bool writeProfileOfSrcAndDst(const TempTree& tree, const QString& profile)
{
    TextListModel list(QStringLiteral("ProfileList"), false);
    ProfileEntry entry;
    entry.source = tree.path(QStringLiteral("src"));
    entry.target = tree.path(QStringLiteral("dst"));
    entry.appendRow(list);
    return !WriteProfileFile(profile, list);
}

// Starts a program on the offscreen platform, its errors on the test's own,
// with the test's environment and the given additions.
void startOffscreen(QProcess& process, const QString& program, const QStringList& arguments,
                    std::initializer_list<std::pair<QString, QString>> additions = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : additions)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
}

// Sends SIGTERM and waits for the program to end; one still running then is killed.
bool endedOnSigterm(QProcess& program)
{
    ::kill(pid_t(program.processId()), SIGTERM);
    if (program.waitForFinished(60000))
        return true;
    program.kill();
    program.waitForFinished(10000);
    return false;
}

const QString SaveQuestion = QStringLiteral("Profile has changed, Do you want to save?");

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

QString storedSetting(const QString& store, const QString& name)
{
    return Registry(store).GetStringValue(Registry::SettingsKey, name);
}

} // namespace

class SessionEndWindowTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_profile;

    QString folder(const QString& name) const { return m_dir->filePath(QStringLiteral("folders/") + name); }

    // The window's session opened on m_profile as at a start with it as the
    // last profile, and then changed by the person.
    void openAndChange(Session& session)
    {
        Registry& registry = session.registry();
        registry.CreateKey(Registry::SettingsKey);
        registry.SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"), m_profile);
        StartUp(session);
        QCOMPARE(session.profileList().count(), 1);
        session.profileList().setText(1, folder(QStringLiteral("edited")));
        session.setProfileChanged(true);
    }

    QString lastProfileSetting() const
    {
        return storedSetting(Registry::defaultStorePath(), QStringLiteral("Last Profile"));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QFile::remove(Registry::defaultStorePath());
        m_profile = m_dir->filePath(QStringLiteral("daily.pfl"));
        TextListModel list(QStringLiteral("ProfileList"), false);
        ProfileEntry entry;
        entry.source = folder(QStringLiteral("saved"));
        entry.target = folder(QStringLiteral("target"));
        entry.appendRow(list);
        QVERIFY(!WriteProfileFile(m_profile, list));
    }

    void commitDataRequest_data()
    {
        QTest::addColumn<Interaction>("interaction");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("saved"); // the source in the profile file afterwards
        QTest::addColumn<bool>("copyKept");
        QTest::newRow("interaction allowed: asked, saved")
            << Interaction::Allowed << true << QStringLiteral("edited") << false;
        QTest::newRow("no interaction: kept beside")
            << Interaction::NotAllowed << false << QStringLiteral("saved") << true;
    }

    // The save request of a logout: the shutdown runs, the window stays, as
    // the logout may yet be cancelled.
    void commitDataRequest()
    {
        QFETCH(Interaction, interaction);
        QFETCH(bool, asked);
        QFETCH(QString, saved);
        QFETCH(bool, copyKept);
        GuiHarness gui;
        openAndChange(gui.session);
        QVERIFY(gui.window.isVisible());
        gui.prompter.answers.push_back(Prompter::Answer::Yes);
        gui.window.commitSessionData(interaction);
        QCOMPARE(gui.prompter.questionTexts(), asked ? QStringList{SaveQuestion} : QStringList{});
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(saved)});
        QCOMPARE(QFile::exists(RecoveryCopyPath(m_profile)), copyKept);
        if (copyKept)
            QCOMPARE(sourcesIn(RecoveryCopyPath(m_profile)), QStringList{folder(QStringLiteral("edited"))});
        QCOMPARE(lastProfileSetting(), m_profile);
        QVERIFY(gui.window.isVisible());

        // The logout goes on and closes the window: nothing is asked again.
        gui.window.close();
        QCOMPARE(gui.prompter.questions.size(), size_t(asked ? 1 : 0));
        QCOMPARE(QFile::exists(RecoveryCopyPath(m_profile)), copyKept);
        QCOMPARE(gui.prompter.unexpected, 0);
    }

    // SIGTERM while the window's own save question waits on the screen: the
    // question goes with the window, and the changes are kept instead of
    // taken as answered No.
    void terminateWhileTheSaveQuestionWaits()
    {
        Session session;
        WidgetPrompter prompter;
        MainForm window(session, prompter);
        prompter.setParent(&window);
        openAndChange(session);
        QVERIFY(QTest::qWaitForWindowExposed(&window, WindowWaitMs));

        QString shown;
        onNextModal([&shown, &window](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                shown = box->text();
            window.terminate();
        });
        window.close();
        QCOMPARE(shown, SaveQuestion);
        QVERIFY(!window.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(sourcesIn(m_profile), QStringList{folder(QStringLiteral("saved"))});
        QCOMPARE(sourcesIn(RecoveryCopyPath(m_profile)), QStringList{folder(QStringLiteral("edited"))});
        QCOMPARE(lastProfileSetting(), m_profile);
    }

    // The real program, started as `cd profiles && velmora daily.pfl`, ended
    // with SIGTERM once its unattended run is done: it runs its shutdown,
    // writes the settings with the profile's full path, and exits 0.
    void sigtermRunsTheShutdownOfTheProgram()
    {
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        const QString program = QFile::decodeName(buildDir) + QStringLiteral("/src/velmora");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

        TempTree tree;
        tree.write(QStringLiteral("src/new.txt"), "travels", New);
        tree.write(QStringLiteral("dst/old.txt"), "stays", Old);
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("profiles"))));
        const QString profile = tree.path(QStringLiteral("profiles/daily.pfl"));
        QVERIFY(writeProfileOfSrcAndDst(tree, profile));

        QProcess velmora;
        velmora.setWorkingDirectory(tree.path(QStringLiteral("profiles")));
        startOffscreen(velmora, program, {QStringLiteral("daily.pfl")},
                       {{QStringLiteral("XDG_CONFIG_HOME"), tree.path(QStringLiteral("config"))},
                        {QStringLiteral("XDG_DATA_HOME"), tree.path(QStringLiteral("data"))}});
        QVERIFY(velmora.waitForStarted());
        // The copy shows that the run is done (on its own thread), and the
        // file type registered that start-up has come to following it.
        QTRY_COMPARE_WITH_TIMEOUT(tree.read(QStringLiteral("dst/new.txt")), QByteArray("travels"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(tree.exists(QStringLiteral("data/mime/packages/velmora-profile.xml")),
                                 60000);
        const QString store = tree.path(QStringLiteral("config/Korvane/Velmora/registry.ini"));
        QVERIFY2(!QFile::exists(store), "the settings were written before the end");

        QVERIFY2(endedOnSigterm(velmora), "the program did not end on SIGTERM");
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 0);
        QCOMPARE(storedSetting(store, QStringLiteral("Last Profile")), profile);
        QCOMPARE(storedSetting(store, QStringLiteral("Show File Names")), QStringLiteral("2"));
        QCOMPARE(storedSetting(store, QStringLiteral("Show Status Bar")), QStringLiteral("2"));
    }

    // SIGTERM while the unattended run copies, on its own thread, whether the
    // window is still starting or already follows the run: the program ends
    // normally, the run stops, and every file it copied is whole.
    void sigtermDuringTheRunEndsItCleanly()
    {
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        constexpr int Files = 3000;
        TempTree tree;
        for (int i = 0; i < Files; ++i)
            tree.write(QStringLiteral("src/f%1.txt").arg(i), QByteArray::number(i).repeated(100), New);
        tree.makeFolder(QStringLiteral("dst"));
        const QString profile = tree.path(QStringLiteral("daily.pfl"));
        QVERIFY(writeProfileOfSrcAndDst(tree, profile));

        QProcess velmora;
        startOffscreen(velmora, QFile::decodeName(buildDir) + QStringLiteral("/src/velmora"), {profile});
        QVERIFY(velmora.waitForStarted());
        QDir copies(tree.path(QStringLiteral("dst")));
        QTRY_VERIFY_WITH_TIMEOUT(!copies.entryList(QDir::Files | QDir::Hidden).isEmpty(), 60000);
        QVERIFY2(endedOnSigterm(velmora), "the program did not end on SIGTERM");
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 0);
        const QStringList arrived = copies.entryList(QDir::Files | QDir::Hidden);
        QVERIFY(!arrived.isEmpty());
        for (const QString& name : arrived)
            QCOMPARE(tree.read(QStringLiteral("dst/") + name), tree.read(QStringLiteral("src/") + name));
    }
};

QTEST_MAIN(SessionEndWindowTest)
#include "tst_sessionend.moc"
