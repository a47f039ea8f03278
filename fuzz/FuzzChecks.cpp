/*
 * Feeds arbitrary bytes to the profile reader and to the settings store as if they were files on
 * disk, and checks what comes back against rules that must hold for any input. Each of the two
 * checks writes the bytes into the work folder, reads them through the program's own code, writes
 * through that code and reads the result again. The answer is an empty string when all rules hold,
 * otherwise a text on the first one broken. The work folder must hold nothing else, because its
 * listing is compared with the exact names expected, and a scope guard removes the files on return
 * to leave it ready for the next input.
 */
#include "FuzzChecks.h"

#include "app/Startup.h"
#include "platform/SettingsFile.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/ListViewModel.h"
#include "session/Registry.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtEndian>

namespace {

// The values the simulated shutdown writes, picked by index there, so their order matters. They
// are also the ones allowed to differ afterwards.
const QStringList SettingNames = {QStringLiteral("Last Profile"), QStringLiteral("Show File Names"),
                                  QStringLiteral("Show Status Bar")};

// The file is closed on return, so the data can be read back by path straight after.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A file that cannot be opened reads as empty, which a comparison with non-empty data then
// reports.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included, so that a forgotten temporary file shows up whatever its
// name. Sorting by name lets the result be compared with a fixed list.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// One row as a single string for comparing: the row's text, then sub-items 1 to 6, which are three
// more texts and three flags. Rows count from 1.
QString rowText(const TextListModel& list, int row)
{
    QStringList cells{list.text(row)};
    for (int k = 1; k <= 6; ++k)
        cells.append(list.subItem(row, k));
    return cells.join(QLatin1Char('|'));
}

bool hasOuterBlank(const QString& text)
{
    return text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
}

// Names match without regard to case, and the first match wins. A null key gives null, so the
// result of findKey can be passed in unchecked. The pointer returned points into the key's
// document and lives no longer than it.
const SettingsFile::Value* findValue(const SettingsFile::Key* key, const QString& name)
{
    if (!key)
        return nullptr;
    for (const SettingsFile::Value& value : key->values) {
        if (value.name.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

// What the store must give back for a value of the document.
QString expectedRead(const SettingsFile::Document& document, const QString& name)
{
    const SettingsFile::Value* value = findValue(document.findKey(Registry::SettingsKey), name);
    // A value that is too long reads like a missing one. The length is taken before the blanks are
    // dropped, so leading blanks count towards the limit.
    if (!value || value->text.size() > Registry::MaxValueLength)
        return Registry::ErrorText;
    // Leading spaces go and trailing ones stay: "  a " is expected back as "a ".
    qsizetype start = 0;
    while (start < value->text.size() && value->text[start] == QLatin1Char(' '))
        ++start;
    return value->text.mid(start);
}

} // namespace

QString CheckProfileInput(const QByteArray& data, const QString& workFolder)
{
    const QString input = workFolder + QStringLiteral("/input.pfl");
    const QString saved = workFolder + QStringLiteral("/saved.pfl");
    if (!writeFile(input, data))
        return QStringLiteral("cannot write the input file");
    // Runs on every return from here on, also when the second file was never made.
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(input);
        QFile::remove(saved);
    });

    TextListModel list(QStringLiteral("ProfileList"), false);
    const ProfileReadResult read = ReadProfileFile(input, list);
    if (!read.opened())
        return QStringLiteral("an existing file was not opened: ") + read.failure->text;
    // Any length is accepted: two and a half records must give two rows and half a record of
    // trailing bytes. The loop below relies on this check, as it keeps each row's record within
    // the data.
    const qsizetype records = data.size() / ProfileEntry::RecordLength;
    if (read.records != records || list.count() != records ||
        read.trailingBytes != data.size() % ProfileEntry::RecordLength)
        return QStringLiteral("%1 records read, %2 rows, %3 bytes left over, for %4 bytes")
            .arg(read.records)
            .arg(list.count())
            .arg(read.trailingBytes)
            .arg(data.size());
    for (int row = 1; row <= list.count(); ++row) {
        for (const QString& text :
             {list.text(row), list.subItem(row, 1), list.subItem(row, 2), list.subItem(row, 3)}) {
            if (text.size() > ProfileEntry::TextWidth || hasOuterBlank(text))
                return QStringLiteral("row %1 holds an untrimmed or overlong text: ").arg(row) + text;
        }
        // Rows count from 1 and records from 0, so row 1 is at offset 0.
        const char* record = data.constData() + (row - 1) * ProfileEntry::RecordLength;
        for (int flag = 0; flag < 3; ++flag) {
            // The three flags are adjacent signed 16-bit little-endian numbers and must be listed
            // exactly as stored, not reduced to 0 or 1: the bytes FF FF must show as -1.
            const qint16 stored =
                qFromLittleEndian<qint16>(record + ProfileEntry::IncludeSubDirsOffset + 2 * flag);
            if (list.subItem(row, 4 + flag) != QString::number(stored))
                return QStringLiteral("row %1 flag %2 reads %3, stored %4")
                    .arg(row)
                    .arg(flag + 1)
                    .arg(list.subItem(row, 4 + flag))
                    .arg(stored);
        }
    }
    if (readFile(input) != data)
        return QStringLiteral("reading the profile changed its file");

    // Saved unchanged and read again, a profile is the same profile.
    if (const MaybeFailure failure = WriteProfileFile(saved, list))
        return QStringLiteral("the save failed: ") + failure->text;
    // Only whole records are saved, so trailing bytes of the input do not reach the new file.
    if (QFile(saved).size() != records * ProfileEntry::RecordLength)
        return QStringLiteral("the save wrote %1 bytes for %2 entries").arg(QFile(saved).size()).arg(records);
    TextListModel again(QStringLiteral("ProfileList"), false);
    const ProfileReadResult readAgain = ReadProfileFile(saved, again);
    // Checked one way only: input that was no profile may read either way after the save.
    if (read.isProfile() && !readAgain.isProfile())
        return QStringLiteral("a profile saved reads as no profile (record %1)").arg(readAgain.notAnEntry);
    if (again.count() != list.count())
        return QStringLiteral("the saved profile reads back %1 entries of %2")
            .arg(again.count())
            .arg(list.count());
    for (int row = 1; row <= list.count(); ++row) {
        // Compares the rows as listed, not the bytes, since the texts were trimmed on reading.
        if (rowText(again, row) != rowText(list, row))
            return QStringLiteral("entry %1 changed on a save: %2 became %3")
                .arg(row)
                .arg(rowText(list, row), rowText(again, row));
    }
    const QStringList expected{QStringLiteral("input.pfl"), QStringLiteral("saved.pfl")};
    if (namesIn(workFolder) != expected)
        return QStringLiteral("files left beside the profile: ") + namesIn(workFolder).join(QLatin1Char(' '));
    return {};
}

QString CheckSettingsInput(const QByteArray& data, const QString& workFolder)
{
    const QString store = workFolder + QStringLiteral("/registry.ini");
    const QString updated = workFolder + QStringLiteral("/updated.ini");
    // Two copies of the same bytes: one is only read and must stay untouched, the other takes the
    // writes.
    if (!writeFile(store, data) || !writeFile(updated, data))
        return QStringLiteral("cannot write the input file");
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(store);
        QFile::remove(updated);
    });

    // A damaged file is kept as it stands: formatted once, it no longer changes.
    const SettingsFile::Document document = SettingsFile::parse(QString::fromUtf8(data));
    const QString formatted = SettingsFile::format(document);
    // The first formatting may differ from the input, but parsing and formatting that result must
    // give it again exactly.
    if (SettingsFile::format(SettingsFile::parse(formatted)) != formatted)
        return QStringLiteral("the file changes each time it is written");

    // Reads give the stored text or the sentinel, and write nothing.
    Registry registry(store);
    for (const QString& name : SettingNames) {
        const QString value = registry.GetStringValue(Registry::SettingsKey, name);
        if (value != expectedRead(document, name))
            return QStringLiteral("\"%1\" reads as \"%2\", expected \"%3\"")
                .arg(name, value, expectedRead(document, name));
        // The result is not looked at; the call only has to cope with whatever text the file held.
        MarkFromSetting(Registry::CleanValue(value));
    }
    // Any key and value the file names can be asked for.
    int asked = 0;
    // Stops after four reads in all, which bounds the work on an input with many values. The inner
    // break leaves one key's values only, hence the second test.
    for (const SettingsFile::Key& key : document.keys) {
        for (const SettingsFile::Value& value : key.values) {
            const QString text = registry.GetStringValue(key.path, value.name);
            if (text.size() > Registry::MaxValueLength)
                return QStringLiteral("a read gave back %1 characters").arg(text.size());
            Registry::CleanValue(text);
            if (++asked == 4)
                break;
        }
        if (asked == 4)
            break;
    }
    if (readFile(store) != data)
        return QStringLiteral("reading the settings changed their file");

    // The shutdown's writes change the three values and keep every other one.
    Registry writer(updated);
    // The input may not hold the settings key at all, so it is created before the values are set.
    writer.CreateKey(Registry::SettingsKey);
    writer.SetStringValues(Registry::SettingsKey, {{SettingNames[0], QStringLiteral("/p/last.pfl")},
                                                   {SettingNames[1], QStringLiteral("2")},
                                                   {SettingNames[2], QStringLiteral("1")}});
    // Parsed from the file on disk rather than asked of the writer, so the check covers what was
    // really stored.
    const SettingsFile::Document after = SettingsFile::parse(QString::fromUtf8(readFile(updated)));
    const SettingsFile::Value* written = findValue(after.findKey(Registry::SettingsKey), SettingNames[0]);
    if (!written || written->text != QLatin1String("/p/last.pfl"))
        return QStringLiteral("the shutdown's write did not arrive");
    for (const SettingsFile::Key& key : document.keys) {
        const SettingsFile::Key* kept = after.findKey(key.path);
        if (!kept)
            return QStringLiteral("the key [%1] was lost on a write").arg(key.path);
        for (const SettingsFile::Value& value : key.values) {
            // Both the key and the name must match for a value to be exempt. A "Last Profile"
            // under another key still has to survive unchanged.
            const bool ourKey = key.path.compare(Registry::SettingsKey, Qt::CaseInsensitive) == 0;
            if (ourKey && SettingNames.contains(value.name, Qt::CaseInsensitive))
                continue;
            const SettingsFile::Value* still = findValue(kept, value.name);
            if (!still || still->text != value.text)
                return QStringLiteral("the value \"%1\" of [%2] was lost on a write")
                    .arg(value.name, key.path);
        }
    }
    // Both files are still there, as the guard runs only on return. Any third name is something
    // the store left behind.
    const QStringList expected{QStringLiteral("registry.ini"), QStringLiteral("updated.ini")};
    if (namesIn(workFolder) != expected)
        return QStringLiteral("files left beside the settings: ") +
               namesIn(workFolder).join(QLatin1Char(' '));
    return {};
}
