#pragma once

#include <QByteArray>
#include <QDateTime>

#include <vector>

// The folder at the top of a root that keeps the versions of the files a run
// replaced or removed: <root>/.velmora-versions/<run>/<path below the root>.
// A scan never enters it and nothing in it travels to the other side. A run
// folder is named after the moment the run began and the profile it is of,
// so that each profile removes only its own versions when their time is up.
inline constexpr char VersionsFolderName[] = ".velmora-versions";

// What a profile's run folders carry in their names: a short hash of the
// profile's path in its one spelling (platform/ProfilePath.h).
QByteArray ProfileVersionsTag(const QString& profile);

// Which roots keep versions during one run, and where in them.
class VersionKeeper
{
public:
    // A run of the profile with this tag, named after the moment now (UTC),
    // to the millisecond.
    explicit VersionKeeper(const QByteArray& profileTag);

    void keepUnder(const QByteArray& root);
    bool active() const { return !m_roots.empty(); }
    const QByteArray& runName() const { return m_runName; }

    // The folder that takes the replaced or removed files of folder, and how
    // much of it is the root (below it no link is followed); false when folder
    // lies under no root that keeps versions.
    bool folderFor(const QByteArray& folder, QByteArray* versionFolder, qsizetype* rootLength) const;
    // The same where folder lies on a file system mounted at top, inside
    // the root: the versions are kept at the top of that mount, where they
    // can be moved to.
    bool folderFor(const QByteArray& folder, const QByteArray& top, QByteArray* versionFolder,
                   qsizetype* rootLength) const;
    // The deepest root that holds folder; false when none does.
    bool rootOf(const QByteArray& folder, QByteArray* root) const;

    // "20261213T110548.123Z-1a2b3c4d5e6f": sorts by time and is a valid name
    // on FAT. Versions before profiles were told apart have no tag.
    static QByteArray runNameAt(const QDateTime& utc, const QByteArray& profileTag);
    // Whether name is a run folder's, and when it was made and whose ("" for
    // one without a tag).
    static bool parseRunName(const QByteArray& name, QDateTime* made, QByteArray* profileTag);

private:
    QByteArray m_runName;
    std::vector<QByteArray> m_roots; // without a trailing "/"
};

// Removes the run folders of the profile with the tag under
// root/.velmora-versions older than days before now: never another
// profile's, nor one without a tag, nor anything else there. Links inside
// are removed, never followed. Returns how many runs were removed.
int ExpireVersions(const QByteArray& root, int days, const QDateTime& now, const QByteArray& profileTag);

// Whether the folder name in the open folder parentFd is a versions folder
// of the program's own: named so, and holding run folders only. One a
// person made, holding anything else, is a folder like any other.
bool IsOwnVersionsFolder(int parentFd, const char* name, size_t length);
