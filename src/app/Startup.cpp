#include "app/Startup.h"

#include "app/ScanAndSync.h"
#include "app/SessionEnd.h"
#include "app/Welcome.h"
#include "platform/Shell.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileTrust.h"
#include "session/Captions.h"
#include "session/Registry.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString LastProfile = QStringLiteral("Last Profile");
const QString ShowFileNames = QStringLiteral("Show File Names");
const QString ShowStatusBar = QStringLiteral("Show Status Bar");
// What the Open dialog gives back when nothing was chosen: a name, never read.
const QString OpenPlaceholder = QStringLiteral("*.pfl");

void addResultColumns(ListViewModel& list, double w)
{
    list.addColumn(QCoreApplication::translate("Startup", "Name"), w / 4);
    list.addColumn(QCoreApplication::translate("Startup", "Source"), w * 1.5 / 8);
    list.addColumn(QCoreApplication::translate("Startup", "Target"), w * 1.5 / 8);
    list.addColumn(QCoreApplication::translate("Startup", "Status"), w / 10);
    list.addColumn(QCoreApplication::translate("Startup", "Last Modified"), w / 6);
    list.addColumn(QCoreApplication::translate("Startup", "size(KB)"), w / 10);
    list.addColumn(QStringLiteral("CopyOrNot"), 0);
}

// The leading number of a text, as a whole number; 0 when it has none.
long long leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    return text.mid(start, i - start).toLongLong();
}

// Why path, which names no ordinary file that is not hidden, is not opened as
// a profile.
QString whyNoProfileFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QCoreApplication::translate("Startup", "It is a folder, not a profile file.");
    if (info.isFile())
        return QCoreApplication::translate(
            "Startup", "Its name begins with a dot: hidden files are not opened as profiles.");
    if (info.exists())
        return QCoreApplication::translate("Startup", "It is not an ordinary file.");
    // Not there, or its folder cannot be searched: the system says which.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("Startup", "It is not an ordinary file.");
    return file.errorString();
}

} // namespace

bool MayRunUnasked(Session& session)
{
    const QString& path = session.currentProfilePath();
    // No file: nothing of anyone else's to run (the entries, if any, are the
    // person's own from the welcome dialog).
    if (path.isEmpty() || IsOpenDialogPlaceholder(path) || IsProfileTrusted(path))
        return true;
    const QStringList folders = FoldersWrittenBy(session.profileList());
    const QString text =
        QCoreApplication::translate("Startup",
                                    "The profile %1 was not saved by Velmora Backup on this account, or "
                                    "another program has changed it since.\n\nRun it now? It would copy "
                                    "files into:\n%2")
            .arg(path, folders.isEmpty() ? QCoreApplication::translate("Startup", "(no folder)")
                                         : folders.join(QLatin1Char('\n')));
    if (session.host().askYesNo({text, AppTitle, Prompter::Icon::Question, Prompter::Answer::No}) !=
        Prompter::Answer::Yes)
        return false;
    // Asked once: from now on it runs as the person's own.
    TrustProfile(path);
    return true;
}

void CreateListColumns(Session& session)
{
    addResultColumns(session.listView1(), ListView1DesignWidth);
    addResultColumns(session.listView2(), ListView2DesignWidth);

    const double p = ProfileListDesignWidth;
    TextListModel& profiles = session.profileList();
    profiles.addColumn(QCoreApplication::translate("Startup", "Source"), p / 3);
    profiles.addColumn(QCoreApplication::translate("Startup", "Target"), p / 3);
    for (const char* caption :
         {QT_TRANSLATE_NOOP("Startup", "Include"), QT_TRANSLATE_NOOP("Startup", "Exclude"),
          QT_TRANSLATE_NOOP("Startup", "IncludeSubDirs"), QT_TRANSLATE_NOOP("Startup", "SourceTarget"),
          QT_TRANSLATE_NOOP("Startup", "TargetSource")})
        profiles.addColumn(QCoreApplication::translate("Startup", caption), p / 7);

    const double e = ErrorsListDesignWidth;
    TextListModel& errors = session.errorsList();
    errors.addColumn(QCoreApplication::translate("Startup", "File Name"), e / 4);
    errors.addColumn(QCoreApplication::translate("Startup", "Source"), e / 4);
    errors.addColumn(QCoreApplication::translate("Startup", "Target"), e / 4);
    errors.addColumn(QCoreApplication::translate("Startup", "Error"), e * 0.88 / 4);
}

bool MarkFromSetting(const QString& stored)
{
    return leadingNumber(stored) != 1;
}

QString SettingFromMark(bool mark)
{
    return mark ? QStringLiteral("2") : QStringLiteral("1");
}

QString ProfilePathFromCommandLine(const QString& commandLine)
{
    if (commandLine.isEmpty() || commandLine == OpenPlaceholder)
        return commandLine;
    // Stored as the last profile and put in shortcuts, a relative path would
    // name another file, or none, from another folder. Links stay as given.
    return QFileInfo(commandLine).absoluteFilePath();
}

bool IsOrdinaryFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

bool IsOpenDialogPlaceholder(const QString& path)
{
    return path == OpenPlaceholder;
}

void StartUp(Session& session, std::unique_ptr<UnattendedRun> run)
{
    Registry& registry = session.registry();
    registry.setPrompter(&session.host());
    CreateListColumns(session);

    const bool unattended = run || !session.commandLine().isEmpty();
    const QString lastProfile =
        Registry::CleanValue(registry.GetStringValue(Registry::SettingsKey, LastProfile));
    // The run has read its profile already: what it runs is what the window lists.
    if (run)
        session.setCurrentProfilePath(run->profilePath());
    else if (unattended)
        session.setCurrentProfilePath(ProfilePathFromCommandLine(session.commandLine()));
    else
        session.setCurrentProfilePath(lastProfile);

    // Why the profile asked for could not be opened, when it could not.
    std::optional<QString> unopened;
    const QString asked = session.currentProfilePath();
    if (!run && !IsOrdinaryFile(asked)) {
        // A name given on the command line is told of (mistyped, say); a last
        // profile that is gone is forgotten without a word.
        if (unattended && !IsOpenDialogPlaceholder(asked))
            unopened = whyNoProfileFile(asked);
        session.setCurrentProfilePath(QString());
    }

    Session::ViewMarks marks = session.marks();
    marks.showFileIcons =
        MarkFromSetting(Registry::CleanValue(registry.GetStringValue(Registry::SettingsKey, ShowFileNames)));
    marks.showStatusBar =
        MarkFromSetting(Registry::CleanValue(registry.GetStringValue(Registry::SettingsKey, ShowStatusBar)));
    session.setMarks(marks);
    session.host().setStatusBarVisible(marks.showStatusBar);

    if (run) {
        std::vector<TextRow> rows = run->profileRows();
        session.profileList().append(rows);
    } else if (const QString& path = session.currentProfilePath();
               !path.isEmpty() && path != OpenPlaceholder) {
        // One that cannot be read is not opened: an empty profile in its
        // place would be saved over it.
        // Nor is a file that is no profile: its lines would be taken for folders.
        if (const ProfileReadResult read = ReadProfileFile(session); !read.isProfile()) {
            unopened = read.opened() ? NotAProfileText(read) : read.failure->text;
            session.profileList().clear();
            session.setCurrentProfilePath(QString());
        }
    }
    // The person's last profile is not forgotten for one that could not be opened.
    if (unopened)
        session.setKeptLastProfile(lastProfile);

    const QString& path = session.currentProfilePath();
    if (const auto caption = ProfileCaption(path))
        session.setCaption(*caption);

    session.host().showMainWindow();

    if (unopened) {
        Prompter::Notice notice;
        notice.text = QCoreApplication::translate("Startup", "The profile\n%1\ncould not be opened:\n\n%2")
                          .arg(asked, *unopened);
        notice.icon = Prompter::Icon::Warning;
        session.host().showNotice(notice);
    }

    if (session.currentProfilePath().isEmpty())
        ShowWelcomeDialog(session);
    // An unattended run asks nothing; the copy waits for a start with a person.
    else if (!unattended && path != OpenPlaceholder)
        OfferRecoveredChanges(session);

    RegisterProfileFileType(session.programFolder());

    if (unattended && !run && !MayRunUnasked(session))
        return;
    if (unattended) {
        // Nobody may be there to answer: a missing folder passes its entry over.
        session.setUnattended(true);
        const bool synchronised = run ? run->followInto(session) : RunScanAndSync(session);
        if (synchronised) {
            NotifyRunEnded(session);
            if (session.errorsList().count() > 0)
                ShowErrors(session);
        }
        // Later scans are the person's own, with their questions.
        session.setUnattended(false);
    }
}

RunEndedMessage RunEndedText(Session& session)
{
    const Session::SyncCounters& c = session.counters();
    const QString profile = QFileInfo(session.currentProfilePath()).completeBaseName();
    QString body =
        c.filesDeleted == 0
            ? QCoreApplication::translate("Startup", "%1 files copied, %2 errors")
                  .arg(c.filesCopied)
                  .arg(c.syncErrorCount)
            : QCoreApplication::translate("Startup", "%1 files copied, %2 files deleted, %3 errors")
                  .arg(c.filesCopied)
                  .arg(c.filesDeleted)
                  .arg(c.syncErrorCount);
    // The first few errors; the error window holds them all.
    const TextListModel& errors = session.errorsList();
    constexpr int Shown = 3;
    for (int r = 1; r <= errors.count() && r <= Shown; ++r) {
        const QString name = errors.text(r).isEmpty() ? errors.subItem(r, 1) : errors.text(r);
        body += QLatin1Char('\n') + name + QStringLiteral(": ") + errors.subItem(r, 3);
    }
    if (errors.count() > Shown)
        body += QCoreApplication::translate("Startup", "\n… and %1 more").arg(errors.count() - Shown);
    return {QCoreApplication::translate("Startup", "%1: %2 synchronised").arg(AppTitle, profile), body};
}

void NotifyRunEnded(Session& session)
{
    const RunEndedMessage message = RunEndedText(session);
    session.host().notifyRunEnded(message.summary, message.body);
}

void ShutDown(Session& session)
{
    // A save that was cancelled or failed leaves the profile changed: the
    // question comes again, so edits are only lost when the person says No.
    while (session.profileChanged()) {
        const auto answer = session.host().askYesNo(
            {QCoreApplication::translate("Startup", "Profile has changed, Do you want to save?"), AppTitle,
             Prompter::Icon::None, Prompter::Answer::Yes});
        if (answer == Prompter::Answer::No)
            break;
        SaveProfile(session);
    }
    WriteSettings(session);
}

void WriteSettings(Session& session)
{
    Registry& registry = session.registry();
    registry.CreateKey(Registry::SettingsKey);
    const QString& current = session.currentProfilePath();
    const std::optional<QString>& kept = session.keptLastProfile();
    const QString lastProfile = current.isEmpty() && kept ? *kept : current;
    // The three in one write: of two windows closing at once, one whole set stays.
    registry.SetStringValues(Registry::SettingsKey,
                             {{LastProfile, lastProfile},
                              {ShowFileNames, SettingFromMark(session.marks().showFileIcons)},
                              {ShowStatusBar, SettingFromMark(session.marks().showStatusBar)}});
}

void EscapePressed(Session& session)
{
    session.setCancelRequested(true);
}
