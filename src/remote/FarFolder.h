#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QString>

// A folder on another computer, reached over ssh.
struct FarFolder
{
    QString user; // empty: whoever ssh logs in as
    QString host;
    int port = 0; // 0: ssh's own choice
    // The folder on the far computer, as bytes; a relative path (or one that
    // begins with "~/") is taken from the far user's home folder.
    QByteArray path;

    // user@host, or the host alone, as ssh takes it.
    QString destination() const;
    bool operator==(const FarFolder&) const = default;
};

// What the text of an entry's folder names: a folder on this computer, a
// folder on another one, or a text that reads as a far folder but names none
// ("ssh://host" without a path, a port that is no number).
struct FolderText
{
    enum class Kind { Local, Far, Invalid };
    Kind kind = Kind::Local;
    QByteArray localPath; // Local: the path as the file system takes it
    FarFolder far;        // Far
    MaybeFailure problem; // Invalid: why
};

// "ssh://[user@]host[:port]/path" is always far (an IPv6 address in
// brackets). "host:path" and "user@host:/path" are far when what comes
// before the first ':' holds no '/' and the whole text is not something that
// exists here: a local folder whose name holds a ':' stays local, and
// "./a:b" always is. A host may not begin with '-', which ssh would take as
// an option.
FolderText ParseFolderText(const QString& text);
