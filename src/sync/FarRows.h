#pragma once

#include "platform/FileCopy.h"
#include "session/ResultListModel.h"

#include <QByteArray>

#include <map>
#include <memory>

class FarFiles;
class Session;
class VersionKeeper;

// The rows of a synchronisation that write on, or read from, a folder on
// another computer. One conversation per far folder for the whole run, opened
// at its first row; a folder that cannot be reached fails every row of it
// with ssh's reason, without asking again.
//
// Versions are not kept on a far folder yet. With versions on, a file
// replaced there is replaced all the same (the person is told once a run),
// but a deletion there is no row's to make: it stays an error row, as the
// file would be gone for good. A file fetched from there that replaces one
// here is kept as a version here first.
class FarRows
{
public:
    FarRows(Session& session, const VersionKeeper* versions);
    ~FarRows();
    FarRows(const FarRows&) = delete;
    FarRows& operator=(const FarRows&) = delete;

    // Whether the row is carried out here rather than by the local copier:
    // it writes on a far folder, or copies from one.
    static bool handles(const ResultRow& row);

    // Carries out the row: a deletion, a move or rename, or a copy either
    // way; *step what it did, for the record.
    FileCopier::Outcome carryOut(const ResultRow& row, CopyStep* step);
    // Makes the folder (the row's target, on a far folder) every level.
    void makeFolder(const QByteArray& folder, qsizetype rootLength);
    // The far sides' writes, and the files fetched, made durable; the first
    // failure.
    MaybeFailure finish();

private:
    struct Link;
    FarFiles* filesFor(const QByteArray& folder, qsizetype rootLength, MaybeFailure* failure);
    MaybeFailure keepLocalVersion(const ResultRow& row);

    Session& m_session;
    const VersionKeeper* m_versions;
    std::map<QByteArray, std::unique_ptr<Link>> m_links;
    // Copies of files fetched files replace, into the versions: apart from the
    // run's copier, as Undo has nothing to do with them.
    FileCopier m_versionCopier;
};

// The path of folder below the far folder its first rootLength bytes name
// ("" for that folder itself).
QByteArray BelowFarRoot(const QByteArray& folder, qsizetype rootLength);

// The text of a run that writes on a far folder with versions on.
QString FarVersionsNotice();
