#pragma once

#include "platform/Failure.h"

#include <QByteArray>

class ByteChannel;

// The far side of the conversation (`velmora-cli serve`): greets, then
// answers the near side's requests about root and what lies below it, and
// carries out those that write, remove and move files there
// (FarFileService), in the order they come, until the near side ends the
// conversation. Every path a
// request names is taken below root, opened one name at a time without
// following a link; one that is absolute, holds "..", or goes through a
// link is refused. Nothing outside root is read, and nothing is run.
// Returns a failure when the conversation broke or was not one.
MaybeFailure ServeFarFolder(const QByteArray& root, ByteChannel& channel);
