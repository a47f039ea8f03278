#pragma once

#include <QByteArray>
#include <QDateTime>

#include <vector>

// The folder at the top of a root that keeps the versions of the files a run
// replaced or removed: <root>/.velmora-versions/<run>/<path below the root>.
// A scan never enters it and nothing in it travels to the other side.
inline constexpr char VersionsFolderName[] = ".velmora-versions";

// Which roots keep versions during one run, and where in them.
class VersionKeeper
{
public:
    // A run named after the moment now (UTC), to the millisecond.
    VersionKeeper();
    explicit VersionKeeper(QByteArray runName) : m_runName(std::move(runName)) {}

    void keepUnder(const QByteArray& root);
    bool active() const { return !m_roots.empty(); }
    const QByteArray& runName() const { return m_runName; }

    // The folder that takes the replaced or removed files of folder, and how
    // much of it is the root (below it no link is followed); false when folder
    // lies under no root that keeps versions.
    bool folderFor(const QByteArray& folder, QByteArray* versionFolder, qsizetype* rootLength) const;

    // "20261213T110548.123Z": sorts by time and is a valid name on FAT.
    static QByteArray runNameAt(const QDateTime& utc);

private:
    QByteArray m_runName;
    std::vector<QByteArray> m_roots; // without a trailing "/"
};

// Removes the run folders under root/.velmora-versions older than days
// before now; links inside are removed, never followed. Returns how many
// runs were removed.
int ExpireVersions(const QByteArray& root, int days, const QDateTime& now);
