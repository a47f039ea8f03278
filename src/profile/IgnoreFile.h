#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The .velmoraignore file of one folder of an entry (profile/IgnoreRules.h),
// as the entry dialog and `velmora-cli ignore` show and change it.

// The file's full path in folder (an entry's folder as the profile holds it).
QString IgnoreFilePath(const QString& folder);

// The file's patterns, a line each, as written (comments and blank lines
// included); none where there is no file.
MaybeFailure ReadIgnoreFile(const QString& folder, QStringList* lines);

// Writes the lines as the folder's file (replaced whole, as a profile is),
// after checking that each is a pattern; with no line left, the file goes.
MaybeFailure WriteIgnoreFile(const QString& folder, const QStringList& lines);
