/*
 * Guards a profile against two runs at once with flock on a small file named after a hash of the
 * profile's path. The file also carries the holder's process number, which a refused run reads for
 * its message. Where the file cannot be made or locked for another reason, the run goes on without
 * a lock.
 */
#include "memory/RunLock.h"

#include "memory/SyncMemory.h"
#include "platform/PrivateFolder.h"
#include "platform/ProfilePath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString RunLock::defaultFolder()
{
    return QFileInfo(SyncMemory::defaultFile()).absolutePath() + QStringLiteral("/runs");
}

MaybeFailure RunLock::take(const QString& profile, std::unique_ptr<RunLock>* lock, const QString& folder)
{
    // Lets go of a lock still held here: flock counts a second open of the file as a rival, even
    // within one process.
    lock->reset();
    const QString key = CanonicalProfilePath(profile);
    const QByteArray name =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32) + ".lock";
    // A folder that is not the user's own could be held by another user to
    // stop every run: the run goes on unguarded instead.
    if (MakePrivateFolder(folder))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since pread and close may overwrite errno.
        const int error = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK)
            return std::nullopt;
        const QString process = n > 0 ? QString::fromLatin1(holder, int(n)).trimmed() : QString();
        return Failure::withText(process.isEmpty()
                                     ? QCoreApplication::translate(
                                           "RunLock", "Another run of this profile is in progress: this one "
                                                      "was not started")
                                     : QCoreApplication::translate(
                                           "RunLock", "Another run of this profile is in progress (process "
                                                      "%1): this one was not started")
                                           .arg(process),
                                 EBUSY);
    }
    // Who holds it, for the run that finds it taken.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied first, or a shorter number would keep an old tail: 99 written over 12345 would leave
    // 45 on a second line.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
        // The lock holds without the name of its process.
    }
    lock->reset(new RunLock(fd));
    return std::nullopt;
}

// Closing the descriptor drops the lock; the file itself stays for the next run.
RunLock::~RunLock()
{
    ::close(m_fd);
}
