#pragma once

#include "platform/Failure.h"

#include <QByteArray>

#include <ctime>
#include <vector>

// Small pieces the parts of the safe copy (FileCopier) share.

// The copy's own findings, with the texts the error list shows.
Failure FolderIsALink();
Failure SourceFolderIsALink();
Failure SourceIsALinkNow();
Failure LinkOwnerCannotRead();
Failure NotARegularFile();
Failure ChangedSinceScan();
Failure LinkLeadsNowhere();
Failure LinkToAFolder();
Failure DestinationIsALink();
Failure SourceChangedSinceScan();
Failure CaseTwinAtDestination();
Failure CaseTwinFolderAtDestination();
Failure FolderWithFilesAtDestination();
// A link that is to travel as a link, to a file system that holds none (FAT, exFAT).
Failure LinksNotHeldAtDestination();

// Whether the file system holding the folder may find a name spelled in
// another letter case (FAT, exFAT, NTFS, Windows shares).
bool MayIgnoreCase(int folderFd);
Failure SourceChangedDuringCopy();
Failure CopyNotWhole();

// A name a FAT, exFAT or NTFS stick, or a Windows share, cannot hold, and that
// its driver refused with whatever error it picked ("Invalid argument", "No
// such file or directory", "Operation not permitted"): the failure says so in
// words. Any other failure comes back as it was.
Failure ExplainedNameFailure(Failure failure, int folderFd, const QByteArray& name);

// A write into out that failed where out's file system has less room left
// than the file of sizeBytes needs: a full disk, whatever error its driver
// gave (fusefat says "Operation not permitted"). Any other failure comes back
// as it was.
Failure ExplainedWriteFailure(Failure failure, int out, qint64 sizeBytes);

// A file of 4 GiB or more cannot go into a FAT folder: refused before its data
// is copied, which would take minutes only to fail at the limit.
MaybeFailure TooLargeForFileSystem(qint64 sizeBytes, bool fat);

qint64 Nanoseconds(const struct timespec& t);
QByteArray JoinedPath(const QByteArray& folder, const QByteArray& name);

// Gives the file fromDir/fromName a second name in toDir (a hard link), or
// moves it there: name, or when that is taken, name with ".2", ".3", ...
// before its last dot. *used is the name given.
MaybeFailure LinkAsFreeName(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& name,
                            QByteArray* used);
MaybeFailure RenameAsFreeName(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& name,
                              QByteArray* used);

// The names in a folder, without "." and "..", into *names.
MaybeFailure ReadFolderNames(int folderFd, std::vector<QByteArray>* names);
