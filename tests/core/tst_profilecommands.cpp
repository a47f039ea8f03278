// New, Open, Save and Save As on the profile as a whole: the caption of each
// state, the file dialogs, the save question, and what happens when a save is
// cancelled or fails.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/EntryEditor.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

using Answer = Prompter::Answer;

// Appends an entry row to list the way the dialog does.
void addRow(TextListModel& list, const QString& source, const QString& target)
{
    // Only source and target are set, so the lists and flags keep their ProfileEntry defaults,
    // which reach a file as "*", an empty exclude list and three ones.
    ProfileEntry entry;
    entry.source = source;
    entry.target = target;
    entry.appendRow(list);
}

// Gives the source of each entry in list order, so one comparison covers the number, the order and
// the sources of the entries.
QStringList sources(const TextListModel& list)
{
    QStringList out;
    // Rows count from 1, so the last one is count() itself, and an empty list gives an empty
    // result.
    for (int row = 1; row <= list.count(); ++row)
        out << list.text(row);
    return out;
}

// A file that cannot be opened gives the nine bytes "<missing>", which match neither an empty file
// nor a whole number of 1226-byte records, so a missing file fails a size check with a value that
// explains itself.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes need more than limit bytes fail, as on a full disk; root is not exempt.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        // The old limits are saved whole, but only the soft one is lowered below. An ordinary
        // process may raise its soft limit again up to the hard one, which is what lets the
        // destructor undo this.
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process when a write passes the limit. Once it is ignored,
        // the write fails with EFBIG instead and the save has an error to report, so this comes
        // before the limit is lowered.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = m_old;
        low.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    // The limit holds for the whole process and not just for the profile, so an object of this
    // class should live only around the save it is meant to hit.
    ~FileSizeLimit()
    {
        // Undone in reverse order: the signal stays ignored until the old limit is back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Each test queues the person's answers and file choices, runs a command, and then compares the
// session, the recorded dialogs and the files on disk. Qt Test runs init() and cleanup() around
// every test function and every data row, so the tests can count questions, notices and file
// dialogs from zero.
class ProfileCommandsTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls a public static initMain() before it creates the application object, so the
    // isolation is already in place when Qt starts up.
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // Commands take their replies from the queues in here, so a test must push them before it runs
    // the command that asks. What was asked or told stays in fileRequests, questions and notices.
    ScriptedPrompter& person() { return m_host->prompter; }
    TextListModel& list() { return m_session->profileList(); }

    // A profile file holding one entry per source, and its path.
    QString makeProfile(const QString& name, const QStringList& entrySources)
    {
        // The rows go into a list of their own and not the session's, so preparing a file leaves
        // the profile under test alone.
        TextListModel rows(QStringLiteral("ProfileList"), false);
        for (const QString& source : entrySources)
            addRow(rows, source, source + QStringLiteral("-copy"));
        const QString path = m_dir->filePath(name);
        // A name such as "sub/p.pfl" needs its folder first, because a save into a folder that
        // does not exist fails.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // WriteProfileFile returns a failure or nothing, so a true result means the file was not
        // written, and the caller gets an empty path.
        return WriteProfileFile(path, rows) ? QString() : path;
    }

    void openProfile(const QString& path)
    {
        person().fileChoices.push_back(path);
        OpenProfile(*m_session);
    }

    // An edit as the entry dialog makes it.
    void editProfile(const QString& source)
    {
        addRow(list(), source, QStringLiteral("/elsewhere"));
        // The row was added without the entry editor, so the changed flag is set by hand; the save
        // question depends on it.
        m_session->setProfileChanged(true);
    }

    void addResultRow(ResultListModel& results)
    {
        ResultRow row;
        row.name = "a.txt";
        row.sourceFolder = "/s";
        row.targetFolder = "/t";
        results.append(row);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        startSession(ResultColumns::Made, Yields::AsTheWindow);
    }

    void cleanup()
    {
        // Checked before stopSession(), since person() reaches the prompter through m_host.
        QCOMPARE(person().unexpected, 0);
        stopSession();
        m_dir.reset();
    }

    // Everything that must be cleared first gets a value that shows: two entries, a row in each
    // result list, and a progress maximum of 500 that has to go back to 1.
    void newProfileClearsEverythingAndAsksForTheFirstEntry()
    {
        openProfile(makeProfile(QStringLiteral("old.pfl"), {"/a", "/b"}));
        addResultRow(m_session->listView1());
        addResultRow(m_session->listView2());
        m_session->setProgressRange(0, 500);

        NewProfile(*m_session);
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(list().count(), 0);
        QCOMPARE(m_session->listView1().count(), 0);
        QCOMPARE(m_session->listView2().count(), 0);
        QCOMPARE(m_session->progress().minimum, 0.0);
        QCOMPARE(m_session->progress().maximum, 1.0);
        // This caption has three blanks before its bracket, the caption of a saved profile has
        // one. It is spelled out here once, while other tests compare with NewProfileCaption.
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup   [New Profile]"));
        QVERIFY(!m_session->profileChanged());
        QCOMPARE(m_host->entryDialogs, 1);
        QVERIFY(m_session->newEntryMode());
        QVERIFY(person().questions.empty());
    }

    // The three states: no profile, new and unsaved, saved.
    void stateTableCaptionsAndPaths()
    {
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup"));
        QVERIFY(m_session->currentProfilePath().isEmpty());

        // The entry dialog adds the first entry of the new profile.
        m_host->onEntryDialog = [](EntryEditor& editor) {
            editor.setSource(QStringLiteral("/home/ann/docs"));
            editor.setTarget(QStringLiteral("/media/usb/docs"));
            // Accepting the dialog adds the row and marks the profile as changed, which is why
            // profileChanged() is expected to be true straight after NewProfile.
            QVERIFY(editor.ok());
        };
        NewProfile(*m_session);
        QCOMPARE(m_session->caption(), NewProfileCaption);
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QVERIFY(m_session->profileChanged());

        // Save while new asks for a name.
        const QString chosen = m_dir->filePath(QStringLiteral("work.pfl"));
        person().fileChoices.push_back(chosen);
        SaveProfile(*m_session);
        QCOMPARE(person().fileRequests.size(), size_t(1));
        QCOMPARE(m_session->currentProfilePath(), chosen);
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [work]"));
        // A save sets the caption twice, first the bare file name and then the form with brackets,
        // so the last two recorded captions are compared in that order.
        QCOMPARE(m_host->captions.mid(m_host->captions.size() - 2),
                 QStringList({"work.pfl", "Velmora Backup [work]"}));
        QVERIFY(!m_session->profileChanged());
        QCOMPARE(fileBytes(chosen).size(), ProfileEntry::RecordLength);

        // Save while saved writes to the known path, without a dialog.
        editProfile(QStringLiteral("/second"));
        SaveProfile(*m_session);
        // The count is still the one request of the first save, which proves that no second dialog
        // was shown.
        QCOMPARE(person().fileRequests.size(), size_t(1));
        // The file is written anew from the whole list: two entries give 2452 bytes, where
        // appending both to the old record would give 3678.
        QCOMPARE(fileBytes(chosen).size(), 2 * ProfileEntry::RecordLength);
        QVERIFY(!m_session->profileChanged());
    }

    void fileDialogsAreSetUpForProfiles()
    {
        const QString path = makeProfile(QStringLiteral("daily.pfl"), {"/d"});
        openProfile(path);
        QCOMPARE(person().fileRequests.size(), size_t(1));
        // Taken as a copy, so it does not depend on the list of requests, which grows with the
        // next dialog.
        const Prompter::FileDialogRequest open = person().fileRequests[0];
        QCOMPARE(open.kind, Prompter::FileDialogKind::Open);
        QCOMPARE(open.title, QStringLiteral("Open File Name"));
        QCOMPARE(open.filter, QStringLiteral("Profiles(*.pfl)"));
        QCOMPARE(open.defaultSuffix, QStringLiteral("pfl"));
        QCOMPARE(open.fileName, QStringLiteral("*.pfl"));

        // An empty optional stands for a cancelled dialog. That is enough here, as only the
        // request itself is examined.
        person().fileChoices.push_back(std::nullopt);
        SaveProfileAs(*m_session);
        const Prompter::FileDialogRequest save = person().fileRequests[1];
        QCOMPARE(save.kind, Prompter::FileDialogKind::Save);
        QCOMPARE(save.title, QStringLiteral("Save to File Name"));
        QCOMPARE(save.filter, QStringLiteral("Profiles(*.pfl)"));
        QCOMPARE(save.defaultSuffix, QStringLiteral("pfl"));
        // The path less its last four characters: the dialog adds ".pfl" back.
        QCOMPARE(save.fileName, m_dir->filePath(QStringLiteral("daily")));
    }

    void openReplacesTheEntriesAndKeepsTheScanResults()
    {
        openProfile(makeProfile(QStringLiteral("first.pfl"), {"/one"}));
        // Unlike NewProfile, which empties the result lists, opening another profile must leave
        // this row in place.
        addResultRow(m_session->listView1());
        openProfile(makeProfile(QStringLiteral("second.pfl"), {"/two", "/three"}));
        QCOMPARE(sources(list()), QStringList({"/two", "/three"}));
        // Row 2, column 1 is the target of the second entry; the source is the row's own text.
        QCOMPARE(list().subItem(2, 1), QStringLiteral("/three-copy"));
        QCOMPARE(list().image(1), 1);
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [second]"));
        QCOMPARE(m_session->listView1().count(), 1);
        QVERIFY(!m_session->profileChanged());
    }

    // Three replies count as no choice: a cancelled dialog, an empty name, and the "*.pfl" that
    // the Open dialog starts with, handed back unedited.
    void cancelledOpenChangesNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("choice");
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("empty name") << std::optional<QString>(QString());
        QTest::newRow("the pattern") << std::optional<QString>(QStringLiteral("*.pfl"));
    }

    void cancelledOpenChangesNothing()
    {
        QFETCH(std::optional<QString>, choice);
        const QString path = makeProfile(QStringLiteral("kept.pfl"), {"/k"});
        openProfile(path);
        person().fileChoices.push_back(choice);
        OpenProfile(*m_session);
        QCOMPARE(m_session->currentProfilePath(), path);
        QCOMPARE(sources(list()), QStringList({"/k"}));
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [kept]"));
    }

    // The bracketed caption shows the file name less its last four characters, so "work.pfl" gives
    // "work". With three characters "a.b" has nothing to show: opening it leaves the caption
    // alone, and a save stops at the bare file name.
    void shortFileNameKeepsTheCaptionUntilSaved()
    {
        const QString path = makeProfile(QStringLiteral("a.b"), {"/x"});
        openProfile(path);
        QCOMPARE(m_session->currentProfilePath(), path);
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup"));
        SaveProfile(*m_session);
        QCOMPARE(m_session->caption(), QStringLiteral("a.b"));
    }

    void saveAsAddsTheSuffixToABareName()
    {
        NewProfile(*m_session);
        editProfile(QStringLiteral("/e"));
        person().fileChoices.push_back(m_dir->filePath(QStringLiteral("bare")));
        SaveProfileAs(*m_session);
        // The chosen name had no suffix, so the session's path, the file on disk and the caption
        // must all agree on "bare.pfl".
        QCOMPARE(m_session->currentProfilePath(), m_dir->filePath(QStringLiteral("bare.pfl")));
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("bare.pfl"))));
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [bare]"));
    }

    // A profile never saved starts the Save dialog where the dialog was last.
    void saveAsOfANewProfileStartsWithTheLastName()
    {
        const QString path = makeProfile(QStringLiteral("opened.pfl"), {"/o"});
        openProfile(path);
        // NewProfile clears the current path but not the name last used in a file dialog. That
        // name is offered whole, suffix included, unlike the shortened one for a profile that has
        // a file.
        NewProfile(*m_session);
        person().fileChoices.push_back(std::nullopt);
        SaveProfileAs(*m_session);
        QCOMPARE(person().fileRequests.back().fileName, path);

        // And a cancelled Open leaves its placeholder there.
        person().fileChoices.push_back(std::nullopt);
        OpenProfile(*m_session);
        person().fileChoices.push_back(std::nullopt);
        SaveProfileAs(*m_session);
        QCOMPARE(person().fileRequests.back().fileName, QStringLiteral("*.pfl"));
    }

    void saveQuestionOfNewAndOpen_data()
    {
        QTest::addColumn<bool>("useOpen");
        QTest::addColumn<bool>("wasSaved");
        QTest::addColumn<bool>("answerYes");
        // Two commands with four rows each give eight cases, covering every combination of the
        // three flags.
        for (bool useOpen : {false, true}) {
            const char* command = useOpen ? "Open" : "New";
            QTest::addRow("%s, saved profile, Yes", command) << useOpen << true << true;
            QTest::addRow("%s, saved profile, No", command) << useOpen << true << false;
            QTest::addRow("%s, never saved, Yes", command) << useOpen << false << true;
            QTest::addRow("%s, never saved, No", command) << useOpen << false << false;
        }
    }

    void saveQuestionOfNewAndOpen()
    {
        QFETCH(bool, useOpen);
        QFETCH(bool, wasSaved);
        QFETCH(bool, answerYes);
        const QString other = makeProfile(QStringLiteral("other.pfl"), {"/other"});
        QString path;
        if (wasSaved) {
            path = makeProfile(QStringLiteral("mine.pfl"), {"/mine"});
            openProfile(path);
        } else {
            NewProfile(*m_session);
            // Only a name for the Save dialog to return. No file exists there yet, which the size
            // check below relies on when the answer is No.
            path = m_dir->filePath(QStringLiteral("named.pfl"));
        }
        editProfile(QStringLiteral("/added"));
        // Opening the saved profile has already used one dialog and a new profile none, so the
        // dialogs are counted from here.
        const size_t dialogsBefore = person().fileRequests.size();

        person().answers.push_back(answerYes ? Answer::Yes : Answer::No);
        // The choices are used in the order they are queued, so the name for the Save dialog must
        // go in before the file to open.
        if (answerYes && !wasSaved)
            person().fileChoices.push_back(path);
        if (useOpen)
            person().fileChoices.push_back(other);
        if (useOpen)
            OpenProfile(*m_session);
        else
            NewProfile(*m_session);

        QCOMPARE(person().questions.size(), size_t(1));
        const Prompter::Question& question = person().questions[0];
        QCOMPARE(question.text, QStringLiteral("Profile has changed, Do you want to save?"));
        QCOMPARE(question.icon, Prompter::Icon::None);
        QCOMPARE(question.defaultButton, Answer::Yes);

        // The save dialog comes first, and only for a profile without a file.
        const size_t saveDialogs = answerYes && !wasSaved ? 1 : 0;
        // For example, Open on a never saved profile with the answer Yes adds two requests, Save
        // and then Open, while New on a saved profile adds none.
        QCOMPARE(person().fileRequests.size(), dialogsBefore + saveDialogs + (useOpen ? 1 : 0));
        if (saveDialogs)
            QCOMPARE(person().fileRequests[dialogsBefore].kind, Prompter::FileDialogKind::Save);

        // A saved profile had one entry and got one more; a new one has only the added one.
        const qint64 before = wasSaved ? ProfileEntry::RecordLength : -1;
        // A missing file counts as -1. Saved: Yes gives 1226 + 1226 = 2452 and No leaves 1226.
        // Never saved: Yes gives -1 + 1226 + 1 = 1226 and No leaves -1.
        const qint64 expectedSize =
            answerYes ? before + ProfileEntry::RecordLength + (wasSaved ? 0 : 1) : before;
        QCOMPARE(QFile::exists(path) ? QFileInfo(path).size() : -1, expectedSize);

        // Holds for both answers: after No the edits are gone with the old entries, so nothing is
        // left to save.
        QVERIFY(!m_session->profileChanged());
        if (useOpen) {
            QCOMPARE(m_session->currentProfilePath(), other);
            QCOMPARE(sources(list()), QStringList({"/other"}));
        } else {
            QVERIFY(m_session->currentProfilePath().isEmpty());
            QCOMPARE(list().count(), 0);
            QCOMPARE(m_session->caption(), NewProfileCaption);
        }
    }

    void noQuestionWithoutChanges()
    {
        openProfile(makeProfile(QStringLiteral("calm.pfl"), {"/c"}));
        NewProfile(*m_session);
        openProfile(makeProfile(QStringLiteral("calm2.pfl"), {"/c2"}));
        QVERIFY(person().questions.empty());
    }

    // Answering No and then cancelling Open keeps the edits marked unsaved, so
    // closing still asks.
    void cancelledOpenKeepsUnsavedEditsMarked()
    {
        const QString path = makeProfile(QStringLiteral("edited.pfl"), {"/e"});
        openProfile(path);
        editProfile(QStringLiteral("/new"));
        person().answers.push_back(Answer::No);
        person().fileChoices.push_back(std::nullopt);
        OpenProfile(*m_session);
        // The answer No alone must not clear the flag, because the old entries are dropped only
        // once another profile is really opened.
        QVERIFY(m_session->profileChanged());
        QCOMPARE(sources(list()), QStringList({"/e", "/new"}));
        QCOMPARE(m_session->currentProfilePath(), path);

        person().answers.push_back(Answer::Yes);
        ShutDown(*m_session);
        // One question came from Open and one from ShutDown. The Yes to the second saves without a
        // dialog, as the profile has a path.
        QCOMPARE(person().questions.size(), size_t(2));
        QCOMPARE(fileBytes(path).size(), 2 * ProfileEntry::RecordLength);
    }

    // A cancelled Save dialog saved nothing: the profile stays changed, and
    // closing asks again until it is saved or the person says No.
    void cancelledSaveDialogKeepsTheProfileChanged_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("Save of a new profile") << false;
        QTest::newRow("Save As") << true;
    }

    void cancelledSaveDialogKeepsTheProfileChanged()
    {
        QFETCH(bool, saveAs);
        NewProfile(*m_session);
        editProfile(QStringLiteral("/unsaved"));
        person().fileChoices.push_back(std::nullopt);
        if (saveAs)
            SaveProfileAs(*m_session);
        else
            SaveProfile(*m_session);
        QVERIFY(m_session->profileChanged());
        QVERIFY(m_session->currentProfilePath().isEmpty());
        QCOMPARE(m_session->caption(), NewProfileCaption);

        // ShutDown asks, gets Yes, shows the Save dialog, finds it cancelled and asks again; the
        // No then ends it. That makes two questions for one cancelled dialog.
        person().answers = {Answer::Yes, Answer::No};
        person().fileChoices.push_back(std::nullopt);
        ShutDown(*m_session);
        QCOMPARE(person().questions.size(), size_t(2));
    }

    void newProfileAsksAgainAfterACancelledSave()
    {
        NewProfile(*m_session);
        editProfile(QStringLiteral("/precious"));
        const QString path = m_dir->filePath(QStringLiteral("second try.pfl"));
        person().answers = {Answer::Yes, Answer::Yes};
        // The first Yes meets a cancelled dialog and the second a real name. NewProfile must not
        // clear the list before that second save, or the file would hold no record.
        person().fileChoices = {std::nullopt, path};
        NewProfile(*m_session);
        QCOMPARE(person().questions.size(), size_t(2));
        QCOMPARE(fileBytes(path).size(), ProfileEntry::RecordLength);
        QCOMPARE(list().count(), 0);
    }

    // A save into a folder that is gone is told, with the file and the reason,
    // and leaves the profile changed and where it was.
    void failedSaveIsToldAndKeepsTheProfileChanged()
    {
        const QString path = makeProfile(QStringLiteral("sub/p.pfl"), {"/p"});
        openProfile(path);
        editProfile(QStringLiteral("/q"));
        // The folder is removed after the profile was opened, so the session still holds a path
        // that can no longer be written.
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("sub"))).removeRecursively());

        SaveProfile(*m_session);
        QVERIFY(m_session->profileChanged());
        QCOMPARE(person().notices.size(), size_t(1));
        const Prompter::Notice& notice = person().notices[0];
        QVERIFY2(notice.text.contains(path), qPrintable(notice.text));
        // This is the system's own text for ENOENT, so the notice must carry the reason of the
        // failed write and not just the file name.
        QVERIFY2(notice.text.contains(QStringLiteral("No such file or directory")), qPrintable(notice.text));
        QCOMPARE(notice.icon, Prompter::Icon::Critical);
    }

    void failedSaveAsStaysWithTheOldFile()
    {
        const QString path = makeProfile(QStringLiteral("home.pfl"), {"/h"});
        openProfile(path);
        editProfile(QStringLiteral("/i"));
        const QString nowhere = m_dir->filePath(QStringLiteral("gone/away.pfl"));
        person().fileChoices.push_back(nowhere);
        SaveProfileAs(*m_session);
        QVERIFY(m_session->profileChanged());
        // The session may take over the new path only after the write has succeeded; otherwise the
        // next plain Save would go to a file that was never made.
        QCOMPARE(m_session->currentProfilePath(), path);
        QCOMPARE(m_session->caption(), QStringLiteral("Velmora Backup [home]"));
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY(person().notices[0].text.contains(nowhere));
        QVERIFY(!QFile::exists(nowhere));
    }

    // A write that runs out of room (a file size limit stands in for a full
    // disk) is told, and the old file stays whole.
    void saveThatRunsOutOfRoomKeepsTheOldFile()
    {
        const QString path = makeProfile(QStringLiteral("full.pfl"), {"/f"});
        openProfile(path);
        const QByteArray before = fileBytes(path);
        for (int i = 0; i < 3; ++i)
            editProfile(QStringLiteral("/more%1").arg(i));
        {
            // Four entries need 4904 bytes and the limit is 2452, so the write fails partway. The
            // inner block lifts the limit again before the checks run.
            FileSizeLimit limit(2 * ProfileEntry::RecordLength);
            SaveProfile(*m_session);
        }
        QCOMPARE(fileBytes(path), before);
        QVERIFY(m_session->profileChanged());
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY(person().notices[0].text.contains(path));
        // Part of the system's text for EFBIG, the error a write gets at the file size limit.
        QVERIFY(person().notices[0].text.contains(QStringLiteral("too large")));
        // Nothing of the failed attempt is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"full.pfl"}));
    }

    void unreadableProfileIsToldAndNotOpened()
    {
        const QString path = makeProfile(QStringLiteral("fine.pfl"), {"/fine"});
        openProfile(path);
        // A folder cannot be read as a profile.
        const QString folder = m_dir->filePath(QStringLiteral("folder.pfl"));
        QVERIFY(QDir().mkpath(folder));
        // The failed read must leave the session at the earlier profile, with its path and its
        // entries, so the list may not be cleared before the file is known to be readable.
        openProfile(folder);
        QCOMPARE(m_session->currentProfilePath(), path);
        QCOMPARE(sources(list()), QStringList({"/fine"}));
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY(person().notices[0].text.contains(folder));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(ProfileCommandsTest)
#include "tst_profilecommands.moc"
