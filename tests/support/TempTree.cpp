/*
 * Creates files and folders under one temporary root and reads back their content and times. write
 * encodes its name and hands over to writeNative, which takes raw bytes. The methods that change
 * the tree check with QVERIFY or QCOMPARE, which record a failure in the running test and return
 * from the method at once, without stopping the caller.
 */
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TempTree::TempTree() : m_dir(QDir::tempPath() + QStringLiteral("/velmora-tree-XXXXXX"))
{
    QVERIFY2(m_dir.isValid(), "cannot make a temporary folder");
}

QByteArray TempTree::nativePath(const QByteArray& relative) const
{
    return QFile::encodeName(m_dir.path()) + '/' + relative;
}

void TempTree::write(const QString& relative, const QByteArray& content, qint64 seconds)
{
    writeNative(QFile::encodeName(relative), content, seconds);
}

void TempTree::writeNative(const QByteArray& relative, const QByteArray& content, qint64 seconds)
{
    const QByteArray full = nativePath(relative);
    const qsizetype slash = full.lastIndexOf('/');
    QDir().mkpath(QFile::decodeName(full.left(slash)));
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, full.constData());
    qsizetype written = 0;
    // One call may take only part of the data, so the rest is offered again from where it stopped;
    // an error ends the loop and the size comparison below fails.
    while (written < content.size()) {
        const ssize_t n =
            ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    QCOMPARE(written, content.size());
    // Set last, since writing would change the time again.
    if (seconds >= 0) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        QVERIFY(::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
    }
}

void TempTree::makeFolder(const QString& relative)
{
    QVERIFY(QDir().mkpath(path(relative)));
}

void TempTree::setModified(const QString& relative, qint64 seconds, long nanoseconds)
{
    const QByteArray full = QFile::encodeName(path(relative));
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QVERIFY(::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

qint64 TempTree::modifiedNs(const QString& relative) const
{
    struct stat st
    {
    };
    // lstat reports on a link itself, not its target. A time of 2 s and 5 ns gives 2000000005.
    if (::lstat(QFile::encodeName(path(relative)).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QByteArray TempTree::read(const QString& relative) const
{
    QFile file(path(relative));
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempTree::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}
