#include "platform/FileCopy.h"

#include "platform/CopySupport.h"
#include "platform/SingleFileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileCopier::FileCopier() = default;
FileCopier::~FileCopier() = default;

const FileCopier::OpenFolder& FileCopier::sourceFolder(const QByteArray& path)
{
    if (path != m_source.path || (!m_source.fd.valid() && m_source.error == 0)) {
        m_source.path = path;
        m_source.error = 0;
        m_source.fd = m_folders.openPath(path, false, false, &m_source.error);
    }
    return m_source;
}

const FileCopier::OpenFolder& FileCopier::targetFolder(const QByteArray& path, qsizetype rootLength)
{
    if (path != m_target.path || rootLength != m_targetRootLength ||
        (!m_target.fd.valid() && m_target.error == 0)) {
        m_target.path = path;
        m_targetRootLength = rootLength;
        m_target.error = 0;
        m_target.fd = m_folders.openPath(path, false, true, &m_target.error, rootLength);
    }
    return m_target;
}

void FileCopier::makeFolderPath(const QByteArray& path, qsizetype rootLength)
{
    int error = 0;
    m_folders.openPath(path, true, true, &error, rootLength);
    // A folder made here may be the one a cached lookup failed on.
    if (path == m_target.path && !m_target.fd.valid()) {
        m_target.path.clear();
        m_target.error = 0;
    }
}

FileCopier::Outcome FileCopier::copyFile(const QByteArray& sourceFolderPath, const QByteArray& name,
                                         const QByteArray& targetFolderPath, const DestinationSeen* seen,
                                         qsizetype targetRootLength)
{
    Outcome outcome;
    const OpenFolder& from = sourceFolder(sourceFolderPath);
    if (!from.fd.valid()) {
        outcome.error = CopyErrorText(from.error);
        return outcome;
    }
    const OpenFolder& to = targetFolder(targetFolderPath, targetRootLength);
    if (!to.fd.valid()) {
        outcome.error = CopyErrorText(to.error);
        return outcome;
    }
    QByteArray written;
    outcome.error = copyAt(from.fd.get(), name, to.fd.get(), name, seen, &outcome.sizeBytes, &written);
    outcome.destination = JoinedPath(targetFolderPath, written.isEmpty() ? name : written);
    return outcome;
}

QString FileCopier::copyAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                           const QByteArray& targetName, const DestinationSeen* seen, qint64* sizeBytes,
                           QByteArray* writtenName)
{
    SingleFileCopy copy(m_caseIndex, m_folders, m_data, m_beforeCommit);
    const QString failure = copy.run(sourceDir, sourceName, targetDir, targetName, seen);
    if (!failure.isEmpty())
        return failure;
    touched(copy.folder());
    *sizeBytes = copy.sizeBytes();
    *writtenName = copy.name();
    return {};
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
