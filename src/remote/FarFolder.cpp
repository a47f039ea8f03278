#include "remote/FarFolder.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

namespace {

const QLatin1String UrlScheme("ssh://");

FolderText invalid(const QString& text, const QString& why)
{
    FolderText result;
    result.kind = FolderText::Kind::Invalid;
    result.problem = Failure::withText(
        QCoreApplication::translate("FarFolder", "\"%1\" names no folder on another computer: %2")
            .arg(text, why));
    return result;
}

FolderText local(const QString& text)
{
    FolderText result;
    result.localPath = QFile::encodeName(text);
    return result;
}

// user@host in the text, the host in brackets when it is an IPv6 address
// (needed where a port or a path follows after ':'); false when the host is
// not one ssh could take as a host.
bool splitUserAndHost(QStringView text, FarFolder& far, QString* why)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        far.user = text.left(at).toString();
    QStringView host = text.mid(at + 1);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    far.host = host.toString();
    if (far.host.isEmpty()) {
        *why = QCoreApplication::translate("FarFolder", "no host");
        return false;
    }
    if (far.host.startsWith(QLatin1Char('-')) || far.user.startsWith(QLatin1Char('-'))) {
        *why = QCoreApplication::translate("FarFolder", "a host or user name cannot begin with '-'");
        return false;
    }
    if (at >= 0 && far.user.isEmpty()) {
        *why = QCoreApplication::translate("FarFolder", "no user before '@'");
        return false;
    }
    return true;
}

FolderText parseUrl(const QString& text)
{
    const QStringView rest = QStringView(text).mid(UrlScheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return invalid(text, QCoreApplication::translate("FarFolder", "no folder after the host"));
    QStringView authority = rest.left(slash);
    FolderText result;
    result.kind = FolderText::Kind::Far;
    // The port follows the last ':' unless that ':' lies inside an IPv6
    // address's brackets.
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon > authority.lastIndexOf(QLatin1Char(']'))) {
        bool number = false;
        const int port = authority.mid(colon + 1).toInt(&number);
        if (!number || port < 1 || port > 65535)
            return invalid(text,
                           QCoreApplication::translate("FarFolder", "the port is no number from 1 to 65535"));
        result.far.port = port;
        authority = authority.left(colon);
    }
    QString why;
    if (!splitUserAndHost(authority, result.far, &why))
        return invalid(text, why);
    // "ssh://host/~/folder" is a folder in the far user's home.
    QStringView path = rest.mid(slash);
    if (path.startsWith(QLatin1String("/~/")) || path == QLatin1String("/~"))
        path = path.mid(1);
    result.far.path = QFile::encodeName(path.toString());
    return result;
}

bool existsHere(const QString& text)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(text).constData(), &status) == 0;
}

} // namespace

QString FarFolder::destination() const
{
    return user.isEmpty() ? host : user + QLatin1Char('@') + host;
}

FolderText ParseFolderText(const QString& text)
{
    if (text.startsWith(UrlScheme))
        return parseUrl(text);
    // "[::1]:folder": the host's own ':'s are inside the brackets.
    qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype bracketOpen = text.indexOf(QLatin1Char('['));
    const qsizetype bracketEnd = text.indexOf(QLatin1String("]:"));
    if (bracketOpen >= 0 && bracketOpen < colon && bracketEnd > bracketOpen)
        colon = bracketEnd + 1;
    if (colon <= 0 || text.left(colon).contains(QLatin1Char('/')) || existsHere(text))
        return local(text);
    FolderText result;
    result.kind = FolderText::Kind::Far;
    QString why;
    if (!splitUserAndHost(QStringView(text).left(colon), result.far, &why))
        return invalid(text, why);
    // "host:" alone is the far user's home, as for scp.
    const QString path = text.mid(colon + 1);
    result.far.path = path.isEmpty() ? QByteArray(".") : QFile::encodeName(path);
    return result;
}
