/*
 * Locates the program's state folder, creates private folders and checks ownership and rights.
 * MakePrivateFolder creates the missing levels from the top down, then ends in CheckPrivateFolder.
 * Folder and file checks share checkOwn, which returns no failure when the path passes.
 */
#include "platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

MaybeFailure checkOwn(const QString& path, bool folder)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // A missing file passes; a missing folder is a failure.
        if (!folder && errno == ENOENT)
            return std::nullopt;
        return Failure::fromErrno(errno);
    }
    const char* why = nullptr;
    // Only the first reason found is told. A link would also fail the type test, so it is looked
    // for first.
    if (S_ISLNK(st.st_mode))
        why = QT_TRANSLATE_NOOP("PrivateFolder", "%1 is a symbolic link");
    else if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        why = folder ? QT_TRANSLATE_NOOP("PrivateFolder", "%1 is not a folder")
                     : QT_TRANSLATE_NOOP("PrivateFolder", "%1 is not a file");
    else if (st.st_uid != ::geteuid())
        why = QT_TRANSLATE_NOOP("PrivateFolder", "%1 belongs to another user");
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QT_TRANSLATE_NOOP("PrivateFolder", "others may write in %1");
    if (!why)
        return std::nullopt;
    return Failure::withText(QCoreApplication::translate("PrivateFolder", why).arg(path), EPERM);
}

} // namespace

QString ProgramStateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules: a relative path is invalid and ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/velmora");
}

MaybeFailure MakePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    // Each missing level is made for the user alone; levels already there
    // keep their rights (the checks below are on the folder itself).
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        // For /a/b the levels are /a, then the whole path once no slash is left; starting at 1
        // skips the root.
        const QByteArray level = slash < 0 ? path : path.left(slash);
        if (::mkdir(level.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return Failure::fromErrno(errno);
        if (slash < 0)
            break;
    }
    return CheckPrivateFolder(folder);
}

MaybeFailure CheckPrivateFolder(const QString& folder)
{
    // cleanPath drops a trailing slash, with which lstat would follow a link instead of seeing it.
    return checkOwn(QDir::cleanPath(folder), true);
}

MaybeFailure CheckPrivateFile(const QString& file)
{
    return checkOwn(file, false);
}
