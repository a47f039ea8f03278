#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <vector>

// Small pieces the parts of the safe copy (FileCopier) share.

// An error of the copy's own: a folder on the way to a destination is a link.
inline constexpr int FolderIsALink = -2;

// The text shown for an errno value, or for FolderIsALink.
QString CopyErrorText(int error);
QString NotRegularText();
QString ChangedSinceScanText();
QString SourceChangedText();

qint64 Nanoseconds(const struct timespec& t);
QByteArray JoinedPath(const QByteArray& folder, const QByteArray& name);

// The text of the symbolic link dir/name into *text; returns 0 or an errno value.
int ReadLinkAt(int dir, const QByteArray& name, qint64 sizeHint, QByteArray* text);

// The names in a folder, without "." and "..", into *names; returns 0 or an
// errno value when the folder cannot be read.
int ReadFolderNames(int folderFd, std::vector<QByteArray>* names);
