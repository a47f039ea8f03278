// Start-up and shutdown: which profile opens, the caption, the View marks, the
// welcome dialog, the file-type registration and the settings written at the end.
#include "DesktopEntryParser.h"
#include "FaultSupport.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "app/WindowArguments.h"
#include "platform/Failure.h"
#include "profile/DesktopShortcut.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Registry.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Puts the start and the end of the program through their cases on a fresh session in a temporary
// folder. Most tests write profile files with makeProfile, name one in the stored settings or on
// the command line, call StartUp, and then read the session and what the host recorded: notices,
// questions, welcome messages. Tests of what is remembered go on to ShutDown and read the same
// store back. Answers and file choices are queued in the prompter before the call that uses them
// up. The last tests check argument parsing, the help text and the translations file, and use no
// session state.
class StartupTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls this before it makes the application object, so the isolation is in place
    // before init() deletes the file at the default store path.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Made anew by init() for each test and each data row. Replacing the pointer deletes the
    // earlier folder with everything in it, so no profile file carries over.
    std::unique_ptr<QTemporaryDir> m_dir;

    // A folder of the test's own, named like "/s1": a profile opened from the
    // command line is scanned, and its folders must exist for the scan to ask nothing.
    QString folder(const QString& name) const { return m_dir->path() + QStringLiteral("/folders") + name; }

    // A profile file with the given sources (targets "/t1", "/t2", ...), as folders of the test.
    QString makeProfile(const QString& relativePath, const QStringList& sources)
    {
        // A list of its own, not the session's, so making a file leaves the session's open profile
        // alone.
        TextListModel list(QStringLiteral("ProfileList"), false);
        int n = 0;
        for (const QString& source : sources) {
            ProfileEntry entry;
            entry.source = folder(source);
            // The number is raised before use, so the sources /s1 and /s2 get the targets /t1 and
            // /t2. It starts over on each call: two profiles made in one test share the target
            // /t1.
            entry.target = folder(QStringLiteral("/t%1").arg(++n));
            QDir().mkpath(entry.source);
            QDir().mkpath(entry.target);
            entry.appendRow(list);
        }
        const QString path = m_dir->filePath(relativePath);
        // relativePath may name a sub-folder, as in "with blanks/work.pfl", and that folder must
        // exist before the file can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A true result means the write failed. The caller then gets an empty path, since QVERIFY
        // cannot be used in a function that returns a value.
        if (WriteProfileFile(path, list))
            return {};
        return path;
    }

    // StartUp reads these values, so a test must call this before it.
    void storeSetting(const QString& name, const QString& value)
    {
        Registry& registry = m_session->registry();
        // init() removed the store, so the key is made before the value goes in. Storing a second
        // value repeats the call on a key already there, as viewMarksFromSettings does.
        registry.CreateKey(Registry::SettingsKey);
        registry.SetStringValue(Registry::SettingsKey, name, value);
    }

    QString storedSetting(const QString& name)
    {
        return m_session->registry().GetStringValue(Registry::SettingsKey, name);
    }

private Q_SLOTS:
    // Runs before every test function, and again before every row of a data-driven one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // This must come before startSession, or the new session could find the settings that the
        // previous test's ShutDown wrote.
        QFile::remove(Registry::defaultStorePath());
        startSession(ResultColumns::NotMade, Yields::AsTheWindow);
        // The blank in the folder name is needed by the first-run test, which checks that the
        // program's path is quoted in the desktop entry.
        m_session->setProgramFolder(QStringLiteral("/opt/velmora app/bin"));
    }

    void cleanup() { stopSession(); }

    void columnsOfTheFourLists()
    {
        // The session was started with ResultColumns::NotMade, so the test makes the columns
        // itself.
        CreateListColumns(*m_session);
        const ListViewModel& lv1 = m_session->listView1();
        QCOMPARE(lv1.columns(), 7);
        const QStringList captions{"Name",          "Source",   "Target",   "Status",
                                   "Last Modified", "size(KB)", "CopyOrNot"};
        const double w = 7440;
        // With w = 7440 these are 1860, 1395, 1395, 744, 1240, 744 and 0, in sum 7378. The seventh
        // column exists with its caption but takes up no width.
        const double widths[] = {w / 4, w * 1.5 / 8, w * 1.5 / 8, w / 10, w / 6, w / 10, 0};
        // The lists count columns from 1 and the arrays here from 0, hence c - 1.
        for (int c = 1; c <= 7; ++c) {
            QCOMPARE(lv1.columnCaption(c), captions[c - 1]);
            QCOMPARE(m_session->listView2().columnCaption(c), captions[c - 1]);
            QCOMPARE(lv1.columnWidth(c), widths[c - 1]);
        }
        QCOMPARE(m_session->profileList().columns(), 7);
        QCOMPARE(m_session->profileList().columnCaption(5), QStringLiteral("IncludeSubDirs"));
        QCOMPARE(m_session->profileList().columnWidth(1), 1452.0 / 3);
        QCOMPARE(m_session->errorsList().columns(), 4);
        QCOMPARE(m_session->errorsList().columnCaption(4), QStringLiteral("Error"));
        // The profile list's first column comes to 484 and this one to 1646.7. QCOMPARE allows
        // doubles a tiny relative difference, so the order of the arithmetic need not match the
        // program's.
        QCOMPARE(m_session->errorsList().columnWidth(4), 7485 * 0.88 / 4);
    }

    // Neither a stored profile nor a command line is given, so nothing opens.
    void firstRunShowsTheWelcomeAndRegistersTheFileType()
    {
        StartUp(*m_session);
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup"));
        // The session has its plain caption already, and the host is sent none while no profile
        // opens.
        QVERIFY(m_host->captions.isEmpty());
        QCOMPARE(m_session->profileList().count(), 0);
        QCOMPARE(m_host->windowShown, 1);
        QCOMPARE(m_host->welcomeMessages.size(), 1);
        // With nothing stored, both marks are on; the "missing" row of viewMarksFromSettings
        // expects the same.
        QVERIFY(m_session->marks().showFileIcons);
        QVERIFY(m_session->marks().showStatusBar);

        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QFile mime(dataHome + QStringLiteral("/mime/packages/velmora-profile.xml"));
        QVERIFY(mime.open(QIODevice::ReadOnly));
        QVERIFY(mime.readAll().contains("<glob pattern=\"*.pfl\"/>"));
        QFile entry(dataHome + QStringLiteral("/applications/velmora-profile.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The quotes keep the path with its blank one argument. The %f stands outside them,
        // because the desktop entry format does not allow field codes inside a quoted argument.
        QVERIFY(entry.readAll().contains("Exec=\"/opt/velmora app/bin/velmora\" %f\n"));
    }

    void lastProfileIsOpened()
    {
        const QString path = makeProfile(QStringLiteral("last.pfl"), {"/s1", "/s2"});
        storeSetting(QStringLiteral("Last Profile"), path);
        StartUp(*m_session);
        QCOMPARE(m_session->currentProfilePath(), path);
        QCOMPARE(m_session->profileList().count(), 2);
        // Rows count from 1, and text(row) without a column gives the entry's source.
        QCOMPARE(m_session->profileList().text(2), folder(QStringLiteral("/s2")));
        // The caption shows the file's name without folder or extension: last.pfl gives [last].
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [last]"));
        QVERIFY(m_host->welcomeMessages.isEmpty());
        // Filling the list from the file must not count as an edit, or every shutdown would ask
        // about saving.
        QVERIFY(!m_session->profileChanged());
    }

    // A missing last profile is treated differently from a missing one on the command line: no
    // notice, and the setting is emptied at shutdown instead of kept.
    void deletedLastProfileIsForgottenSilently()
    {
        storeSetting(QStringLiteral("Last Profile"), m_dir->filePath(QStringLiteral("gone.pfl")));
        StartUp(*m_session);
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(m_host->welcomeMessages.size(), 1);
        QVERIFY(m_host->prompter.notices.empty());
        ShutDown(*m_session);
        // QCOMPARE takes a null and an empty string as equal, so this holds whether the value is
        // missing or stored empty.
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), QString());
    }

    void commandLineWithBlanksOpensThatProfile()
    {
        const QString path = makeProfile(QStringLiteral("with blanks/work.pfl"), {"/a"});
        // The stored profile is a good one too, so the test also shows that the command line wins
        // over it.
        storeSetting(QStringLiteral("Last Profile"), makeProfile(QStringLiteral("other.pfl"), {"/o"}));
        m_session->setCommandLine(path);
        StartUp(*m_session);
        QCOMPARE(m_session->currentProfilePath(), path);
        QCOMPARE(m_session->profileList().text(1), folder(QStringLiteral("/a")));
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [work]"));
        QVERIFY(m_host->welcomeMessages.isEmpty());
        QCOMPARE(m_host->prompter.unexpected, 0);
    }

    void relativeCommandLineIsKeptAsAFullPath_data()
    {
        QTest::addColumn<QString>("current");  // the current folder, below the test's folder
        QTest::addColumn<QString>("given");    // the command line
        QTest::addColumn<QString>("expected"); // the profile's path, below the test's folder
        QTest::newRow("a bare name") << QStringLiteral("profiles") << QStringLiteral("daily.pfl")
                                     << QStringLiteral("profiles/daily.pfl");
        // The "./" must be gone from the kept path: ./daily.pfl in profiles becomes
        // profiles/daily.pfl.
        QTest::newRow("./name") << QStringLiteral("profiles") << QStringLiteral("./daily.pfl")
                                << QStringLiteral("profiles/daily.pfl");
        QTest::newRow("a sub-folder with a blank")
            << QStringLiteral("") << QStringLiteral("my profiles/work.pfl")
            << QStringLiteral("my profiles/work.pfl");
        // The ".." is folded away: from other, ../profiles/daily.pfl becomes profiles/daily.pfl.
        QTest::newRow("from a sibling folder")
            << QStringLiteral("other") << QStringLiteral("../profiles/daily.pfl")
            << QStringLiteral("profiles/daily.pfl");
        // The person's own spelling of the path stays: a link is not resolved.
        QTest::newRow("a link") << QStringLiteral("profiles") << QStringLiteral("link.pfl")
                                << QStringLiteral("profiles/link.pfl");
    }

    // `cd ~/profiles && velmora daily.pfl`: what is stored as the last
    // profile and put in a desktop shortcut must name the same file from
    // any other folder.
    void relativeCommandLineIsKeptAsAFullPath()
    {
        QFETCH(QString, current);
        QFETCH(QString, given);
        QFETCH(QString, expected);
        makeProfile(QStringLiteral("profiles/daily.pfl"), {"/d"});
        makeProfile(QStringLiteral("my profiles/work.pfl"), {"/w"});
        // QFile::link takes the existing file first and the name of the new link second.
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("profiles/daily.pfl")),
                            m_dir->filePath(QStringLiteral("profiles/link.pfl"))));
        // The "other" row makes this the current folder, and setCurrent fails on a folder that
        // does not exist.
        QDir().mkpath(m_dir->filePath(QStringLiteral("other")));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->filePath(current)));
        m_session->setCommandLine(given);
        StartUp(*m_session);
        // The current folder belongs to the whole process, so it is put back at once. ShutDown and
        // CreateShortcut then run from another folder than StartUp did, where a relative path
        // would no longer name the file.
        QDir::setCurrent(previous);

        const QString full = m_dir->filePath(expected);
        QCOMPARE(m_session->currentProfilePath(), full);
        QCOMPARE(m_session->profileList().count(), 1);
        QCOMPARE(m_host->prompter.unexpected, 0);
        ShutDown(*m_session);
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), full);

        CreateShortcut(*m_session);
        const QString launcher =
            DesktopFolder() + QLatin1Char('/') + ShortcutName(full) + QStringLiteral(".desktop");
        // Word 0 of the Exec line is the program and word 1 the profile. value() gives an empty
        // string for a missing word, so a short line fails the comparison instead of reading past
        // the end.
        QCOMPARE(ParseDesktopExec(ReadDesktopEntry(launcher).value(QStringLiteral("Exec"))).value(1), full);
        // The launcher lies in the desktop folder, not in m_dir, and would outlast the test.
        QFile::remove(launcher);
    }

    void quotedCommandLineNamesNoFile()
    {
        const QString path = makeProfile(QStringLiteral("with blanks/work.pfl"), {"/a"});
        // The command line is taken as it stands, so the quotes become part of the name. The file
        // without them exists, yet nothing opens and one notice is given.
        m_session->setCommandLine(QLatin1Char('"') + path + QLatin1Char('"'));
        StartUp(*m_session);
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(m_session->profileList().count(), 0);
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        QCOMPARE(m_host->welcomeMessages.size(), 1);
    }

    // A profile named on the command line that cannot be opened is told, with
    // its full path and why; no profile is open, and the last profile the
    // settings held is kept for the next start.
    void commandLineProfileThatCannotBeOpenedIsTold_data()
    {
        QTest::addColumn<QString>("given"); // below the test's folder
        QTest::addColumn<QString>("why");
        // The expected reason is made from the error number, so the row follows the system's own
        // wording.
        QTest::newRow("mistyped") << "dialy.pfl" << SystemErrorText(ENOENT);
        QTest::newRow("a folder") << "folder.pfl"
                                  << "It is a folder, not a profile file.";
        QTest::newRow("a hidden file")
            << ".hidden.pfl"
            << "Its name begins with a dot: hidden files are not opened as profiles.";
        // daily.pfl is an ordinary file, so a path going through it fails with ENOTDIR, not
        // ENOENT.
        QTest::newRow("below a file") << "daily.pfl/inner.pfl" << SystemErrorText(ENOTDIR);
        QTest::newRow("unreadable") << "locked.pfl" << SystemErrorText(EACCES);
        QTest::newRow("no profile at all") << "notes.pfl"
                                           << "It is not a profile: its bytes 0 to 1225 do not read as a "
                                              "profile entry (entries are 1226 bytes).";
    }

    void commandLineProfileThatCannotBeOpenedIsTold()
    {
        QFETCH(QString, given);
        QFETCH(QString, why);
        // Used twice: it is the stored last profile, and the file that the "below a file" row
        // tries to go through.
        const QString last = makeProfile(QStringLiteral("daily.pfl"), {"/d"});
        QDir().mkpath(m_dir->filePath(QStringLiteral("folder.pfl")));
        // Lines of text where records would be: no profile.
        QFile notes(m_dir->filePath(QStringLiteral("notes.pfl")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // Each line is 32 bytes, so 40 make 1280, more than the 1226 of one entry. The file is
        // refused for what its first entry holds, not for being too short.
        for (int i = 0; i < 40; ++i)
            notes.write("root:x:0:0:root:/root:/bin/bash\n");
        notes.close();
        makeProfile(QStringLiteral(".hidden.pfl"), {"/h"});
        const QString locked = makeProfile(QStringLiteral("locked.pfl"), {"/l"});
        // With only the write permission left, opening the file to read fails with EACCES.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        // Root reads it all the same, unless it gives up that power.
        const Faults::NoPermissionOverride noOverride;
        // noOverride is a named object, so it still exists while StartUp runs. Trying the file
        // shows whether reading is really refused; only the locked.pfl row depends on that, so
        // only that row is skipped.
        if (given == QLatin1String("locked.pfl") && QFile(locked).open(QIODevice::ReadOnly))
            QSKIP("this process cannot give up root's power to read any file");
        storeSetting(QStringLiteral("Last Profile"), last);
        const QString path = m_dir->filePath(given);
        m_session->setCommandLine(path);
        StartUp(*m_session);

        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        QCOMPARE(m_host->prompter.notices[0].text,
                 QStringLiteral("The profile\n%1\ncould not be opened:\n\n%2").arg(path, why));
        QCOMPARE(m_host->prompter.notices[0].icon, Prompter::Icon::Warning);
        // The good last profile is not opened in place of the one that failed.
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(m_session->profileList().count(), 0);
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup"));
        ShutDown(*m_session);
        // No profile is open at shutdown, yet the stored path is not overwritten with an empty
        // one.
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), last);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The last profile kept gives way to one the person opens or saves later;
    // a new profile never saved leaves it kept.
    void keptLastProfileGivesWayToAProfileOpenedLater_data()
    {
        QTest::addColumn<bool>("openAnother");
        QTest::newRow("another opened") << true;
        QTest::newRow("a new profile, not saved") << false;
    }

    void keptLastProfileGivesWayToAProfileOpenedLater()
    {
        QFETCH(bool, openAnother);
        const QString last = makeProfile(QStringLiteral("daily.pfl"), {"/d"});
        const QString other = makeProfile(QStringLiteral("other.pfl"), {"/o"});
        storeSetting(QStringLiteral("Last Profile"), last);
        // No file has this name, so the start fails with one notice and leaves the stored
        // daily.pfl kept.
        m_session->setCommandLine(m_dir->filePath(QStringLiteral("dialy.pfl")));
        StartUp(*m_session);
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        if (openAnother) {
            m_host->prompter.fileChoices.push_back(other);
            OpenProfile(*m_session);
        } else {
            // A new profile has no path until it is saved, so shutdown has nothing to store in
            // place of the kept one.
            NewProfile(*m_session);
        }
        ShutDown(*m_session);
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), openAnother ? other : last);
    }

    // A last profile that is there but cannot be read is told too, and kept.
    void unreadableLastProfileIsToldAndKept()
    {
        const QString last = makeProfile(QStringLiteral("daily.pfl"), {"/d"});
        QVERIFY(QFile::setPermissions(last, QFileDevice::WriteOwner));
        const Faults::NoPermissionOverride noOverride;
        // Where the file can still be read, StartUp would open it and there would be no failure to
        // test.
        if (QFile(last).open(QIODevice::ReadOnly))
            QSKIP("this process cannot give up root's power to read any file");
        storeSetting(QStringLiteral("Last Profile"), last);
        StartUp(*m_session);
        QCOMPARE(m_host->prompter.notices.size(), size_t(1));
        QVERIFY(m_host->prompter.notices[0].text.contains(last));
        QVERIFY(m_session->currentProfilePath().isEmpty());
        ShutDown(*m_session);
        // The path is kept because the file is still there; only a deleted last profile is
        // forgotten.
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), last);
    }

    void pathsThatNameNoOrdinaryFile_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("a folder") << "folder.pfl";
        QTest::newRow("a hidden file") << ".hidden.pfl";
        QTest::newRow("empty") << "";
    }

    void pathsThatNameNoOrdinaryFile()
    {
        QFETCH(QString, relative);
        QDir().mkpath(m_dir->filePath(QStringLiteral("folder.pfl")));
        makeProfile(QStringLiteral(".hidden.pfl"), {"/h"});
        // An empty row must store an empty string: m_dir->filePath("") would name the test's
        // folder instead.
        storeSetting(QStringLiteral("Last Profile"),
                     relative.isEmpty() ? QString() : m_dir->filePath(relative));
        StartUp(*m_session);
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(m_session->profileList().count(), 0);
    }

    void patternPathIsNeverRead()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // A file really has this name, with one entry in it. The count of 0 below therefore shows
        // that it was not read, not that it was missing.
        makeProfile(QStringLiteral("*.pfl"), {"/star"});
        m_session->setCommandLine(QStringLiteral("*.pfl"));
        StartUp(*m_session);
        QDir::setCurrent(previous);
        // Unlike an ordinary relative name, the pattern is kept as given and not made a full path.
        QCOMPARE(m_session->currentProfilePath(), QStringLiteral("*.pfl"));
        QCOMPARE(m_session->profileList().count(), 0);
    }

    // Only a value that reads as the number 1 turns a mark off. "1abc" does so by its leading
    // digit, while 0, 2, -1, an empty value and a missing one leave it on.
    void viewMarksFromSettings_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for missing
        QTest::addColumn<bool>("mark");
        QTest::newRow("1 turns it off") << "1" << false;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("1 with text after") << "1abc" << false;
        QTest::newRow("missing") << "-" << true;
    }

    void viewMarksFromSettings()
    {
        QFETCH(QString, stored);
        QFETCH(bool, mark);
        // The whole string is compared, so the "-1" row is still stored; only a lone "-" writes
        // nothing.
        if (stored != QLatin1String("-")) {
            storeSetting(QStringLiteral("Show Status Bar"), stored);
            storeSetting(QStringLiteral("Show File Names"), stored);
        }
        StartUp(*m_session);
        QCOMPARE(m_session->marks().showStatusBar, mark);
        QCOMPARE(m_session->marks().showFileIcons, mark);
        // The host must be told as well, since the mark in the session alone does not change the
        // window.
        QCOMPARE(m_host->statusBarVisible, mark);
    }

    void shutdownWritesTheSettings()
    {
        const QString path = makeProfile(QStringLiteral("kept.pfl"), {"/k"});
        m_session->setCommandLine(path);
        StartUp(*m_session);
        Session::ViewMarks marks = m_session->marks();
        marks.showFileIcons = false;
        m_session->setMarks(marks);
        ShutDown(*m_session);
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), path);
        // A mark that is off is stored as 1 and one that is on as 2, which the next start reads
        // back as off and on.
        QCOMPARE(storedSetting(QStringLiteral("Show File Names")), QStringLiteral("1"));
        QCOMPARE(storedSetting(QStringLiteral("Show Status Bar")), QStringLiteral("2"));
        // Changing a view mark is no change to the profile, so nothing is asked.
        QVERIFY(m_host->prompter.questions.empty());
    }

    void changedProfileAnsweredNoIsNotSaved()
    {
        const QString path = makeProfile(QStringLiteral("changed.pfl"), {"/one"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Closed so that the same object can be opened again after shutdown to compare the bytes.
        file.close();
        m_session->setCommandLine(path);
        StartUp(*m_session);
        m_session->profileList().setText(1, QStringLiteral("/edited"));
        m_session->setProfileChanged(true);
        // Queued before ShutDown, which asks its question and takes the answer within the one
        // call.
        m_host->prompter.answers.push_back(Prompter::Answer::No);
        ShutDown(*m_session);
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        QCOMPARE(m_host->prompter.questions[0].text,
                 QStringLiteral("Profile has changed, Do you want to save?"));
        QCOMPARE(m_host->prompter.questions[0].caption, QStringLiteral("Velmora Backup"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Dropping the edits does not drop the profile: it is still the one to open at the next
        // start.
        QCOMPARE(storedSetting(QStringLiteral("Last Profile")), path);
    }

    void escapeAsksTheJobToStop()
    {
        QVERIFY(!m_session->cancelRequested());
        // No job runs here; the key only has to set the request.
        EscapePressed(*m_session);
        QVERIFY(m_session->cancelRequested());
    }

    // The build's translations template holds the texts of every layer, as
    // a translator receives them.
    void translationsTemplateHoldsTheTexts_data()
    {
        QTest::addColumn<QString>("text");
        // The template is XML, so the menu's & stands as &amp;. Texts are matched letter for
        // letter, spelling and double blanks included, so rewording one in the program means
        // changing its row here.
        QTest::newRow("a menu item") << "&amp;New Profile";
        QTest::newRow("a toolbar tooltip") << "Scan Updated Files in Source and Target";
        QTest::newRow("a menu") << "&amp;Synchronization";
        QTest::newRow("a question of the scan") << "The Folder   %1   does not Exist , Create it ?";
        QTest::newRow("a status panel") << "From source to Target";
        QTest::newRow("a deletion question") << "Permenantly Delete Selectd Files";
        QTest::newRow("the entry dialog") << "Entry  Properties";
        QTest::newRow("the error window") << "Save Errors As";
        QTest::newRow("the window's --help") << "Usage: velmora [OPTIONS] [--] [PROFILE]";
    }

    void translationsTemplateHoldsTheTexts()
    {
        QFETCH(QString, text);
        const QString folder = qEnvironmentVariable("VELMORA_BUILD_DIR");
        if (folder.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        QFile file(folder + QStringLiteral("/translations/velmora.ts"));
        // A template that was not built skips the test; one that is there but cannot be opened
        // fails it.
        if (!file.exists())
            QSKIP("no translations template: the build needs Qt's Linguist tools (qt6-tools-dev, "
                  "qt6-l10n-tools)");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString ts = QString::fromUtf8(file.readAll());
        QVERIFY(ts.startsWith(QStringLiteral("<?xml")));
        // The closing tag is left out, so a row may give just the beginning of a longer text.
        QVERIFY2(ts.contains(QStringLiteral("<source>") + text), qPrintable(text));
    }

    // The window's own options come first; "--" ends them; the first other
    // word begins the profile's path, and all after it belongs to the path.
    void windowArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action"); // 0 run, 1 help, 2 version
        QTest::addColumn<QString>("commandLine");
        QTest::newRow("none") << QStringList{} << 0 << "";
        QTest::newRow("--help") << QStringList{"--help"} << 1 << "";
        QTest::newRow("-h") << QStringList{"-h"} << 1 << "";
        QTest::newRow("--version") << QStringList{"--version"} << 2 << "";
        QTest::newRow("-v") << QStringList{"-v"} << 2 << "";
        QTest::newRow("help before a path") << QStringList{"--help", "daily.pfl"} << 1 << "";
        QTest::newRow("a path") << QStringList{"/home/ann/daily.pfl"} << 0 << "/home/ann/daily.pfl";
        // The words are joined with one blank each: "/home/ann/my" and "daily.pfl" give
        // "/home/ann/my daily.pfl".
        QTest::newRow("a path in words")
            << QStringList{"/home/ann/my", "daily.pfl"} << 0 << "/home/ann/my daily.pfl";
        // Once the path has begun, --help is one of its words and no longer an option.
        QTest::newRow("an option inside the path")
            << QStringList{"/home/ann/a", "--help", "b.pfl"} << 0 << "/home/ann/a --help b.pfl";
        QTest::newRow("-- then an option's name") << QStringList{"--", "--help"} << 0 << "--help";
        QTest::newRow("-- then a path in words") << QStringList{"--", "-v", "x.pfl"} << 0 << "-v x.pfl";
        QTest::newRow("-- alone") << QStringList{"--"} << 0 << "";
        // Parsing does not strip quotes, which is why StartUp can meet them in
        // quotedCommandLineNamesNoFile.
        QTest::newRow("quotes stay") << QStringList{"\"/a b.pfl\""} << 0 << "\"/a b.pfl\"";
        QTest::newRow("a lone dash is a name") << QStringList{"-"} << 0 << "-";
        // An option the window does not know, before the path, is refused.
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 3 << "";
        QTest::newRow("an unknown short option") << QStringList{"-x"} << 3 << "";
        QTest::newRow("an unknown option before a path") << QStringList{"--bogus", "daily.pfl"} << 3 << "";
        QTest::newRow("a path beginning with a dash, after --")
            << QStringList{"--", "--bogus"} << 0 << "--bogus";
    }

    void windowArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, commandLine);
        const WindowArguments parsed = ParseWindowArguments(arguments);
        // The rows hold plain numbers, 3 being a refused option, so the order of the enum's values
        // matters: moving one breaks this comparison.
        QCOMPARE(static_cast<int>(parsed.action), action);
        QCOMPARE(parsed.commandLine, commandLine);
        // In the rows that expect 3 the unknown option is the first argument, so that is the word
        // to be reported. In the others the field stays empty.
        QCOMPARE(parsed.unknownOption, action == 3 ? arguments.first() : QString());
    }

    // Before the toolkit has taken its own options out, they look unknown:
    // those are not refused yet.
    void toolkitOptions_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("toolkits");
        QTest::newRow("-platform") << "-platform" << true;
        QTest::newRow("--platform") << "--platform" << true;
        // A value after "=" does not hide the option's name.
        QTest::newRow("-style=fusion") << "-style=fusion" << true;
        QTest::newRow("-reverse") << "-reverse" << true;
        QTest::newRow("-display") << "-display" << true;
        QTest::newRow("--bogus") << "--bogus" << false;
        // The whole name must match: beginning like a known option is not enough, and "platform"
        // without a dash is no option.
        QTest::newRow("-platformx") << "-platformx" << false;
        QTest::newRow("a path") << "platform" << false;
    }

    void toolkitOptions()
    {
        QFETCH(QString, word);
        QFETCH(bool, toolkits);
        QCOMPARE(IsToolkitOption(word), toolkits);
    }

    // --help tells the window's exit statuses.
    void helpListsTheExitStatuses()
    {
        const QString help = WindowHelpText();
        // The line break and the blanks are part of the match, so the layout of the list is
        // checked along with its words. A failure prints the whole help text.
        QVERIFY2(help.contains(QStringLiteral("Exit status:\n  0  ")), qPrintable(help));
        QVERIFY2(help.contains(QStringLiteral("\n  2  the command line was wrong")), qPrintable(help));
    }
};

// Makes a QCoreApplication only, so the tests need no display. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
