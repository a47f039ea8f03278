/*
 * Puts a launcher for the open profile on the user's desktop, as a .desktop file that runs the
 * program with the profile's path. CreateShortcut drives it: it takes the saved path from the
 * session, derives a name with ShortcutName, has WriteShortcut build and write the file, and shows
 * one notice for whichever way that ends. WriteShortcut knows nothing of the session and hands
 * back a path with an optional failure. The profile is trusted after the launcher is in place, so
 * a failed attempt does not reach that step.
 */
#include "profile/DesktopShortcut.h"

#include "platform/DesktopEntry.h"
#include "platform/Shell.h"
#include "platform/WholeWrite.h"
#include "profile/ProfileTrust.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Marked here for the translation tools and looked up at run time at the end of CreateShortcut;
// the context must be the same in both places, or the translation is not found.
const char CreatedText[] = QT_TRANSLATE_NOOP("DesktopShortcut", "Shortcut Created on Desktop");

void tell(Session& session, const QString& text, Prompter::Icon icon)
{
    Prompter::Notice notice;
    notice.text = text;
    notice.icon = icon;
    session.host().showNotice(notice);
}

// Desktops that run launchers only once trusted keep that mark as file
// metadata, set through the session bus; without a bus there is no such desktop.
void markTrusted(const QString& path)
{
    // Without gio the mark is skipped, and WriteShortcut still reports success.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return;
    // The bus is known by its address variable or, where that is unset, by the socket in the
    // runtime folder, for example /run/user/1000/bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool sessionBus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
                            (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
    if (!sessionBus)
        return;
    // Detached, so the notice does not wait for gio, and a failure there does not turn a written
    // launcher into an error.
    QProcess::startDetached(
        gio, {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
}

} // namespace

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString ShortcutName(const QString& profilePath)
{
    const QString fileName = FileNameFromPath(profilePath);
    // chopped() needs at least four characters to cut. What they are is not looked at: "daily.pfl"
    // gives "daily", ".pfl" gives "" and "..pfl" gives ".", which the next check turns into "".
    if (fileName.size() < 4)
        return {};
    const QString name = fileName.chopped(4);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

ShortcutResult WriteShortcut(const QString& folder, const QString& name, const QString& program,
                             const QString& profilePath)
{
    ShortcutResult result;
    // Set before the checks, so that the caller can name the file in its message whatever goes
    // wrong.
    result.path = folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
    // ShortcutName already keeps out the first three, but this function takes a name from any
    // caller; a "/" would put the launcher into another folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/'))) {
        result.failure = Failure::withText(QStringLiteral("\"%1\" cannot name a file.").arg(name));
        return result;
    }
    if (folder.isEmpty()) {
        // With no folder the path built above would begin with "/" and point at the root, so the
        // bare file name is reported instead.
        result.path = name + QStringLiteral(".desktop");
        result.failure = Failure::withText(
            QCoreApplication::translate("DesktopShortcut", "There is no desktop folder to put it in."));
        return result;
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        result.failure =
            Failure::withText(QCoreApplication::translate(
                                  "DesktopShortcut", "The folder %1 does not exist and could not be made.")
                                  .arg(folder));
        return result;
    }

    const QString exec = DesktopExecLine({program, profilePath});
    // One arg() call with all four values fills the markers in a single pass, so a "%1" inside a
    // profile's name or path stays as it is. The command line is put together first and then goes
    // through DesktopStringValue like the other texts.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.0\n"
                                         "Name=%1\n"
                                         "Comment=%2\n"
                                         "Exec=%3\n"
                                         "Icon=%4\n"
                                         "Terminal=false\n")
                              .arg(DesktopStringValue(name),
                                   DesktopStringValue(QStringLiteral("Scan and synchronise ") + profilePath),
                                   DesktopStringValue(exec), ApplicationId);

    // Until commit() an older launcher of the same name stays as it was, also when one of the
    // returns below is taken.
    QSaveFile file(result.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        result.failure = Failure::withText(file.errorString());
        return result;
    }
    result.failure = WriteWhole(file, entry.toUtf8());
    if (result.failure)
        return result;
    // Executable before it takes its place, so no desktop ever sees it half made.
    QFileDevice::Permissions permissions = file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    // Execute follows read for group and others: 0644 becomes 0755, while 0600 becomes 0700 and
    // stays closed to them.
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    if (!file.setPermissions(permissions)) {
        // The temporary file goes with the QSaveFile.
        result.failure = Failure::withText(file.errorString());
        return result;
    }
    if (!file.commit()) {
        result.failure = Failure::withText(file.errorString());
        return result;
    }
    // Comes after commit(), since gio needs the file to exist under its final path.
    markTrusted(result.path);
    return result;
}

void CreateShortcut(Session& session)
{
    const QString& profilePath = session.currentProfilePath();
    if (profilePath.isEmpty()) {
        tell(session,
             QStringLiteral("No shortcut was created: the profile has not been saved yet, so there is no "
                            "file for a shortcut to open.\n\nSave the profile, then create its shortcut."),
             Prompter::Icon::Information);
        return;
    }
    const QString name = ShortcutName(profilePath);
    if (name.isEmpty()) {
        tell(session,
             QStringLiteral(
                 "No shortcut was created: the profile's file name \"%1\" leaves no name for "
                 "one.\n\nSave the profile under a name such as daily.pfl, then create its shortcut.")
                 .arg(FileNameFromPath(profilePath)),
             Prompter::Icon::Warning);
        return;
    }
    const ShortcutResult result = WriteShortcut(
        DesktopFolder(), name, session.programFolder() + QStringLiteral("/velmora"), profilePath);
    if (result.failure) {
        tell(session,
             QCoreApplication::translate("DesktopShortcut",
                                         "No shortcut was created on the desktop.\n\n%1\n%2")
                 .arg(result.path, result.failure->text),
             Prompter::Icon::Critical);
        return;
    }
    // The person made it to run this profile, as it is saved now, unasked.
    TrustProfile(profilePath);
    tell(session, QCoreApplication::translate("DesktopShortcut", CreatedText), Prompter::Icon::None);
}
