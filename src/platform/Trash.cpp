#include "platform/Trash.h"

#include "platform/FileDescriptor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Failure noTrash(const QString& why)
{
    return Failure::withText(QCoreApplication::translate("Trash", "no Trash: %1").arg(why), EXDEV);
}

bool isFolder(const QByteArray& path, struct stat* st)
{
    return ::lstat(path.constData(), st) == 0 && S_ISDIR(st->st_mode);
}

// Makes folder, and the folders above it that are missing, for the user alone.
bool makeFolders(const QByteArray& folder)
{
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? folder : folder.left(slash);
        if (::mkdir(level.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    struct stat st
    {
    };
    return isFolder(folder, &st);
}

// The top of the file system that holds path: the last folder on the way up
// that is still on its device.
QByteArray topOf(const QByteArray& path, dev_t device)
{
    QByteArray top = path.left(path.lastIndexOf('/'));
    while (!top.isEmpty()) {
        const QByteArray parent = top.left(top.lastIndexOf('/'));
        struct stat st
        {
        };
        if (::lstat((parent.isEmpty() ? QByteArray("/") : parent).constData(), &st) != 0 ||
            st.st_dev != device)
            break;
        top = parent;
    }
    return top.isEmpty() ? QByteArray("/") : top;
}

struct TrashPlace
{
    QByteArray folder; // holds files/ and info/
    QByteArray top;    // "" for the home Trash: paths in its info are absolute
};

// Where a file on device goes: the home Trash when it is on the same file
// system, else the Trash at the top of the file's own file system, never
// across file systems (that would be a copy, not a move).
MaybeFailure placeFor(const QByteArray& path, dev_t device, TrashPlace* place)
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QByteArray home = QFile::encodeName(QDir::cleanPath(data)) + "/Trash";
    struct stat st
    {
    };
    const QByteArray homeParent = home.left(home.lastIndexOf('/'));
    if (makeFolders(homeParent) && ::lstat(homeParent.constData(), &st) == 0 && st.st_dev == device) {
        if (!makeFolders(home + "/files") || !makeFolders(home + "/info"))
            return noTrash(QFile::decodeName(home));
        *place = {home, {}};
        return std::nullopt;
    }
    const QByteArray top = topOf(path, device);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    // An administrator's shared .Trash, sticky and no link, else one of the user's own.
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        makeFolders(shared + '/' + uid + "/files") && makeFolders(shared + '/' + uid + "/info")) {
        *place = {shared + '/' + uid, top};
        return std::nullopt;
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (::mkdir(own.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return noTrash(QCoreApplication::translate("Trash", "%1 cannot be made").arg(QFile::decodeName(own)));
    if (!isFolder(own, &st) || st.st_uid != ::getuid() || !makeFolders(own + "/files") ||
        !makeFolders(own + "/info"))
        return noTrash(QFile::decodeName(own));
    *place = {own, top};
    return std::nullopt;
}

} // namespace

MaybeFailure MoveToTrash(const QByteArray& path)
{
    struct stat st
    {
    };
    if (!path.startsWith('/') || ::lstat(path.constData(), &st) != 0)
        return Failure::fromErrno(path.startsWith('/') ? errno : EINVAL);
    TrashPlace place;
    if (MaybeFailure why = placeFor(path, st.st_dev, &place))
        return why;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    // The path as the Trash keeps it: absolute for the home Trash, else
    // below the file system's top; percent-encoded, so any bytes survive.
    const QByteArray kept =
        place.top.isEmpty() ? path : path.mid(place.top == "/" ? 1 : place.top.size() + 1);
    const QByteArray info =
        "[Trash Info]\nPath=" + kept.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
    // The info file, made exclusively, holds the name in files/.
    for (int n = 1; n < 10000; ++n) {
        const QByteArray trashed = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray infoPath = place.folder + "/info/" + trashed + ".trashinfo";
        const FileDescriptor out(::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.valid()) {
            if (errno == EEXIST)
                continue;
            return noTrash(SystemErrorText(errno));
        }
        const QByteArray filesPath = place.folder + "/files/" + trashed;
        if (::write(out.get(), info.constData(), size_t(info.size())) != info.size() ||
            ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, filesPath.constData(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            ::unlink(infoPath.constData());
            if (error == EEXIST)
                continue;
            return error == EXDEV ? noTrash(SystemErrorText(error)) : Failure::fromErrno(error);
        }
        return std::nullopt;
    }
    return noTrash(QCoreApplication::translate("Trash", "no free name"));
}
