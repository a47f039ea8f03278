#include "sync/CopyAll.h"

#include "platform/FileCopy.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "scan/FarWalkSource.h"
#include "session/Captions.h"
#include "session/Session.h"
#include "sync/RunJournal.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// How many failed files the closing notice names one by one.
constexpr int NamedFailures = 5;

void copyAllCommand(Session& session, const QString& code, bool selectedOnly, bool moveProgress)
{
    if (!session.jobMayStart())
        return;
    session.setSelectedEntriesOnly(selectedOnly);
    if (moveProgress)
        session.setProgressValue(session.progress().maximum / 4);
    CopyAllFolders(session, code);
    if (moveProgress)
        session.setProgressValue(session.progress().maximum);
    session.yieldNow();
    session.beep();
}

QString failureNotice(int failures, const QStringList& named)
{
    QString text =
        failures == 1 ? QCoreApplication::translate("CopyAll", "1 file could not be copied:")
                      : QCoreApplication::translate("CopyAll", "%1 files could not be copied:").arg(failures);
    text += QLatin1Char('\n');
    for (const QString& line : named)
        text += QLatin1Char('\n') + line;
    if (failures > named.size())
        text += QCoreApplication::translate("CopyAll", "\n... and %1 more").arg(failures - named.size());
    return text;
}

// A destination at or below a mount point that /etc/fstab lists, with
// nothing mounted there, is a stick or share not plugged in: the copies would
// land on the disk below it, hidden once the stick is back. Asked, No the
// default.
bool destinationMounted(Session& session, const QString& folder)
{
    const QByteArray mountPoint = UnmountedMountPoint(nativePath(folder));
    return mountPoint.isEmpty() ||
           session.host().askYesNo(
               {QCoreApplication::translate("CopyAll",
                                            "The folder %1 is in %2, where /etc/fstab mounts a file system, "
                                            "but nothing is mounted there. Is a stick or share not plugged "
                                            "in? Copy into the folder as it is?")
                    .arg(folder, displayPath(mountPoint)),
                AppTitle, Prompter::Icon::Warning, Prompter::Answer::No}) == Prompter::Answer::Yes;
}

} // namespace

void CopyAllFolders(Session& session, const QString& code)
{
    if (!session.jobMayStart())
        return;
    const Session::JobScope job(session);
    session.setCancelRequested(false);
    for (int panel = 1; panel <= 4; ++panel)
        session.setPanel(panel, QString());

    const bool toTarget = code == QLatin1String("ST");
    const bool toSource = code == QLatin1String("TS");
    std::unique_ptr<RunLock> lock;
    if (MaybeFailure busy = LockProfileRun(session, &lock)) {
        session.host().showNotice({busy->text, AppTitle, Prompter::Icon::Warning});
        return;
    }
    FileCopier copier;
    RunJournal journal(session);
    journal.attach(copier);
    int failures = 0;
    QStringList named;
    // Begun before the first copy: a Copy All stopped part-way is one Undo refuses.
    if (MaybeFailure failure = journal.begin(false)) {
        ++failures;
        named.append(failure->text);
    }
    const auto copied = [&session](const QByteArray& from, const QByteArray& to, qint64 size) {
        Q_EMIT session.fileCopied(from, to, size);
    };
    const auto failed = [&](const QByteArray& from, const QByteArray& to, const Failure& failure) {
        ++failures;
        if (named.size() < NamedFailures)
            named.append(displayPath(from) + QStringLiteral(": ") + failure.text);
        Q_EMIT session.copyFailed(from, to, failure.text);
    };
    // The window stays painted during a long entry; a cancel still waits for
    // the entry to end.
    const auto perFile = [&session] { session.yieldSometimes(); };

    TextListModel& entries = session.profileList();
    const int n = entries.count();
    for (int i = 1; i <= n; ++i) {
        if (session.cancelRequested())
            break;
        session.yieldNow();
        session.setPanel(1, QStringLiteral("Copying"));
        // Entries deleted while the window had its turn are gone.
        if (i > entries.count())
            break;
        if (session.selectedEntriesOnly() && !entries.selected(i))
            continue;
        // A NUL would cut the path short: the copy would go to another folder.
        if (IsDamagedEntry(entries.text(i), entries.subItem(i, 1))) {
            session.host().showNotice(
                {DamagedEntryNotice(entries.text(i), entries.subItem(i, 1),
                                    QCoreApplication::translate("CopyAll", "This entry is not copied.")),
                 AppTitle, Prompter::Icon::Warning});
            continue;
        }
        // Copy All copies folders of this computer only: a far text taken
        // as a local path would make a folder named after the host here.
        if (IsFarFolderText(entries.text(i)) || IsFarFolderText(entries.subItem(i, 1))) {
            failed(nativePath(entries.text(i)), nativePath(entries.subItem(i, 1)),
                   Failure::withText(QCoreApplication::translate(
                       "CopyAll", "Copy All does not reach a folder on another computer yet: this entry "
                                  "was passed over")));
            continue;
        }
        if ((toTarget || toSource) &&
            !destinationMounted(session, EntryFolder(toTarget ? entries.subItem(i, 1) : entries.text(i))))
            continue;
        const QByteArray source = nativePath(EntryFolder(entries.text(i)));
        const QByteArray target = nativePath(EntryFolder(entries.subItem(i, 1)));
        if (toTarget)
            copier.copyFolder(source, target, copied, failed, perFile);
        else if (toSource)
            copier.copyFolder(target, source, copied, failed, perFile);
    }
    copier.finish();
    // Copy All changes no record: the next scan finds what it copied in step.
    if (MaybeFailure failure = journal.finish(copier, false, false)) {
        ++failures;
        named.append(failure->text);
    }
    session.beep();
    session.setPanel(1, QStringLiteral("Ready"));
    // A run with failures must not look like one that went well.
    if (failures > 0)
        session.host().showNotice({failureNotice(failures, named), QString(), Prompter::Icon::Warning});
}

void CopyAllSourcesToTargets(Session& session)
{
    copyAllCommand(session, QStringLiteral("ST"), false, true);
}

void CopyAllTargetsToSources(Session& session)
{
    copyAllCommand(session, QStringLiteral("TS"), false, true);
}

void CopyAllSourceToTargetOfSelectedEntries(Session& session)
{
    copyAllCommand(session, QStringLiteral("ST"), true, false);
}

void CopyAllTargetToSourceOfSelectedEntries(Session& session)
{
    copyAllCommand(session, QStringLiteral("TS"), true, false);
}
