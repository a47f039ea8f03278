#include "platform/FileCopy.h"

#include "platform/CopyAhead.h"
#include "platform/CopySupport.h"
#include "platform/FileSystem.h"
#include "platform/SingleFileCopy.h"
#include "platform/Versions.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

FileCopier::FileCopier() : m_root(::geteuid() == 0) {}
FileCopier::~FileCopier() = default;

const FileCopier::OpenFolder& FileCopier::sourceFolder(const QByteArray& path, qsizetype rootLength)
{
    if (path != m_source.path || rootLength != m_sourceRootLength ||
        (!m_source.valid() && !m_source.failure)) {
        m_source.path = path;
        m_sourceRootLength = rootLength;
        m_source.failure.reset();
        m_source.fd = std::make_shared<const FileDescriptor>(
            m_folders.openPath(path, false, &m_source.failure, rootLength, SourceFolderIsALink));
    }
    return m_source;
}

const FileCopier::OpenFolder& FileCopier::targetFolder(const QByteArray& path, qsizetype rootLength)
{
    if (path != m_target.path || rootLength != m_targetRootLength ||
        (!m_target.valid() && !m_target.failure)) {
        m_target.path = path;
        m_targetRootLength = rootLength;
        m_target.failure.reset();
        // A folder that could not be made is not written into, even where a
        // file system that ignores letter case would open another spelling.
        if (const auto unmade = m_unmadeFolders.find(path);
            unmade != m_unmadeFolders.end() && unmade->second.error != ENOENT) {
            m_target.fd.reset();
            m_target.failure = unmade->second;
            return m_target;
        }
        m_target.fd = std::make_shared<const FileDescriptor>(
            m_folders.openPath(path, false, &m_target.failure, rootLength));
        // Missing because it could not be made: that is the reason to tell.
        if (m_target.failure && m_target.failure->error == ENOENT) {
            if (const auto unmade = m_unmadeFolders.find(path); unmade != m_unmadeFolders.end())
                m_target.failure = unmade->second;
        }
    }
    return m_target;
}

namespace {

// Whether the folder name in dir holds nothing but folders, at any depth;
// with remove, it is removed as it is found so (deepest first).
bool OnlyFolders(int dir, const QByteArray& name, bool remove)
{
    const FileDescriptor folder(
        ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<QByteArray> names;
    if (!folder.valid() || ReadFolderNames(folder.get(), &names))
        return false;
    for (const QByteArray& inside : names) {
        struct stat st
        {
        };
        if (::fstatat(folder.get(), inside.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || !OnlyFolders(folder.get(), inside, remove))
            return false;
    }
    return !remove || ::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0;
}

// How many names path holds between the bytes from and to.
qsizetype namesBetween(const QByteArray& path, qsizetype from, qsizetype to)
{
    qsizetype names = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (path[i] != '/' && (i == from || path[i - 1] == '/'))
            ++names;
    }
    return names;
}

} // namespace

void FileCopier::makeFolderPath(const QByteArray& path, qsizetype rootLength, const QByteArray& model,
                                qsizetype modelRootLength)
{
    FolderOpener::MadeFolder made;
    if (!model.isEmpty() && rootLength >= 0 && modelRootLength >= 0) {
        made = [&](int folder, qsizetype end) {
            if (end <= rootLength)
                return;
            // The model's level at the same depth below its root; the names
            // may differ in letter case where the destination had its own.
            const qsizetype depth = namesBetween(path, rootLength, end);
            qsizetype modelEnd = modelRootLength;
            for (qsizetype level = 0; level < depth; ++level) {
                while (modelEnd < model.size() && model[modelEnd] == '/')
                    ++modelEnd;
                if (modelEnd >= model.size())
                    return;
                const qsizetype next = model.indexOf('/', modelEnd);
                modelEnd = next < 0 ? model.size() : next;
            }
            MaybeFailure unused;
            const FileDescriptor modelFolder =
                m_folders.openPath(model.left(modelEnd), false, &unused, modelRootLength);
            struct stat st
            {
            };
            if (modelFolder.valid() && ::fstat(modelFolder.get(), &st) == 0) {
                TakeFolderLook(folder, st, m_root);
                if (m_keepFolderTimes)
                    m_madeFolders.push_back({path.left(end), rootLength, st.st_atim, st.st_mtim});
            }
        };
    }
    MaybeFailure failure;
    if (!m_folders.openPath(path, true, &failure, rootLength, FolderIsALink, made).valid() && failure)
        m_unmadeFolders.insert_or_assign(path, *failure);
    // A folder made here may be the one a cached lookup failed on.
    if (path == m_target.path && !m_target.valid()) {
        m_target.path.clear();
        m_target.failure.reset();
    }
}

FileCopier::Outcome FileCopier::copyFile(const QByteArray& sourceFolderPath, const QByteArray& name,
                                         const QByteArray& targetFolderPath, const DestinationSeen* seen,
                                         CopyRoots roots, const QByteArray& destinationName)
{
    Outcome outcome;
    m_stepRootLength = roots.target;
    const OpenFolder& from = sourceFolder(sourceFolderPath, roots.source);
    if (!from.valid()) {
        outcome.failure = from.failure;
        return outcome;
    }
    const OpenFolder& to = targetFolder(targetFolderPath, roots.target);
    if (!to.valid()) {
        outcome.failure = to.failure;
        return outcome;
    }
    const QByteArray& targetName = destinationName.isEmpty() ? name : destinationName;
    if (m_ahead) {
        if (std::optional<Outcome> ahead =
                copyWrittenAhead(sourceFolderPath, name, targetFolderPath, seen, roots, targetName))
            return *ahead;
    }
    QByteArray written;
    // A source the scan saw as a file is read only as that file, never through
    // a link put in its place; copies without a scan take links as they come.
    const bool followLink = !seen || seen->sourceSizeBytes < 0 || seen->sourceIsLink;
    outcome.failure = copyAt(from.get(), name, to.get(), targetFolderPath, targetName, seen, followLink,
                             &outcome.sizeBytes, &written);
    outcome.destination = JoinedPath(targetFolderPath, written.isEmpty() ? targetName : written);
    return outcome;
}

MaybeFailure FileCopier::copyAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                                const QByteArray& targetFolderPath, const QByteArray& targetName,
                                const DestinationSeen* seen, bool followLink, qint64* sizeBytes,
                                QByteArray* writtenName)
{
    SingleFileCopy copy(m_caseIndex, m_folders, m_beforeCommit, traitsFor(targetFolderPath, targetDir));
    VersionPlace place;
    const bool keep = versionPlace(targetFolderPath, targetDir, &place);
    if (keep && place.failure)
        return place.failure;
    struct stat there
    {
    };
    if (seen && !seen->existed &&
        ::fstatat(targetDir, targetName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(there.st_mode))
        if (MaybeFailure failure = giveWay(targetDir, targetName, keep ? &place : nullptr))
            return failure;
    if (MaybeFailure failure = copy.run(m_data, sourceDir, sourceName, targetDir, targetName, seen,
                                        followLink, keep ? &place : nullptr))
        return ExplainedNameFailure(std::move(*failure), targetDir, targetName);
    *sizeBytes = copy.sizeBytes();
    *writtenName = copy.name();
    recordCopy(copy, targetFolderPath, keep, place);
    return std::nullopt;
}

void FileCopier::recordCopy(const SingleFileCopy& copy, const QByteArray& targetFolderPath, bool kept,
                            const VersionPlace& place)
{
    CopyStep step;
    step.kind = copy.replaced() ? CopyStep::Kind::Replaced : CopyStep::Kind::Created;
    step.path = JoinedPath(targetFolderPath, copy.name());
    step.keptAs = copy.keptAs();
    step.sizeBytes = copy.sizeBytes();
    step.modifiedNs = copy.modifiedNs();
    step.inode = copy.inode();
    step.rootLength = kept ? place.rootLength : m_stepRootLength;
    m_steps.push_back(std::move(step));
}

namespace {

// The top of the file system (device) that holds folder, as far down as the
// root: the root itself where it is on that file system, else the first
// folder below it on the way to folder that is.
QByteArray TopOfFileSystem(const QByteArray& folder, const QByteArray& root, dev_t device)
{
    struct stat st
    {
    };
    if (::lstat(root.constData(), &st) != 0 || st.st_dev == device)
        return root;
    QByteArray path = root;
    const QList<QByteArray> names = folder.mid(root.size()).split('/');
    for (const QByteArray& name : names) {
        if (name.isEmpty())
            continue;
        path += '/' + name;
        if (::lstat(path.constData(), &st) == 0 && st.st_dev == device)
            return path;
    }
    return root;
}

} // namespace

MaybeFailure FileCopier::giveWay(int dir, const QByteArray& name, const VersionPlace* place)
{
    // A folder of files stays whatever the scan thought of it.
    if (!OnlyFolders(dir, name, false))
        return FolderWithFilesAtDestination();
    if (place) {
        MaybeFailure failure;
        const FileDescriptor versions = m_folders.openPath(place->folder, true, &failure, place->rootLength);
        QByteArray kept;
        if (!versions.valid() || (failure = RenameAsFreeName(dir, name, versions.get(), name, &kept)))
            return failure ? failure : Failure::fromErrno(EIO);
    } else if (!OnlyFolders(dir, name, true)) {
        return FolderWithFilesAtDestination();
    }
    touched(dir);
    return std::nullopt;
}

bool FileCopier::versionPlace(const QByteArray& folder, int folderFd, VersionPlace* place)
{
    QByteArray root;
    if (!m_versions || !m_versions->rootOf(folder, &root))
        return false;
    // A file can only be moved within its file system: one mounted inside
    // the root keeps its versions at its own top.
    struct stat st
    {
    };
    QByteArray top = root;
    if (::fstat(folderFd, &st) == 0) {
        const std::pair<QByteArray, dev_t> key{root, st.st_dev};
        auto known = m_versionTops.find(key);
        if (known == m_versionTops.end())
            known = m_versionTops.emplace(key, TopOfFileSystem(folder, root, st.st_dev)).first;
        top = known->second;
    }
    m_versions->folderFor(folder, top, &place->folder, &place->rootLength);
    // A folder of that name that the program did not make is a person's:
    // nothing goes into it.
    auto own = m_ownVersionFolders.find(top);
    if (own == m_ownVersionFolders.end()) {
        FileDescriptor topFd(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat there
        {
        };
        const bool inTheWay =
            topFd.valid() && ::fstatat(topFd.get(), VersionsFolderName, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !IsOwnVersionsFolder(topFd.get(), VersionsFolderName, sizeof(VersionsFolderName) - 1);
        own = m_ownVersionFolders.emplace(top, !inTheWay).first;
    }
    if (!own->second)
        place->failure = Failure::withText(
            QCoreApplication::translate("Copy", "No version can be kept: %1 is a folder the program did not "
                                                "make, and nothing goes into it")
                .arg(QFile::decodeName(top + '/' + VersionsFolderName)),
            EEXIST);
    m_usedVersionTops.insert(top);
    return true;
}

FileCopier::Outcome FileCopier::removeFile(const QByteArray& folder, const QByteArray& name,
                                           const DestinationSeen* seen, qsizetype rootLength)
{
    Outcome outcome;
    outcome.destination = JoinedPath(folder, name);
    MaybeFailure failure;
    const FileDescriptor dir = m_folders.openPath(folder, false, &failure, rootLength);
    if (!dir.valid()) {
        // A folder gone takes its files with it.
        if (!failure || failure->error != ENOENT)
            outcome.failure = failure ? *failure : Failure::fromErrno(EIO);
        return outcome;
    }
    struct stat st
    {
    };
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            outcome.failure = Failure::fromErrno(errno);
        return outcome;
    }
    if (seen && (!S_ISREG(st.st_mode) || st.st_size != seen->sizeBytes ||
                 Nanoseconds(st.st_mtim) != seen->modifiedNs)) {
        outcome.failure = Failure::withText(
            QCoreApplication::translate("Copy", "The file changed after the scan: not deleted"));
        return outcome;
    }
    CopyStep step;
    step.kind = CopyStep::Kind::Removed;
    step.path = outcome.destination;
    step.sizeBytes = st.st_size;
    step.modifiedNs = Nanoseconds(st.st_mtim);
    step.rootLength = rootLength;
    VersionPlace place;
    if (versionPlace(folder, dir.get(), &place)) {
        if (place.failure) {
            outcome.failure = *place.failure;
            return outcome;
        }
        const FileDescriptor versions = m_folders.openPath(place.folder, true, &failure, place.rootLength);
        QByteArray kept;
        if (!versions.valid() || (failure = RenameAsFreeName(dir.get(), name, versions.get(), name, &kept))) {
            outcome.failure = Failure::withText(
                QCoreApplication::translate("Copy", "The file could not be kept as a version (") +
                    (failure ? failure->text : SystemErrorText(EIO)) +
                    QCoreApplication::translate("Copy", "): not deleted"),
                failure ? failure->error : EIO);
            return outcome;
        }
        step.keptAs = place.folder + '/' + kept;
        step.rootLength = place.rootLength;
    } else if (::unlinkat(dir.get(), name.constData(), 0) != 0) {
        outcome.failure = Failure::fromErrno(errno);
        return outcome;
    }
    touched(dir.get());
    outcome.sizeBytes = st.st_size;
    m_steps.push_back(std::move(step));
    return outcome;
}

// Climbs from folder and origin in step, removing a destination folder while its source
// counterpart is gone. With "/d/a/bb" and "/s/a/bb", both root lengths 2, "bb" goes first, then
// "a" if "/s/a" is gone too; at "/d" the size equals the root length and the loop ends, so the
// root stays. A negative length means no known root, and nothing is removed.
void FileCopier::removeEmptiedFolders(QByteArray folder, qsizetype rootLength, QByteArray origin,
                                      qsizetype originRootLength)
{
    while (rootLength >= 0 && originRootLength >= 0 && folder.size() > rootLength &&
           origin.size() > originRootLength) {
        MaybeFailure failure;
        // Only ENOENT and ENOTDIR prove that the source folder is gone. After any other failure,
        // such as a missing permission or a link, it may still exist, and the destination's folder
        // is kept.
        if (m_folders.openPath(origin, false, &failure, originRootLength, SourceFolderIsALink).valid() ||
            !failure || (failure->error != ENOENT && failure->error != ENOTDIR))
            break;
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash < 0)
            break;
        // Directly below "/" the part before the slash is empty, so the parent is written out.
        const QByteArray parent = slash == 0 ? QByteArray("/") : folder.left(slash);
        const QByteArray name = folder.mid(slash + 1);
        const FileDescriptor dir = m_folders.openPath(parent, false, &failure, rootLength);
        struct stat st
        {
        };
        // Only the folder itself, never a link in its place.
        if (!dir.valid() || ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || ::unlinkat(dir.get(), name.constData(), AT_REMOVEDIR) != 0)
            break;
        touched(dir.get());
        // Folders kept open for the next copy may be this one or below it.
        m_source = {};
        // A descriptor stays valid after its folder is removed, so the caches would go on handing
        // it out as a match.
        m_target = {};
        folder = parent;
        origin.truncate(qMax<qsizetype>(0, origin.lastIndexOf('/')));
    }
}

FileCopier::Outcome FileCopier::renameFile(const QByteArray& folder, const QByteArray& from,
                                           const QByteArray& to, const DestinationSeen* seen,
                                           qsizetype rootLength)
{
    Outcome outcome;
    outcome.destination = JoinedPath(folder, to);
    MaybeFailure failure;
    const FileDescriptor dir = m_folders.openPath(folder, false, &failure, rootLength);
    if (!dir.valid()) {
        outcome.failure = failure ? *failure : Failure::fromErrno(EIO);
        return outcome;
    }
    struct stat old
    {
    };
    if (::fstatat(dir.get(), from.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.failure = Failure::fromErrno(errno);
        return outcome;
    }
    if (!S_ISREG(old.st_mode) ||
        (seen && (old.st_size != seen->sizeBytes || Nanoseconds(old.st_mtim) != seen->modifiedNs))) {
        outcome.failure = ChangedSinceScan();
        return outcome;
    }
    // Another file under the new name is never replaced. On a file system
    // that ignores letter case the new name finds this very file, and a FUSE
    // driver may give it another inode number for it: the folder's own names
    // tell.
    if (::faccessat(dir.get(), to.constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        std::vector<QByteArray> names;
        if (MaybeFailure unread = ReadFolderNames(dir.get(), &names)) {
            outcome.failure = *unread;
            return outcome;
        }
        if (std::find(names.begin(), names.end(), to) != names.end()) {
            outcome.failure = CaseTwinAtDestination();
            return outcome;
        }
    }
    // Through a name of its own: a file system that ignores letter case may
    // take a rename to another case of the same name for no change.
    const QByteArray aside = NewTemporaryName();
    if (::renameat(dir.get(), from.constData(), dir.get(), aside.constData()) != 0) {
        outcome.failure = Failure::fromErrno(errno);
        return outcome;
    }
    if (::renameat2(dir.get(), aside.constData(), dir.get(), to.constData(), RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || ::renameat(dir.get(), aside.constData(), dir.get(), to.constData()) != 0)) {
        const int error = errno;
        ::renameat(dir.get(), aside.constData(), dir.get(), from.constData());
        outcome.failure = Failure::fromErrno(error);
        return outcome;
    }
    touched(dir.get());
    // A rename is no edit: where a driver dated the file anew, its time is
    // put back (both times given, as some FUSE drivers take an omitted one
    // for now).
    struct stat renamed
    {
    };
    if (::fstatat(dir.get(), to.constData(), &renamed, AT_SYMLINK_NOFOLLOW) == 0 &&
        Nanoseconds(renamed.st_mtim) != Nanoseconds(old.st_mtim)) {
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        if (::utimensat(dir.get(), to.constData(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(dir.get(), to.constData(), &renamed, AT_SYMLINK_NOFOLLOW) != 0)
            renamed = old;
    } else {
        renamed = old;
    }
    CopyStep step;
    step.kind = CopyStep::Kind::Renamed;
    step.path = outcome.destination;
    step.keptAs = JoinedPath(folder, from);
    step.sizeBytes = renamed.st_size;
    step.modifiedNs = Nanoseconds(renamed.st_mtim);
    step.rootLength = rootLength;
    m_steps.push_back(std::move(step));
    outcome.sizeBytes = old.st_size;
    return outcome;
}

MaybeFailure FileCopier::undo(const CopyStep& step)
{
    const QByteArray folder = step.path.left(step.path.lastIndexOf('/'));
    const QByteArray name = step.path.mid(step.path.lastIndexOf('/') + 1);
    if (step.kind == CopyStep::Kind::Renamed) {
        const DestinationSeen asTheRunLeftIt{true, step.modifiedNs, step.sizeBytes};
        const QByteArray keptFolder = step.keptAs.left(step.keptAs.lastIndexOf('/'));
        const QByteArray keptName = step.keptAs.mid(step.keptAs.lastIndexOf('/') + 1);
        // A change of case stays in its folder; a move goes back where it was.
        const Outcome back =
            keptFolder == folder
                ? renameFile(folder, name, keptName, &asTheRunLeftIt, step.rootLength)
                : moveFile(folder, name, keptFolder, keptName, &asTheRunLeftIt, step.rootLength);
        if (!back.ok())
            return back.failure->error == ENOENT || back.failure->text == ChangedSinceScan().text
                       ? Failure::withText(QCoreApplication::translate(
                             "Copy", "The file changed after that synchronization: left as it is"))
                       : back.failure;
        // The folders the move made for it go too, as far as they are empty now.
        for (QByteArray empty = folder; keptFolder != folder && step.rootLength >= 0 &&
                                        empty.size() > step.rootLength && !keptFolder.startsWith(empty + '/');
             empty.truncate(qMax<qsizetype>(0, empty.lastIndexOf('/')))) {
            if (::rmdir(empty.constData()) != 0)
                break;
        }
        return std::nullopt;
    }
    MaybeFailure failure;
    const FileDescriptor dir =
        m_folders.openPath(folder, step.kind == CopyStep::Kind::Removed, &failure, step.rootLength);
    if (!dir.valid())
        return failure ? failure : Failure::fromErrno(EIO);
    struct stat st
    {
    };
    const bool there = ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT)
        return Failure::fromErrno(errno);
    const bool asLeft = there && S_ISREG(st.st_mode) && st.st_size == step.sizeBytes &&
                        Nanoseconds(st.st_mtim) == step.modifiedNs;
    if (step.kind == CopyStep::Kind::Removed ? there : (there && !asLeft))
        return Failure::withText(QCoreApplication::translate(
            "Copy", "The file changed after that synchronization: left as it is"));
    if (step.kind != CopyStep::Kind::Created && step.keptAs.isEmpty())
        return Failure::withText(
            QCoreApplication::translate("Copy", "No version of the file was kept: it cannot be put back"));
    const QByteArray keptFolder = step.keptAs.left(step.keptAs.lastIndexOf('/'));
    const QByteArray keptName = step.keptAs.mid(step.keptAs.lastIndexOf('/') + 1);
    FileDescriptor versions;
    if (step.kind != CopyStep::Kind::Created) {
        versions = m_folders.openPath(keptFolder, false, &failure, step.rootLength);
        struct stat kept
        {
        };
        if (!versions.valid() ||
            ::fstatat(versions.get(), keptName.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0)
            return Failure::withText(
                QCoreApplication::translate("Copy", "The version kept is gone: the file cannot be put back"));
    }
    // What the run left goes into the versions first (when they are kept),
    // so that this Undo can itself be undone.
    if (there) {
        const DestinationSeen asTheRunLeftIt{true, step.modifiedNs, step.sizeBytes};
        const Outcome removed = removeFile(folder, name, &asTheRunLeftIt, step.rootLength);
        if (!removed.ok())
            return removed.failure;
    }
    if (step.kind == CopyStep::Kind::Created) {
        touched(dir.get());
        // The folders the copy made for it go too, as far as they are empty now.
        for (QByteArray empty = folder; step.rootLength >= 0 && empty.size() > step.rootLength;
             empty.truncate(qMax<qsizetype>(0, empty.lastIndexOf('/')))) {
            if (::rmdir(empty.constData()) != 0)
                break;
        }
        return std::nullopt;
    }
    // The version takes the file's place, which is free now: a file put
    // there meanwhile is not replaced.
    // (A file system without that kind of rename, as FUSE drivers may be, is
    // looked at first.)
    struct stat taken
    {
    };
    const bool placed =
        ::renameat2(versions.get(), keptName.constData(), dir.get(), name.constData(), RENAME_NOREPLACE) ==
            0 ||
        (errno == EINVAL && ::fstatat(dir.get(), name.constData(), &taken, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT &&
         ::renameat(versions.get(), keptName.constData(), dir.get(), name.constData()) == 0);
    if (!placed)
        return errno == ENOENT ? Failure::withText(QCoreApplication::translate(
                                     "Copy", "The version kept is gone: the file cannot be put back"))
                               : Failure::fromErrno(errno);
    touched(dir.get());
    CopyStep putBack;
    putBack.kind = CopyStep::Kind::Created;
    putBack.path = step.path;
    putBack.rootLength = step.rootLength;
    // The file the run left, moved into the versions just before, was
    // replaced: one step, as a copy over it would be.
    if (there && !m_steps.empty() && m_steps.back().kind == CopyStep::Kind::Removed &&
        m_steps.back().path == step.path && !m_steps.back().keptAs.isEmpty()) {
        putBack.kind = CopyStep::Kind::Replaced;
        putBack.keptAs = m_steps.back().keptAs;
        m_steps.pop_back();
    }
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        putBack.sizeBytes = st.st_size;
        putBack.modifiedNs = Nanoseconds(st.st_mtim);
    }
    m_steps.push_back(std::move(putBack));
    return std::nullopt;
}

const CopyTraits& FileCopier::traitsFor(const QByteArray& path, int folderFd)
{
    if (m_traits && path == m_traitsPath)
        return *m_traits;
    m_traitsPath = path;
    m_traits = std::make_unique<CopyTraits>();
    m_traits->root = m_root;
    struct statfs fs
    {
    };
    // Only a driver in user space (FUSE) has been seen to stamp renames.
    constexpr decltype(fs.f_type) FuseMagic = 0x65735546;
    const bool known = ::fstatfs(folderFd, &fs) == 0;
    m_traits->renameMayStamp = !known || fs.f_type == FuseMagic;
    constexpr decltype(fs.f_type) Exact[] = {0xEF53 /* ext2, 3, 4 */, 0x58465342 /* XFS */,
                                             decltype(fs.f_type)(0x9123683E) /* Btrfs */,
                                             0x01021994 /* tmpfs */};
    m_traits->exact = known && std::find(std::begin(Exact), std::end(Exact), fs.f_type) != std::end(Exact);
    const TimeKeeping times = TimeKeepingOf(path);
    m_traits->fat = times.fat;
    m_traits->dosRange = times.dosRange;
    m_traits->keepLinks = m_keepLinks;
    // A folder written to is on a file system to make durable at the end.
    touched(folderFd);
    return *m_traits;
}

// Notes one folder for each device, the first one met, which is enough because syncfs flushes the
// whole file system.
void FileCopier::touched(int folderFd)
{
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0 || m_touched.count(st.st_dev))
        return;
    // A descriptor of its own is opened because the caller's may be closed long before finish().
    // If that fails, nothing is noted, and the next folder on the device is tried.
    FileDescriptor readable(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid())
        m_touched.emplace(st.st_dev, std::move(readable));
}

MaybeFailure FileCopier::makeFolderTree(const QByteArray& path, qsizetype rootLength, const QByteArray& model,
                                        qsizetype modelRootLength)
{
    makeFolderPath(path, rootLength, model, modelRootLength);
    if (const auto unmade = m_unmadeFolders.find(path); unmade != m_unmadeFolders.end())
        return unmade->second;
    return std::nullopt;
}

void FileCopier::finish()
{
    dropAhead();
    // Deepest first, though a folder's time changes only with its own entries.
    for (auto made = m_madeFolders.rbegin(); made != m_madeFolders.rend(); ++made) {
        MaybeFailure unused;
        const FileDescriptor folder = m_folders.openPath(made->path, false, &unused, made->rootLength);
        const FileDescriptor readable(
            folder.valid() ? ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        const struct timespec times[2] = {made->accessed, made->modified};
        if (readable.valid())
            ::futimens(readable.get(), times);
    }
    m_madeFolders.clear();
    for (auto& [device, folder] : m_touched)
        ::syncfs(folder.get());
    m_touched.clear();
}
