#include "profile/ProfileFile.h"

#include "platform/WholeWrite.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileTrust.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

ProfileReadResult ReadProfileFile(const QString& path, TextListModel& list)
{
    ProfileReadResult result;
    if (path.isEmpty()) {
        result.failure = Failure::withText(QString());
        return result;
    }
    QFile file(path);
    if (!file.exists()) {
        // Opening a name that does not exist yet starts an empty profile there.
        if (!file.open(QIODevice::WriteOnly)) {
            result.failure = Failure::withText(file.errorString());
            return result;
        }
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.failure = Failure::withText(file.errorString());
        return result;
    }
    const qint64 size = file.size();
    const qint64 records = size / ProfileEntry::RecordLength;
    result.trailingBytes = size % ProfileEntry::RecordLength;
    for (qint64 i = 0; i < records; ++i) {
        const QByteArray record = file.read(ProfileEntry::RecordLength);
        if (record.size() < ProfileEntry::RecordLength)
            break;
        if (result.notAnEntry == 0 && !ProfileEntry::isEntryRecord(record))
            result.notAnEntry = result.records + 1;
        ProfileEntry::fromRecord(record).appendRow(list);
        ++result.records;
    }
    // Without a whole record, what the file holds is all there is to judge.
    if (records == 0 && result.trailingBytes > 0 &&
        !ProfileEntry::beginsAsRecord(file.read(ProfileEntry::VersionWidth)))
        result.notAnEntry = 1;
    return result;
}

MaybeFailure WriteProfileFile(const QString& path, const TextListModel& list)
{
    QSaveFile file(path);
    // A path like "*.pfl" is a name like any other, never a pattern.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure::withText(file.errorString());
    QByteArray records;
    records.reserve(qsizetype(list.count()) * ProfileEntry::RecordLength);
    for (int row = 1; row <= list.count(); ++row)
        records += ProfileEntry::fromRow(list, row).toRecord();
    // An incomplete write (a full disk) keeps the old file: the unfinished one
    // goes with the QSaveFile.
    if (MaybeFailure failure = WriteWhole(file, records))
        return failure;
    if (!file.commit())
        return Failure::withText(file.errorString());
    // Saved by this program on this account: it may run unasked. A list of
    // trusted profiles that cannot be written only means a question later.
    TrustProfile(path);
    return std::nullopt;
}

ProfileReadResult ReadProfileFile(Session& session)
{
    return ReadProfileFile(session.currentProfilePath(), session.profileList());
}

MaybeFailure WriteProfileFile(Session& session)
{
    MaybeFailure failure = WriteProfileFile(session.currentProfilePath(), session.profileList());
    // The caption is set even when the write failed; the failure is handed back afterwards.
    session.setCaption(FileNameFromPath(session.currentProfilePath()));
    if (const auto caption = ProfileCaption(session.currentProfilePath()))
        session.setCaption(*caption);
    return failure;
}

QString NotAProfileText(const ProfileReadResult& result)
{
    if (result.isProfile() || !result.opened())
        return QString();
    const qint64 first = qint64(result.notAnEntry - 1) * ProfileEntry::RecordLength;
    const qint64 size = qint64(result.records) * ProfileEntry::RecordLength + result.trailingBytes;
    const qint64 last = std::min(first + ProfileEntry::RecordLength, size) - 1;
    return QCoreApplication::translate(
               "ProfileFile", "It is not a profile: its bytes %1 to %2 do not read as a profile entry "
                              "(entries are %3 bytes).")
        .arg(first)
        .arg(last)
        .arg(ProfileEntry::RecordLength);
}
