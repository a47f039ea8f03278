#pragma once

#include "platform/CopySupport.h"
#include "platform/Failure.h"
#include "platform/FileDescriptor.h"

#include <QByteArray>

#include <functional>
#include <map>

class CaseIndex;
struct stat;

// Opens the folders the copy reads from and writes to one level at a time,
// each relative to the one above it: no path length limit, and each level can
// be made where it is missing. Names are taken exactly: which spelling of a
// folder a copy goes to is the scan's pairing (or Copy All's), never a guess.
class FolderOpener
{
public:
    explicit FolderOpener(CaseIndex& caseIndex) : m_caseIndex(caseIndex) {}

    // What a link met where links are not followed is told as.
    using LinkFailure = Failure (*)();

    // Opens the folder path (O_PATH). With create, missing levels are made.
    // Links are followed in the components that end
    // within the first followUpTo bytes of path (all of them when it is
    // negative); a link further down fails as linkFailure. A pair folder
    // (those bytes) that another user could redirect is not opened at all
    // (platform/PairRoot.h). When nothing is opened, *failure says why.
    // made hears of each level made, open, with where its name ends in path.
    using MadeFolder = std::function<void(int folder, qsizetype end)>;
    FileDescriptor openPath(const QByteArray& path, bool create, MaybeFailure* failure,
                            qsizetype followUpTo = -1, LinkFailure linkFailure = FolderIsALink,
                            const MadeFolder& made = {});
    // One level, name, below the folder parent, in the same way; without
    // follow, a symbolic link there is not followed. *made tells whether it
    // was made here.
    FileDescriptor openComponent(int parent, const QByteArray& name, bool create, MaybeFailure* failure,
                                 bool follow = true, LinkFailure linkFailure = FolderIsALink,
                                 bool* made = nullptr);

private:
    CaseIndex& m_caseIndex;
    // Each pair folder (the first followUpTo bytes of a path) checked once
    // (platform/PairRoot.h).
    std::map<QByteArray, MaybeFailure> m_rootChecks;
};

// Gives a folder a copy has just made (open as madeFolder) the permission
// bits of the folder it copies (model), and as root its owner and group, as
// cp -a does: a private folder stays private in the backup. Its owner keeps
// full access, so that this run and later ones can write into it. What the
// file system cannot keep (FAT) is left as it is.
void TakeFolderLook(int madeFolder, const struct stat& model, bool asRoot);
