#pragma once

#include "platform/Failure.h"
#include "platform/FileCopy.h"
#include "platform/FileDescriptor.h"
#include "remote/Protocol.h"

#include <QByteArray>

#include <map>
#include <sys/types.h>

struct FarAnswer;

// The far side's answers to the requests that change files (Put, Get,
// Remove, Move, MakeFolder, Finish), each carried out below root with the
// program's own safe file operations: nothing outside root is read or
// written, and no link is followed below it. A request that cannot be
// carried out is answered Failed with the reason, and the conversation goes
// on; only a conversation that broke or a frame that does not read as its
// request ends it (a failure then).
class FarFileService
{
public:
    FarFileService(const QByteArray& root, ByteChannel& channel);
    FarFileService(const FarFileService&) = delete;
    FarFileService& operator=(const FarFileService&) = delete;

    static bool Handles(FarProtocol::FrameType type);
    MaybeFailure answer(const Frame& request);

private:
    MaybeFailure put(const Frame& request);
    MaybeFailure get(const Frame& request);
    MaybeFailure remove(const Frame& request);
    MaybeFailure move(const Frame& request);
    MaybeFailure makeFolder(const Frame& request);
    MaybeFailure finish(const Frame& request);
    MaybeFailure send(const FarAnswer& answer);
    // The folder below the root that relative names, open; *failure says
    // why not (a path that leaves the root in words).
    FileDescriptor openFolder(const QByteArray& relative, MaybeFailure* failure);
    // The refusal of folder/name (name null: the folder alone) when it is
    // no path below the root or leads through a link there.
    MaybeFailure leavesTheRoot(const QByteArray& folder, const QByteArray& name) const;
    // The absolute path of a folder below the root, for the safe copy.
    QByteArray pathOf(const QByteArray& relative) const;
    void touched(int folderFd);

    QByteArray m_root;
    ByteChannel& m_channel;
    FileCopier m_copier;
    // One folder per file system written to, for the syncfs at Finish.
    std::map<dev_t, FileDescriptor> m_touched;
    QByteArray m_buffer;
};
