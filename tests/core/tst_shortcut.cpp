// Create Shortcut: the desktop launcher's name and Exec line, read back as a
// desktop would, and what the person is told when none could be made.
#include "DesktopEntryParser.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "platform/Shell.h"
#include "profile/DesktopShortcut.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Drives the making of a desktop launcher from a profile path and judges it by what ends up on
// disk and what notice the person gets. Most tests go through createFor(), which puts the path
// into the session and calls CreateShortcut(); a few call ShortcutName() or WriteShortcut()
// directly to reach results the session does not show. The launcher is then parsed back into
// fields and an argument list, so its quoting is checked by effect. The tests share one desktop
// folder on disk, so init() has to clear it before each test and each data row.
class ShortcutTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object, so the isolation is in place
    // before a test asks for a standard folder.
    static void initMain() { TestEnvironment::isolate(); }

private:
    ScriptedPrompter& person() { return m_host->prompter; }

    QString desktop() const { return DesktopFolder(); }

    // Lists folders and hidden entries too, so that a stray temporary file, a launcher called just
    // ".desktop" or a folder in the launcher's place shows up in the comparison. A missing desktop
    // folder gives an empty list.
    QStringList desktopFiles() const
    {
        return QDir(desktop()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const Prompter::Notice& notice : m_host->prompter.notices)
            texts << notice.text;
        return texts;
    }

    // The path is plain text here: no profile file is created at it, so a test may use any path it
    // likes.
    void createFor(const QString& profilePath)
    {
        m_session->setCurrentProfilePath(profilePath);
        CreateShortcut(*m_session);
    }

private Q_SLOTS:
    void init()
    {
        startSession(ResultColumns::NotMade, Yields::AsTheWindow);
        // The expected first word of Exec is this folder plus "/velmora"; a test that needs
        // another folder sets it after init().
        m_session->setProgramFolder(QStringLiteral("/opt/velmora/bin"));
        // The desktop may be left as a folder or, after the blocked-desktop tests, as an ordinary
        // file, and the two need different calls to remove. Afterwards nothing exists at that
        // path, which missingDesktopFolderIsMade() relies on.
        const QFileInfo folder(desktop());
        if (folder.isDir())
            QDir(desktop()).removeRecursively();
        else
            QFile::remove(desktop());
    }

    void cleanup() { stopSession(); }

    void desktopFolderIsInTheTestHome()
    {
        // init() deletes this folder with all it holds, so it must lie below the test's home and
        // not be the desktop of the person running the tests.
        QVERIFY2(desktop().startsWith(TestEnvironment::home()), qPrintable(desktop()));
    }

    void dailyProfileGetsADailyLauncher()
    {
        const QString profile = QStringLiteral("/home/ann/profiles/daily.pfl");
        createFor(profile);
        QCOMPARE(desktopFiles(), QStringList({"daily.desktop"}));
        const QString launcher = desktop() + QStringLiteral("/daily.desktop");
        const QMap<QString, QString> entry = ReadDesktopEntry(launcher);
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("daily"));
        // Comparing the parsed words leaves the launcher free in how it quotes them, yet still
        // fails if a path is split or altered.
        QCOMPARE(ParseDesktopExec(entry.value(QStringLiteral("Exec"))),
                 QStringList({"/opt/velmora/bin/velmora", profile}));
        // Mode 0755 passes with both bits for others set and 0700 passes with both clear; 0744 or
        // 0701 would fail the comparison below.
        const QFileDevice::Permissions permissions = QFileInfo(launcher).permissions();
        QVERIFY(permissions & QFileDevice::ExeOwner);
        // Executable for whoever may read it, and no further.
        QCOMPARE(bool(permissions & QFileDevice::ExeOther), bool(permissions & QFileDevice::ReadOther));
        // Comparing the whole list also proves there is exactly one notice, so the index on the
        // next line is in range.
        QCOMPARE(noticeTexts(), QStringList({"Shortcut Created on Desktop"}));
        QCOMPARE(person().notices[0].icon, Prompter::Icon::None);
        // The icon the package installs under the application's id.
        QCOMPARE(entry.value(QStringLiteral("Icon")), ApplicationId);
    }

    // The icon the launcher names is found in an installed tree's icon theme.
    // tests/scripts/test_install.sh runs this against the tree it installed.
    void launcherIconIsInstalled()
    {
        // Without an installed tree there is nothing to look in, so the test is skipped and not
        // failed.
        const QString data = qEnvironmentVariable("VELMORA_INSTALLED_DATA");
        if (data.isEmpty())
            QSKIP("needs an installed tree: tests/scripts/test_install.sh sets VELMORA_INSTALLED_DATA");
        createFor(QStringLiteral("/home/ann/profiles/daily.pfl"));
        const QString icon =
            ReadDesktopEntry(desktop() + QStringLiteral("/daily.desktop")).value(QStringLiteral("Icon"));
        // An empty icon name would turn the lookups below into paths such as "48x48/apps/.png" and
        // hide the real cause.
        QVERIFY(!icon.isEmpty());
        QStringList found;
        const QDir hicolor(data + QStringLiteral("/icons/hicolor"));
        // Collects the size folders that hold the icon in either format. A size with both formats
        // is listed twice, which does not matter to contains(), and the list doubles as the
        // failure message.
        for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const char* suffix : {".png", ".svg"}) {
                const QString file =
                    hicolor.filePath(size + QStringLiteral("/apps/") + icon + QLatin1String(suffix));
                if (QFileInfo(file).isFile())
                    found << size;
            }
        }
        QVERIFY2(found.contains(QStringLiteral("scalable")), qPrintable(found.join(QLatin1Char(' '))));
        QVERIFY2(found.contains(QStringLiteral("48x48")), qPrintable(found.join(QLatin1Char(' '))));
    }

    // Whatever the path holds, the desktop hands it over whole as the one argument.
    void execLineCarriesThePathWhole_data()
    {
        // The path is split in two because the file name is also checked by itself, as the
        // launcher's Name and as its file name. Each file name ends in the four characters ".pfl",
        // which the test cuts off.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("blanks") << "/home/ann/my profiles"
                                << "daily run.pfl";
        QTest::newRow("double quote") << "/home/ann"
                                      << "say \"hi\".pfl";
        QTest::newRow("single quote") << "/home/ann's"
                                      << "ann's.pfl";
        QTest::newRow("dollar") << "/home/$USER"
                                << "$HOME.pfl";
        QTest::newRow("backtick") << "/tmp/`touch x`"
                                  << "`reboot`.pfl";
        // In an Exec line a percent sign begins a field code such as %f or %u, so a literal one
        // needs escaping or the desktop would replace it.
        QTest::newRow("percent") << "/tmp/100%"
                                 << "50%f %u.pfl";
        QTest::newRow("backslash") << "/tmp/a\\b"
                                   << "c\\d.pfl";
        QTest::newRow("shell operators") << "/tmp/a;b&c"
                                         << "x|y>z<w.pfl";
        // A desktop entry is read line by line, so a raw line break in the path would cut the Exec
        // value short.
        QTest::newRow("line break") << "/tmp/two\nlines"
                                    << "tab\there.pfl";
        QTest::newRow("everything") << "/tmp/ \" ' $ ` % \\ ; * ? # ( ) ~"
                                    << "= [x] {y}.pfl";
    }

    void execLineCarriesThePathWhole()
    {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        const QString profile = folder + QLatin1Char('/') + fileName;
        // Replaces the folder set by init() with one holding a blank and a dollar sign, so the
        // program's own path needs quoting as well as the argument.
        m_session->setProgramFolder(QStringLiteral("/opt/velmora app/$bin"));
        createFor(profile);
        // For "50%f %u.pfl" this leaves "50%f %u", and the launcher must be called "50%f
        // %u.desktop" with no character replaced.
        const QString name = fileName.chopped(4);
        QCOMPARE(desktopFiles(), QStringList({name + QStringLiteral(".desktop")}));
        const QMap<QString, QString> entry =
            ReadDesktopEntry(desktop() + QLatin1Char('/') + name + QStringLiteral(".desktop"));
        QCOMPARE(entry.value(QStringLiteral("Name")), name);
        QCOMPARE(ParseDesktopExec(entry.value(QStringLiteral("Exec"))),
                 QStringList({"/opt/velmora app/$bin/velmora", profile}));
        QCOMPARE(noticeTexts(), QStringList({"Shortcut Created on Desktop"}));
    }

    // The last four characters go, whatever they are.
    void nameLosesTheLastFourCharacters_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::newRow("pfl") << "/p/work.pfl"
                             << "work";
        QTest::newRow("other extension") << "/p/notes.text"
                                         << "notes.";
        // The cut goes by count and not by the dot: "weekly" has six characters and keeps "we",
        // while "notes.text" keeps its dot as "notes.".
        QTest::newRow("no extension") << "/p/weekly"
                                      << "we";
        QTest::newRow("no folder") << "daily.pfl"
                                   << "daily";
        QTest::newRow("four characters") << "/p/.pfl"
                                         << "";
        QTest::newRow("shorter") << "/p/a.b"
                                 << "";
        // Cutting four characters from "..pfl" leaves "." and from "...pfl" leaves "..". Both are
        // names of folders, so they count as no name at all.
        QTest::newRow("dot") << "/p/..pfl"
                             << "";
        QTest::newRow("dot dot") << "/p/...pfl"
                                 << "";
    }

    void nameLosesTheLastFourCharacters()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QCOMPARE(ShortcutName(profile), name);
    }

    void unusableNameMakesNoLauncherAndSaysSo()
    {
        // This path yields an empty name, as the "dot" row above shows, so there is nothing to
        // call the launcher.
        createFor(QStringLiteral("/p/..pfl"));
        QVERIFY(desktopFiles().isEmpty());
        // QCOMPARE needs both sides to be of the same type, hence the size_t.
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY(!noticeTexts().contains(QStringLiteral("Shortcut Created on Desktop")));
        QVERIFY(noticeTexts()[0].contains(QStringLiteral("..pfl")));
    }

    void unsavedProfileMakesNoLauncherAndSaysSo()
    {
        // An empty current path is how the session looks before its profile has been saved.
        createFor(QString());
        QVERIFY(desktopFiles().isEmpty());
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY2(noticeTexts()[0].contains(QStringLiteral("not been saved")), qPrintable(noticeTexts()[0]));
    }

    // The desktop folder cannot take the launcher: it is a file, or the
    // launcher's name is taken by a folder.
    void unwritableDesktopIsTold_data()
    {
        QTest::addColumn<bool>("desktopIsAFile");
        QTest::newRow("desktop is a file") << true;
        QTest::newRow("launcher name is a folder") << false;
    }

    void unwritableDesktopIsTold()
    {
        QFETCH(bool, desktopIsAFile);
        if (desktopIsAFile) {
            // The parent folder must exist first, or the blocking file could not be created.
            // Opening it for writing is enough to create it, and it stays on disk when the object
            // closes it at the end of the block.
            QDir().mkpath(QFileInfo(desktop()).absolutePath());
            QFile blocker(desktop());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(desktop() + QStringLiteral("/daily.desktop")));
        }
        createFor(QStringLiteral("/home/ann/daily.pfl"));
        QCOMPARE(person().notices.size(), size_t(1));
        const Prompter::Notice& notice = person().notices[0];
        QVERIFY(!notice.text.contains(QStringLiteral("Shortcut Created on Desktop")));
        // The notice has to name the full path that could not be written, so the person can find
        // what is in the way.
        QVERIFY2(notice.text.contains(desktop() + QStringLiteral("/daily.desktop")), qPrintable(notice.text));
        QCOMPARE(notice.icon, Prompter::Icon::Critical);
        if (desktopIsAFile) {
            // A failed attempt must leave the obstacle as it was, neither deleted nor replaced.
            QVERIFY(QFileInfo(desktop()).isFile());
        } else {
            QVERIFY(QFileInfo(desktop() + QStringLiteral("/daily.desktop")).isDir());
            // No temporary file is left behind.
            QCOMPARE(desktopFiles(), QStringList({"daily.desktop"}));
        }
    }

    void directWriteReportsTheSystemsReason()
    {
        QDir().mkpath(QFileInfo(desktop()).absolutePath());
        QFile blocker(desktop());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // Calls the writer without the session, so the failure is seen in the returned result and
        // not through a notice. That a text is present is checked, but not its wording.
        const ShortcutResult result =
            WriteShortcut(desktop(), QStringLiteral("x"), QStringLiteral("/v"), QStringLiteral("/x.pfl"));
        QVERIFY(result.failure);
        QVERIFY(!result.failure->text.isEmpty());
    }

    void noFolderOrNoNameWritesNothing_data()
    {
        QTest::addColumn<bool>("inDesktop");
        QTest::addColumn<QString>("name");
        // The unusual name avoids a clash with a real file, since this row looks for stray
        // launchers outside the desktop folder.
        QTest::newRow("no desktop folder") << false << "velmora-test-no-folder";
        QTest::newRow("slash in the name") << true << "a/b";
        QTest::newRow("empty name") << true << "";
        QTest::newRow("dot") << true << ".";
        QTest::newRow("dot dot") << true << "..";
    }

    void noFolderOrNoNameWritesNothing()
    {
        QFETCH(bool, inDesktop);
        QFETCH(QString, name);
        // With a folder "a" in place, the name "a/b" could really be written as "a/b.desktop".
        // Without it the write would fail anyway and the row would prove nothing about the slash.
        QVERIFY(QDir().mkpath(desktop() + QStringLiteral("/a")));
        const ShortcutResult result = WriteShortcut(inDesktop ? desktop() : QString(), name,
                                                    QStringLiteral("/v"), QStringLiteral("/x.pfl"));
        QVERIFY(result.failure);
        QVERIFY(!result.failure->text.isEmpty());
        QCOMPARE(desktopFiles(), QStringList({"a"}));
        QVERIFY(QDir(desktop() + QStringLiteral("/a")).isEmpty());
        // An empty folder joined to the name would give a path in the root folder or one in the
        // current folder, so both places are checked.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/velmora-test-no-folder.desktop")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("velmora-test-no-folder.desktop")));
    }

    void missingDesktopFolderIsMade()
    {
        QVERIFY(!QFileInfo::exists(desktop()));
        createFor(QStringLiteral("/p/fresh.pfl"));
        QCOMPARE(desktopFiles(), QStringList({"fresh.desktop"}));
    }

    void existingLauncherIsReplacedWhole()
    {
        // Both profiles are called "daily.pfl", so they lead to the same launcher name and the
        // second call meets the first one's file.
        createFor(QStringLiteral("/old/place/daily.pfl"));
        createFor(QStringLiteral("/new/place/daily.pfl"));
        QCOMPARE(desktopFiles(), QStringList({"daily.desktop"}));
        const QString launcher = desktop() + QStringLiteral("/daily.desktop");
        // Word 0 is the program and word 1 the profile; value() gives an empty string for a
        // missing word, so a short list fails the comparison without a crash.
        QCOMPARE(ParseDesktopExec(ReadDesktopEntry(launcher).value(QStringLiteral("Exec"))).value(1),
                 QStringLiteral("/new/place/daily.pfl"));
        QVERIFY(QFileInfo(launcher).permissions() & QFileDevice::ExeOwner);
        QCOMPARE(noticeTexts(), QStringList({"Shortcut Created on Desktop", "Shortcut Created on Desktop"}));
    }

    void onlyOneLauncherIsMade()
    {
        createFor(QStringLiteral("/home/ann/backups/daily.pfl"));
        // No second "Shortcut to ..." launcher.
        QCOMPARE(desktopFiles(), QStringList({"daily.desktop"}));
    }
};

// Builds a main() with a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ShortcutTest)
#include "tst_shortcut.moc"
