/*
 * Fills the two folders of a pair from one table, and reduces a snapshot of either side to the
 * entries that both should share.
 */
#include "PairTree.h"

#include "platform/FileSystem.h"
#include "platform/RootMarker.h"
#include "platform/Versions.h"

void WritePair(TempTree& tree, const QList<PairFile>& files, const QString& source, const QString& target)
{
    for (const PairFile& file : files) {
        if (file.on != PairFile::On::Target)
            tree.write(source + QLatin1Char('/') + file.path, file.content, file.seconds);
        if (file.on != PairFile::On::Source)
            tree.write(target + QLatin1Char('/') + file.path, file.content, file.seconds);
    }
}

Snapshot SideContent(const QByteArray& root)
{
    Snapshot side = snapshot(root);
    for (auto it = side.begin(); it != side.end();) {
        const QByteArray name = it.key().mid(it.key().lastIndexOf('/') + 1);
        const bool kept =
            it.key() == VersionsFolderName || it.key().startsWith(VersionsFolderName + QByteArray("/"));
        // The mark is compared with the whole key, so it is dropped only at the root; temporary
        // names are tested on the last part, at any depth.
        if (kept || it.key() == RootMarkerName || IsOwnTemporaryName(name.constData(), size_t(name.size())))
            it = side.erase(it);
        else
            ++it;
    }
    return side;
}
