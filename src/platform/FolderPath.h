#pragma once

#include "platform/CopySupport.h"
#include "platform/Failure.h"
#include "platform/FileDescriptor.h"

#include <QByteArray>

class CaseIndex;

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
    // negative); a link further down fails as linkFailure. When nothing is
    // opened, *failure says why.
    FileDescriptor openPath(const QByteArray& path, bool create, MaybeFailure* failure,
                            qsizetype followUpTo = -1, LinkFailure linkFailure = FolderIsALink);
    // One level, name, below the folder parent, in the same way; without
    // follow, a symbolic link there is not followed.
    FileDescriptor openComponent(int parent, const QByteArray& name, bool create, MaybeFailure* failure,
                                 bool follow = true, LinkFailure linkFailure = FolderIsALink);

private:
    CaseIndex& m_caseIndex;
};
