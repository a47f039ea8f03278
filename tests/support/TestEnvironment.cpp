/*
 * Redirects the process environment to a temporary home. The folder is made on the first call to
 * folder() and shared by later ones, so isolate and home agree on the path.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-test-home-XXXXXX"));
    return dir;
}

void setFolder(const char* variable, const QString& path)
{
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

} // namespace

namespace TestEnvironment {

void isolate()
{
    const QString base = folder().path();
    setFolder("HOME", base);
    setFolder("XDG_CONFIG_HOME", base + QStringLiteral("/.config"));
    setFolder("XDG_DATA_HOME", base + QStringLiteral("/.local/share"));
    setFolder("XDG_CACHE_HOME", base + QStringLiteral("/.cache"));
    setFolder("XDG_STATE_HOME", base + QStringLiteral("/.local/state"));
    setFolder("XDG_RUNTIME_DIR", base + QStringLiteral("/runtime"));
    // A runtime folder has to be private to its owner, or QStandardPaths complains about it.
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // These two are named but not created, so the machine's own system-wide settings and data are
    // not found there.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(base + QStringLiteral("/etc-xdg")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(base + QStringLiteral("/usr-share")));
    QStandardPaths::setTestModeEnabled(true);
}

QString home()
{
    return folder().path();
}

void isolateInUtf8Locale()
{
    isolate();
    // LC_ALL overrides LANG and the other LC_ variables.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
}

} // namespace TestEnvironment
