#pragma once

#include "platform/Failure.h"

#include <QString>

class Session;
class TextListModel;

// Moving entries between a profile file (".pfl": records of 1226 bytes, no
// header) and the rows of ProfileList.

struct ProfileReadResult
{
    MaybeFailure failure;     // set when the file could not be opened or created
    int records = 0;          // whole records read
    qint64 trailingBytes = 0; // bytes after the last whole record, ignored
    // 0 when the file reads as a profile (an empty one too). Otherwise the
    // file is not a profile at all (a text, a program, a picture), and this is
    // the number (from 1) of its first record that is no entry's
    // (ProfileEntry::isEntryRecord), or 1 for a file shorter than one record
    // that does not begin as one (ProfileEntry::beginsAsRecord). A profile cut
    // short, or one whose folder holds a NUL, is damaged, not this.
    int notAnEntry = 0;
    bool opened() const { return !failure; }
    // Whether the file opened and reads as a profile. The rows of a file that
    // is not one are read all the same; a face refuses such a file, naming
    // it, rather than use them.
    bool isProfile() const { return opened() && notAnEntry == 0; }
};

// Why a file that opened is no profile ("" for a profile): which of its bytes
// do not read as an entry.
QString NotAProfileText(const ProfileReadResult& result);

// Appends one row per whole record of the file to list, in record order, and
// says whether the file is a profile at all. A file that does not exist is
// created empty and reads as an empty profile. Never changes an existing file.
ProfileReadResult ReadProfileFile(const QString& path, TextListModel& list);

// Replaces the file with one record per row of list. The records go to a
// temporary file beside it, which then takes the file's place in one step: a
// crash, a full disk or a refused write leaves the old file whole.
MaybeFailure WriteProfileFile(const QString& path, const TextListModel& list);

// The same on the session: the file at CurrentProfilePath and ProfileList.
ProfileReadResult ReadProfileFile(Session& session);
// Writes, then sets the caption: first to the file's name, then by ProfileCaption.
MaybeFailure WriteProfileFile(Session& session);
