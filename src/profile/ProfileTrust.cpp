/*
 * Keeps a JSON list that maps a profile's canonical path to the SHA-256 of its bytes, and answers
 * from it whether a profile may run unasked. Trusting and revoking both read the whole list,
 * change one key and write the whole list back; a check only reads. Nothing is cached, so each
 * call sees the files as they are then. Apart from the list, it also works out which folders a
 * profile's rows would write into.
 */
#include "profile/ProfileTrust.h"

#include "platform/PrivateFolder.h"
#include "platform/ProfilePath.h"
#include "profile/ProfileEntry.h"
#include "session/ListViewModel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// The digest of the profile's bytes, or "" when it cannot be read.
QString digestOf(const QString& profile)
{
    QFile file(profile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The list as kept: path -> digest. Nothing where the file or its folder is
// not the user's own, or cannot be read.
QJsonObject readList(const QString& file)
{
    if (CheckPrivateFolder(QFileInfo(file).absolutePath()) || CheckPrivateFile(file))
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON, or lacks the key, gives an empty object here, so it trusts
    // nothing.
    return QJsonDocument::fromJson(in.readAll()).object().value(QStringLiteral("profiles")).toObject();
}

// Replaces the whole list: profiles must hold the entries to keep as well as the changed one.
MaybeFailure writeList(const QString& file, const QJsonObject& profiles)
{
    if (MaybeFailure unsafe = MakePrivateFolder(QFileInfo(file).absolutePath()))
        return unsafe;
    if (MaybeFailure unsafe = CheckPrivateFile(file))
        return unsafe;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return Failure::withText(out.errorString());
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("profiles"), profiles}}).toJson());
    // QSaveFile remembers a failed write and makes commit fail, so the old list stays in place.
    if (!out.commit())
        return Failure::withText(out.errorString());
    return std::nullopt;
}

} // namespace

QString TrustedProfilesFile()
{
    return ProgramStateFolder() + QStringLiteral("/trusted-profiles.json");
}

bool IsProfileTrusted(const QString& profile, const QString& file)
{
    const QString digest = digestOf(profile);
    // A path not listed yields "", which would equal the empty digest of an unreadable profile;
    // hence the test for empty first.
    return !digest.isEmpty() && readList(file).value(CanonicalProfilePath(profile)).toString() == digest;
}

MaybeFailure TrustProfile(const QString& profile, const QString& file)
{
    const QString digest = digestOf(profile);
    if (digest.isEmpty())
        return Failure::withText(
            QCoreApplication::translate("ProfileTrust", "The profile %1 cannot be read").arg(profile));
    QJsonObject profiles = readList(file);
    const QString key = CanonicalProfilePath(profile);
    if (profiles.value(key).toString() == digest)
        return std::nullopt;
    // Replaces any older digest under this path, so only the latest trusted bytes count.
    profiles.insert(key, digest);
    return writeList(file, profiles);
}

MaybeFailure RevokeProfileTrust(const QString& profile, const QString& file)
{
    // The profile's bytes are not read, so one changed since it was trusted can still be revoked.
    QJsonObject profiles = readList(file);
    if (!profiles.contains(CanonicalProfilePath(profile)))
        return std::nullopt;
    profiles.remove(CanonicalProfilePath(profile));
    return writeList(file, profiles);
}

QStringList FoldersWrittenBy(const TextListModel& profileRows)
{
    QStringList folders;
    // Rows count from 1. An entry with both directions set to 1 adds two folders, its target's
    // first.
    for (int row = 1; row <= profileRows.count(); ++row) {
        const ProfileEntry entry = ProfileEntry::fromRow(profileRows, row);
        if (entry.sourceTarget == 1)
            folders << EntryFolder(entry.target);
        if (entry.targetSource == 1)
            folders << EntryFolder(entry.source);
    }
    folders.removeDuplicates();
    return folders;
}
