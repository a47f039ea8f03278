#include "platform/FileCopy.h"

#include "platform/CopySupport.h"
#include "platform/SingleFileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileCopier::FileCopier() = default;
FileCopier::~FileCopier() = default;

const FileCopier::OpenFolder& FileCopier::sourceFolder(const QByteArray& path, qsizetype rootLength)
{
    if (path != m_source.path || rootLength != m_sourceRootLength ||
        (!m_source.fd.valid() && !m_source.failure)) {
        m_source.path = path;
        m_sourceRootLength = rootLength;
        m_source.failure.reset();
        m_source.fd = m_folders.openPath(path, false, &m_source.failure, rootLength, SourceFolderIsALink);
    }
    return m_source;
}

const FileCopier::OpenFolder& FileCopier::targetFolder(const QByteArray& path, qsizetype rootLength)
{
    if (path != m_target.path || rootLength != m_targetRootLength ||
        (!m_target.fd.valid() && !m_target.failure)) {
        m_target.path = path;
        m_targetRootLength = rootLength;
        m_target.failure.reset();
        m_target.fd = m_folders.openPath(path, false, &m_target.failure, rootLength);
    }
    return m_target;
}

void FileCopier::makeFolderPath(const QByteArray& path, qsizetype rootLength)
{
    MaybeFailure ignored;
    m_folders.openPath(path, true, &ignored, rootLength);
    // A folder made here may be the one a cached lookup failed on.
    if (path == m_target.path && !m_target.fd.valid()) {
        m_target.path.clear();
        m_target.failure.reset();
    }
}

FileCopier::Outcome FileCopier::copyFile(const QByteArray& sourceFolderPath, const QByteArray& name,
                                         const QByteArray& targetFolderPath, const DestinationSeen* seen,
                                         CopyRoots roots, const QByteArray& destinationName)
{
    Outcome outcome;
    const OpenFolder& from = sourceFolder(sourceFolderPath, roots.source);
    if (!from.fd.valid()) {
        outcome.failure = from.failure;
        return outcome;
    }
    const OpenFolder& to = targetFolder(targetFolderPath, roots.target);
    if (!to.fd.valid()) {
        outcome.failure = to.failure;
        return outcome;
    }
    QByteArray written;
    const QByteArray& targetName = destinationName.isEmpty() ? name : destinationName;
    // A source the scan saw as a file is read only as that file, never through
    // a link put in its place; copies without a scan take links as they come.
    const bool followLink = !seen || seen->sourceSizeBytes < 0 || seen->sourceIsLink;
    outcome.failure =
        copyAt(from.fd.get(), name, to.fd.get(), targetName, seen, followLink, &outcome.sizeBytes, &written);
    outcome.destination = JoinedPath(targetFolderPath, written.isEmpty() ? targetName : written);
    return outcome;
}

MaybeFailure FileCopier::copyAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                                const QByteArray& targetName, const DestinationSeen* seen, bool followLink,
                                qint64* sizeBytes, QByteArray* writtenName)
{
    SingleFileCopy copy(m_caseIndex, m_folders, m_data, m_beforeCommit);
    if (MaybeFailure failure = copy.run(sourceDir, sourceName, targetDir, targetName, seen, followLink))
        return failure;
    touched(copy.folder());
    *sizeBytes = copy.sizeBytes();
    *writtenName = copy.name();
    return std::nullopt;
}

void FileCopier::touched(int folderFd)
{
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0 || m_touched.count(st.st_dev))
        return;
    FileDescriptor readable(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid())
        m_touched.emplace(st.st_dev, std::move(readable));
}

void FileCopier::finish()
{
    for (auto& [device, folder] : m_touched)
        ::syncfs(folder.get());
    m_touched.clear();
}
