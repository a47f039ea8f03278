#include "profile/ProfileCommands.h"

#include "profile/EntryCommands.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QCoreApplication>

namespace {

const char SaveQuestion[] = QT_TRANSLATE_NOOP("ProfileCommands", "Profile has changed, Do you want to save?");
const char ProfileFilter[] = QT_TRANSLATE_NOOP("ProfileCommands", "Profiles(*.pfl)");
const QString ProfileSuffix = QStringLiteral("pfl");
// What the Open dialog starts with, and what it gives back when nothing was chosen.
const QString OpenPlaceholder = QStringLiteral("*.pfl");

Prompter::FileDialogRequest profileDialog(Prompter::FileDialogKind kind, const QString& title,
                                          const QString& fileName)
{
    Prompter::FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filter = QCoreApplication::translate("ProfileCommands", ProfileFilter);
    request.defaultSuffix = ProfileSuffix;
    request.fileName = fileName;
    return request;
}

// Shows the file dialog. It remembers the name it started with, and the chosen
// one once something is chosen, so the next use starts there.
std::optional<QString> chooseProfileFile(Session& session, const Prompter::FileDialogRequest& request)
{
    session.setDialogFileName(request.fileName);
    std::optional<QString> chosen = session.host().chooseFile(request);
    if (chosen && !chosen->isEmpty())
        session.setDialogFileName(*chosen);
    return chosen;
}

// A native dialog does not always add the default suffix to a name typed without one.
QString withProfileSuffix(const QString& path)
{
    if (FileNameFromPath(path).contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + ProfileSuffix;
}

void reportWriteFailure(Session& session, const QString& path, const Failure& failure)
{
    Prompter::Notice notice;
    notice.text = QStringLiteral("The profile could not be saved to\n%1\n\n%2\n\nThe entries are still open; "
                                 "save them again, or under another name.")
                      .arg(path, failure.text);
    notice.icon = Prompter::Icon::Critical;
    session.host().showNotice(notice);
}

// The save question of New and Open. A save that was cancelled or failed leaves
// the profile changed, so the question comes again: edits are only dropped when
// the person answers No.
void offerToSave(Session& session)
{
    while (session.profileChanged()) {
        const Prompter::Answer answer =
            session.host().askYesNo({QCoreApplication::translate("ProfileCommands", SaveQuestion), AppTitle,
                                     Prompter::Icon::None, Prompter::Answer::Yes});
        if (answer == Prompter::Answer::No)
            return;
        SaveProfile(session);
    }
}

} // namespace

void NewProfile(Session& session)
{
    // The lists a running job works on are not emptied under it.
    if (!session.jobMayStart())
        return;
    offerToSave(session);
    session.setCurrentProfilePath(QString());
    session.profileList().clear();
    session.listView1().clear();
    session.listView2().clear();
    session.setProfileChanged(false);
    session.setProgressRange(0, 1);
    session.setCaption(NewProfileCaption);
    NewEntry(session);
}

void OpenProfile(Session& session)
{
    if (!session.jobMayStart())
        return;
    offerToSave(session);
    // Cleared only once another profile is open: a cancelled Open keeps the
    // unsaved edits marked as unsaved.
    if (OpenProfileFile(session))
        session.setProfileChanged(false);
}

void SaveProfile(Session& session)
{
    if (SaveToCurrentPath(session))
        session.setProfileChanged(false);
}

void SaveProfileAs(Session& session)
{
    if (SaveUnderChosenName(session))
        session.setProfileChanged(false);
}

bool OpenProfileFile(Session& session)
{
    const std::optional<QString> chosen = chooseProfileFile(
        session,
        profileDialog(Prompter::FileDialogKind::Open,
                      QCoreApplication::translate("ProfileCommands", "Open File Name"), OpenPlaceholder));
    if (!chosen || chosen->isEmpty() || FileNameFromPath(*chosen) == OpenPlaceholder)
        return false;

    // Read first, so that a file that cannot be read leaves the open profile as it was.
    TextListModel entries(QStringLiteral("ProfileList"), false);
    const ProfileReadResult read = ReadProfileFile(*chosen, entries);
    if (!read.isProfile()) {
        Prompter::Notice notice;
        notice.text =
            QCoreApplication::translate("ProfileCommands", "The profile\n%1\ncould not be opened:\n\n%2")
                .arg(*chosen, read.opened() ? NotAProfileText(read) : read.failure->text);
        notice.icon = Prompter::Icon::Critical;
        session.host().showNotice(notice);
        return false;
    }

    session.setCurrentProfilePath(*chosen);
    TextListModel& list = session.profileList();
    list.clear();
    for (int row = 1; row <= entries.count(); ++row)
        ProfileEntry::fromRow(entries, row).appendRow(list);
    if (const auto caption = ProfileCaption(*chosen))
        session.setCaption(*caption);
    return true;
}

bool SaveUnderChosenName(Session& session)
{
    const QString& current = session.currentProfilePath();
    const QString startName = current.size() >= 4 ? current.chopped(4) : session.dialogFileName();
    const std::optional<QString> chosen = chooseProfileFile(
        session,
        profileDialog(Prompter::FileDialogKind::Save,
                      QCoreApplication::translate("ProfileCommands", "Save to File Name"), startName));
    if (!chosen || chosen->isEmpty())
        return false;

    const QString previousPath = session.currentProfilePath();
    const QString previousCaption = session.caption();
    const std::optional<QString> keptLastProfile = session.keptLastProfile();
    const QString path = withProfileSuffix(*chosen);
    session.setCurrentProfilePath(path);
    if (const MaybeFailure failure = WriteProfileFile(session)) {
        // Nothing was saved there: the profile stays where it was, and says so.
        session.setCurrentProfilePath(previousPath);
        session.setKeptLastProfile(keptLastProfile);
        session.setCaption(previousCaption);
        reportWriteFailure(session, path, *failure);
        return false;
    }
    return true;
}

bool SaveToCurrentPath(Session& session)
{
    if (session.currentProfilePath().isEmpty())
        return SaveUnderChosenName(session);
    const MaybeFailure failure = WriteProfileFile(session);
    if (failure)
        reportWriteFailure(session, session.currentProfilePath(), *failure);
    return !failure;
}
