/*
 * Carries out a far walk as one ssh conversation: the folder text is parsed, a session opened,
 * both requests sent and both answers read. The caller's table, report and root change only after
 * all of that has succeeded. The session is local to the walk, so every return after it is made,
 * early or not, ends the conversation through its destructor.
 */
#include "remote/FarWalkOverSsh.h"

#include "remote/FarFolder.h"
#include "remote/FarSession.h"
#include "remote/FarWalk.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <cerrno>

bool FarWalkOverSsh::isFar(const QString& folderText) const
{
    // An Invalid text counts as far as well, so that walk() gets it and can return the parser's
    // own problem.
    return ParseFolderText(folderText).kind != FolderText::Kind::Local;
}

MaybeFailure FarWalkOverSsh::walk(Session& session, const QString& folderText, bool subFolders,
                                  FileTable& table, EnumerationReport& report, int16_t copyOrNot,
                                  FarRootFound* root)
{
    const FolderText parsed = ParseFolderText(folderText);
    if (parsed.kind == FolderText::Kind::Invalid)
        return parsed.problem;
    if (parsed.kind != FolderText::Kind::Far)
        return Failure::withText(
            QCoreApplication::translate("FarWalk", "%1 is no folder on another computer").arg(folderText));
    FarSession far;
    // The check holds the caller's session by reference, which is sound because far is destroyed
    // before walk() returns.
    far.setStopCheck([&session] { return session.cancelRequested(); });
    if (MaybeFailure failure = far.open(parsed.far))
        return failure;
    // Both requests go at once: one round trip for the state and the walk.
    if (MaybeFailure failure = RequestRootState(far.channel()))
        return failure;
    if (MaybeFailure failure = RequestWalk(far.channel(), "", subFolders, table.walkStyle().keepLinks))
        return failure;
    // The state was asked for first, so its answer has to be read before the walk's.
    FarRootState state;
    if (MaybeFailure failure = ReceiveRootState(far.channel(), state))
        return failure;
    if (!state.exists || !state.isFolder) {
        // A missing folder keeps the far side's reason, such as EACCES, and becomes ENOENT when
        // none was given; something that exists but is no folder becomes ENOTDIR.
        const int error = !state.exists ? (state.error ? state.error : ENOENT) : ENOTDIR;
        return Failure::withText(QCoreApplication::translate("FarWalk", "The folder %1 cannot be used (%2)")
                                     .arg(folderText, SystemErrorText(error)),
                                 error);
    }
    // ReceiveWalk replaces its table even for a folder that was not opened, so it works on local
    // ones here. It also takes the walk style from the table it is given, hence the copy.
    FileTable walked;
    walked.setWalkStyle(table.walkStyle());
    EnumerationReport read;
    bool opened = false;
    int error = 0;
    if (MaybeFailure failure = ReceiveWalk(far.channel(), walked, read, copyOrNot, &opened, &error))
        return failure;
    if (!opened)
        return Failure::withText(QCoreApplication::translate("FarWalk", "The folder %1 cannot be read (%2)")
                                     .arg(folderText, SystemErrorText(error)),
                                 error);
    table = std::move(walked);
    report = std::move(read);
    if (root)
        *root = {state.timeKeeping, state.keepsFileNumbers};
    return std::nullopt;
}

void InstallFarWalkOverSsh()
{
    InstallFarWalkSource(std::make_shared<FarWalkOverSsh>());
}
