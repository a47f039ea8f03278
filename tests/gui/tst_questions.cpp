// The window's Yes/No questions end only with Yes or No: Esc, a close event
// and the window system's close (the title bar's button) leave the question
// open and change nothing, so the window and the edited profile stay. Only the
// program's end takes a question away, SIGTERM and a logout's end, and then
// no answer is taken as the person's.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "app/SessionEnd.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Registry.h"
#include "ui/QuestionBox.h"
#include "ui/WidgetPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

const QString SaveQuestion = QStringLiteral("Profile has changed, Do you want to save?");
const char ChildVariable[] = "VELMORA_TEST_QUESTIONS_CHILD";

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

// The window as the program makes it: real message boxes and file dialogs.
struct RealWindow
{
    RealWindow() : window(session, prompter)
    {
        prompter.setParent(&window);
        session.setYieldInterval(0);
    }

    Session session;
    WidgetPrompter prompter;
    MainForm window;
};

// Tries to end the question without answering it. True when the box refused
// and is still there.
bool refusedToGo(QMessageBox* box, const QString& how)
{
    if (how == QLatin1String("Esc")) {
        QWidget* focus = box->focusWidget();
        QTest::keyClick(focus ? focus : box, Qt::Key_Escape);
        return box->isVisible();
    }
    if (how == QLatin1String("close event")) {
        QCloseEvent event;
        QApplication::sendEvent(box, &event);
        return !event.isAccepted() && box->isVisible();
    }
    // The title bar's close button: the window system asks the window to close.
    return !box->windowHandle()->close() && box->isVisible();
}

// Whether this process is the child that runs one test case on its own.
bool inChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

// Runs the current test function in a child process; true when it passed.
bool passesInChild()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                             QLatin1String(QTest::currentDataTag()))});
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("%s", output.constData());
        return false;
    }
    return true;
}

} // namespace

class QuestionsTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_profile;

    QString folder(const QString& name) const { return m_dir->filePath(QStringLiteral("folders/") + name); }

    // Opens m_profile as the last profile, and changes its entry as the person would.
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

    void onlyYesOrNoEndsTheQuestion_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("question");
        for (const char* how : {"Esc", "close event", "window system's close"}) {
            QTest::addRow("closing the window, %s", how) << "close" << how << SaveQuestion;
            QTest::addRow("New Profile, %s", how) << "NewProfileMnu" << how << SaveQuestion;
            QTest::addRow("Open Profile, %s", how) << "OpenProfileMnu" << how << SaveQuestion;
            QTest::addRow("Delete Entry, %s", how)
                << "DelEntry" << how << QStringLiteral("Delete Selected Entry");
        }
    }

    // The question stays through each try to dismiss it, with the window and
    // the edited entry; Yes then goes on as Yes does.
    void onlyYesOrNoEndsTheQuestion()
    {
        QFETCH(QString, asker);
        QFETCH(QString, how);
        QFETCH(QString, question);
        RealWindow real;
        openAndChange(real.session);
        QVERIFY(QTest::qWaitForWindowExposed(&real.window, WindowWaitMs));
        real.session.profileList().setSelectedItem(1);
        const QString edited = folder(QStringLiteral("edited"));

        QString shown;
        bool stayed = false;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            shown = box->text();
            stayed = refusedToGo(box, how) && QApplication::activeModalWidget() == box &&
                     real.window.isVisible() && real.session.profileChanged() &&
                     real.session.profileList().count() == 1 &&
                     real.session.profileList().text(1) == edited && !real.session.cancelRequested();
            // What Yes leads to: New asks for a first entry, Open for a file.
            if (asker == QLatin1String("NewProfileMnu") || asker == QLatin1String("OpenProfileMnu")) {
                onNextModal([](QWidget* next) { qobject_cast<QDialog*>(next)->reject(); });
            }
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        if (asker == QLatin1String("close"))
            real.window.close();
        else
            real.window.action(asker)->trigger();

        QCOMPARE(shown, question);
        QVERIFY(stayed);
        QVERIFY(!QApplication::activeModalWidget());
        if (asker == QLatin1String("DelEntry")) {
            QCOMPARE(real.session.profileList().count(), 0);
            QCOMPARE(sourcesIn(m_profile), QStringList{folder(QStringLiteral("saved"))});
            QVERIFY(real.window.isVisible());
            return;
        }
        // Yes saved the edit.
        QCOMPARE(sourcesIn(m_profile), QStringList{edited});
        QVERIFY(!real.session.profileChanged());
        QCOMPARE(real.window.isVisible(), asker != QLatin1String("close"));
    }

    // The program's end while a question waits, SIGTERM or a logout: the
    // question goes, answered by nobody, the window closes, and nothing the
    // person has not saved or decided is lost: a changed profile is kept
    // beside it, and the recovered changes' copy stays to be offered again.
    // A logout has the program save what it can without asking, or not,
    // then ends it with the application's Quit, which closes every window.
    // (A logout runs in a process of its own: once the application has quit,
    // no dialog of the process waits again.)
    void programsEndTakesTheQuestionAway_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("asker");
        for (const char* end : {"SIGTERM", "logout", "logout asking nothing to be saved"}) {
            QTest::addRow("%s, Delete Entry", end) << end << "DelEntry";
            QTest::addRow("%s, the recovered changes", end) << end << "recovered changes";
        }
        QTest::newRow("logout asking nothing to be saved, closing the window")
            << "logout asking nothing to be saved"
            << "close";
    }

    void programsEndTakesTheQuestionAway()
    {
        QFETCH(QString, end);
        QFETCH(QString, asker);
        if (end != QLatin1String("SIGTERM") && !inChild()) {
            QVERIFY(passesInChild());
            return;
        }
        const QString saved = folder(QStringLiteral("saved"));
        const QString edited = folder(QStringLiteral("edited"));
        RealWindow real;
        bool wasQuestion = false;
        onNextModal([&](QWidget* modal) {
            wasQuestion = qobject_cast<QuestionBox*>(modal) != nullptr;
            if (end == QLatin1String("SIGTERM")) {
                real.window.terminate();
                return;
            }
            if (end == QLatin1String("logout"))
                real.window.commitSessionData(Interaction::NotAllowed);
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        });
        if (asker == QLatin1String("recovered changes")) {
            TextListModel recovered(QStringLiteral("ProfileList"), false);
            ProfileEntry entry;
            entry.source = edited;
            entry.appendRow(recovered);
            QVERIFY(!WriteProfileFile(RecoveryCopyPath(m_profile), recovered));
            Registry& registry = real.session.registry();
            registry.CreateKey(Registry::SettingsKey);
            registry.SetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile"), m_profile);
            StartUp(real.session);
        } else {
            openAndChange(real.session);
            QVERIFY(QTest::qWaitForWindowExposed(&real.window, WindowWaitMs));
            real.session.profileList().setSelectedItem(1);
            if (asker == QLatin1String("close"))
                real.window.close();
            else
                real.window.action(asker)->trigger();
        }
        QVERIFY(wasQuestion);
        QVERIFY(!real.window.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(sourcesIn(m_profile), QStringList{saved});
        QCOMPARE(sourcesIn(RecoveryCopyPath(m_profile)), QStringList{edited});
        QCOMPARE(
            real.session.registry().GetStringValue(Registry::SettingsKey, QStringLiteral("Last Profile")),
            m_profile);
    }
};

QTEST_MAIN(QuestionsTest)
#include "tst_questions.moc"
