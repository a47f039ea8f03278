#pragma once

#include "platform/Failure.h"

#include <QByteArray>

#include <ctime>
#include <vector>

// Small pieces the parts of the safe copy (FileCopier) share.

// The copy's own findings, with the texts the error list shows.
Failure FolderIsALink();
Failure NotARegularFile();
Failure ChangedSinceScan();
Failure DestinationIsALink();
Failure SourceChangedSinceScan();
Failure CaseTwinAtDestination();
Failure SourceChangedDuringCopy();

qint64 Nanoseconds(const struct timespec& t);
QByteArray JoinedPath(const QByteArray& folder, const QByteArray& name);

// The text of the symbolic link dir/name, into *text.
MaybeFailure ReadLinkAt(int dir, const QByteArray& name, qint64 sizeHint, QByteArray* text);

// The names in a folder, without "." and "..", into *names.
MaybeFailure ReadFolderNames(int folderFd, std::vector<QByteArray>* names);
