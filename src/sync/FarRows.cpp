/*
 * Turns rows that involve a far folder into FarFiles calls, and the answers back into the local
 * copier's Outcome and a CopyStep. A row's path is split by its root length: the root picks the
 * connection, the rest is the path used over there. carryOut and makeFolder both get their
 * connection from filesFor, which keeps it in m_links, success or failure, until the object goes.
 * handles has to accept a row before carryOut gets it, and finish comes last.
 */
#include "sync/FarRows.h"

#include "platform/Versions.h"
#include "remote/FarFiles.h"
#include "remote/FarFolder.h"
#include "remote/FarSession.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <sys/stat.h>

// Once filesFor has filled a link, either files or failure is set. files works over session's
// channel, so it is declared second and destroyed first.
struct FarRows::Link
{
    FarSession session;
    std::unique_ptr<FarFiles> files;
    MaybeFailure failure; // why the folder cannot be reached
};

namespace {

// The destination carries the full folder, root included. A name reported by the far side wins
// over the one asked for.
FileCopier::Outcome outcomeOf(const FarFiles::Outcome& far, const QByteArray& folder, const QByteArray& name)
{
    return {far.failure, far.sizeBytes, folder + '/' + (far.name.isEmpty() ? name : far.name)};
}

Failure noVersionsThere()
{
    return Failure::withText(QCoreApplication::translate(
        "FarRows", "versions cannot be kept on a folder on another computer yet: not deleted"));
}

DestinationSeen seenOf(const ResultRow& row)
{
    return {row.destinationExisted, row.destinationModifiedNs, row.destinationSizeBytes, row.modifiedNs,
            row.sizeBytes,          row.sourceIsLink};
}

} // namespace

// The extra 1 skips the slash after the root: "/r/a/b" with length 2 gives "a/b". "/r" and "/r/"
// give "", and so does a negative length, which means no known root.
QByteArray BelowFarRoot(const QByteArray& folder, qsizetype rootLength)
{
    if (rootLength < 0 || folder.size() <= rootLength + 1)
        return {};
    return folder.mid(rootLength + 1);
}

QString FarVersionsNotice()
{
    return QCoreApplication::translate(
        "FarRows", "Versions are not kept on a folder on another computer yet: the files this run replaces "
                   "there are not kept, and no deletion travels there while the profile keeps versions.");
}

FarRows::FarRows(Session& session, const VersionKeeper* versions) : m_session(session), m_versions(versions)
{}

// Defined here because deleting a Link needs its complete type, which the header does not have.
FarRows::~FarRows() = default;

bool FarRows::handles(const ResultRow& row)
{
    if (row.targetFar)
        return true;
    // Deletions, renames and moves on this computer are the local copier's.
    return row.sourceFar && row.status != ResultStatus::Delete && row.status != ResultStatus::Rename &&
           row.movedFrom.isEmpty();
}

// A negative rootLength takes the whole folder as the root. The result is null exactly when
// *failure is set; on success *failure is cleared.
FarFiles* FarRows::filesFor(const QByteArray& folder, qsizetype rootLength, MaybeFailure* failure)
{
    const QByteArray root = rootLength < 0 ? folder : folder.left(rootLength);
    // Null here means a root not asked for before. The link is stored before it is opened, so a
    // failed attempt stays and is not repeated.
    std::unique_ptr<Link>& link = m_links[root];
    if (!link) {
        link = std::make_unique<Link>();
        const FolderText text = ParseFolderText(QString::fromUtf8(root));
        if (text.kind != FolderText::Kind::Far) {
            link->failure = text.problem
                                ? text.problem
                                : Failure::withText(QCoreApplication::translate(
                                                        "FarRows", "%1 is no folder on another computer")
                                                        .arg(QString::fromUtf8(root)));
        } else {
            link->session.setStopCheck([this] { return m_session.cancelRequested(); });
            link->failure = link->session.open(text.far);
            if (!link->failure)
                link->files = std::make_unique<FarFiles>(link->session.channel());
        }
    }
    *failure = link->failure;
    return link->files.get();
}

// No failure also stands for nothing to keep: no versions, no earlier file at the destination, or
// no version folder for it.
MaybeFailure FarRows::keepLocalVersion(const ResultRow& row)
{
    QByteArray versionFolder;
    qsizetype versionRootLength = -1;
    if (!m_versions || !row.destinationExisted ||
        !m_versions->folderFor(row.targetFolder, &versionFolder, &versionRootLength))
        return std::nullopt;
    m_versionCopier.makeFolderPath(versionFolder, versionRootLength);
    const FileCopier::Outcome kept =
        m_versionCopier.copyFile(row.targetFolder, row.nameAtDestination(), versionFolder, nullptr,
                                 {row.targetRootLength, versionRootLength});
    return kept.failure;
}

// A far target is dealt with first (delete, move or rename, put); what is left is a fetch to this
// computer. *step is filled even when the far call failed but not on the early returns, so use it
// only with an ok outcome.
FileCopier::Outcome FarRows::carryOut(const ResultRow& row, CopyStep* step)
{
    const DestinationSeen seen = seenOf(row);
    MaybeFailure unreachable;
    if (row.targetFar) {
        FarFiles* files = filesFor(row.targetFolder, row.targetRootLength, &unreachable);
        if (!files)
            return {unreachable, 0, {}};
        const QByteArray folder = BelowFarRoot(row.targetFolder, row.targetRootLength);
        const QByteArray& name = row.nameAtDestination();
        if (row.status == ResultStatus::Delete) {
            if (m_versions)
                return {noVersionsThere(), 0, {}};
            *step = {CopyStep::Kind::Removed, row.targetFolder + '/' + name, {}, 0, 0, 0,
                     row.targetRootLength};
            return outcomeOf(files->remove(folder, name, &seen), row.targetFolder, name);
        }
        // A rename stays in its folder and starts from the name at the destination; a move takes
        // both parts from movedFrom. With "/r/a/x" and root length 2 the last slash is at 4,
        // giving folder "a" and name "x".
        if (!row.movedFrom.isEmpty() || row.status == ResultStatus::Rename) {
            const DestinationSeen old{true, row.destinationModifiedNs, row.destinationSizeBytes};
            QByteArray fromFolder = folder;
            QByteArray fromName = name;
            if (!row.movedFrom.isEmpty()) {
                const qsizetype slash = row.movedFrom.lastIndexOf('/');
                fromFolder = BelowFarRoot(row.movedFrom.left(slash), row.targetRootLength);
                fromName = row.movedFrom.mid(slash + 1);
            }
            const FarFiles::Outcome moved = files->move(fromFolder, fromName, folder, row.name, &old);
            *step = {CopyStep::Kind::Renamed,  row.targetFolder + '/' + row.name, {},
                     row.destinationSizeBytes, row.destinationModifiedNs,         0,
                     row.targetRootLength};
            return outcomeOf(moved, row.targetFolder, row.name);
        }
        // The step gets the size put reports and the row's time; its file number is 0, as the copy
        // is not on this computer.
        const FarFiles::Outcome put = files->put(row.sourceFolder + '/' + row.name, folder, name, &seen);
        *step = {row.destinationExisted ? CopyStep::Kind::Replaced : CopyStep::Kind::Created,
                 row.targetFolder + '/' + name,
                 {},
                 put.sizeBytes,
                 row.modifiedNs,
                 0,
                 row.targetRootLength};
        return outcomeOf(put, row.targetFolder, name);
    }

    FarFiles* files = filesFor(row.sourceFolder, row.sourceRootLength, &unreachable);
    if (!files)
        return {unreachable, 0, {}};
    // Must come before get replaces the old file: if it cannot be kept, nothing is fetched.
    if (MaybeFailure failure = keepLocalVersion(row))
        return {failure, 0, {}};
    const FarFiles::Outcome got =
        files->get(BelowFarRoot(row.sourceFolder, row.sourceRootLength), row.name, row.targetFolder,
                   row.nameAtDestination(), &seen, row.targetRootLength);
    const FileCopier::Outcome outcome = outcomeOf(got, row.targetFolder, row.nameAtDestination());
    // The record keeps the copy as it is here, with its file's number.
    struct stat st
    {
    };
    // lstat looks at a link itself, not its target. If it fails, the step falls back on the
    // reported size, the row's time and number 0. Seconds are widened to 64 bits before
    // multiplying: 5 s and 7 ns make 5000000007.
    const bool seenHere = outcome.ok() && ::lstat(outcome.destination.constData(), &st) == 0;
    *step = {row.destinationExisted ? CopyStep::Kind::Replaced : CopyStep::Kind::Created,
             outcome.destination,
             {},
             seenHere ? qint64(st.st_size) : got.sizeBytes,
             seenHere ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : row.modifiedNs,
             seenHere ? quint64(st.st_ino) : 0,
             row.targetRootLength};
    return outcome;
}

void FarRows::makeFolder(const QByteArray& folder, qsizetype rootLength)
{
    const QByteArray below = BelowFarRoot(folder, rootLength);
    if (below.isEmpty())
        return;
    MaybeFailure unreachable;
    // A folder that cannot be made fails the copies into it, each with its reason.
    if (FarFiles* files = filesFor(folder, rootLength, &unreachable))
        files->makeFolder(below);
}

// A failure does not end the loop, so the remaining folders are still finished. Links that never
// opened have nothing to finish.
MaybeFailure FarRows::finish()
{
    m_versionCopier.finish();
    MaybeFailure first;
    for (auto& [root, link] : m_links) {
        if (!link->files)
            continue;
        const FarFiles::Outcome done = link->files->finish();
        if (done.failure && !first)
            first = done.failure;
    }
    return first;
}
