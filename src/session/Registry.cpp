/*
 * Stores text values under key paths in a settings file. Reads and writes both have their path
 * checked by ParseKeyPath and turned by storedKeyPath into the name the file uses; an empty name
 * ends the call before the file is touched. Reads search a document fetched by m_file.read(),
 * while changes run as a lambda inside m_file.update() that returns false when it left the
 * document alone. A key below a root must be created before a value can be stored in it.
 */
#include "session/Registry.h"

#include "session/Prompter.h"

#include <QCoreApplication>
#include <QStandardPaths>

const QString Registry::SettingsKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvane\\Velmora");
const QString Registry::ErrorText = QStringLiteral("Error");

namespace {

struct RootName
{
    const char* name;
    Registry::RootKey key;
};

constexpr RootName RootNames[] = {
    {"HKEY_CLASSES_ROOT", Registry::RootKey::ClassesRoot},
    {"HKEY_CURRENT_USER", Registry::RootKey::CurrentUser},
    {"HKEY_LOCAL_MACHINE", Registry::RootKey::LocalMachine},
    {"HKEY_USERS", Registry::RootKey::Users},
    {"HKEY_PERFORMANCE_DATA", Registry::RootKey::PerformanceData},
    {"HKEY_CURRENT_CONFIG", Registry::RootKey::CurrentConfig},
    {"HKEY_DYN_DATA", Registry::RootKey::DynData},
};

// Gives the first value whose name matches in any letter case, or null. The pointer leads into
// key.values, so it is good only while the document lives and its values stay unchanged.
const SettingsFile::Value* findValue(const SettingsFile::Key& key, const QString& name)
{
    for (const SettingsFile::Value& value : key.values) {
        if (value.name.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

} // namespace

QString Registry::defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Korvane/Velmora/registry.ini");
}

Registry::Registry(const QString& storePath) : m_file(storePath) {}

Registry::RootKey Registry::RootKeyFromName(const QString& name)
{
    // The match is exact, letter case included: "hkey_users" gives None.
    for (const RootName& root : RootNames) {
        if (name == QLatin1String(root.name))
            return root.key;
    }
    return RootKey::None;
}

bool Registry::ParseKeyPath(const QString& keyPath, RootKey& root, QString& subKeyPath) const
{
    // Both results are reset first, so a refused path leaves nothing from an earlier call in them.
    root = RootKey::None;
    subKeyPath.clear();
    if (keyPath.endsWith(QLatin1Char('\\')) || !keyPath.startsWith(QLatin1String("HKEY_"))) {
        if (m_prompter)
            m_prompter->showNotice(
                {QCoreApplication::translate("Registry", "Incorrect Format:\n\n") + keyPath,
                 {},
                 Prompter::Icon::None});
        return false;
    }
    // "HKEY_CURRENT_USER\Software\Korvane" splits into the root name and "Software\Korvane".
    // Without a backslash the whole text is the root name and subKeyPath stays empty.
    const qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    const QString rootName = slash < 0 ? keyPath : keyPath.left(slash);
    if (slash >= 0)
        subKeyPath = keyPath.mid(slash + 1);
    root = RootKeyFromName(rootName);
    return root != RootKey::None;
}

// A malformed path shows the person the notice on each call, because the check is left to
// ParseKeyPath.
QString Registry::storedKeyPath(const QString& keyPath) const
{
    RootKey root;
    QString subKeyPath;
    if (!ParseKeyPath(keyPath, root, subKeyPath))
        return {};
    const qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    const QString rootName = slash < 0 ? keyPath : keyPath.left(slash);
    if (subKeyPath.isEmpty())
        return rootName;
    // A key name is never empty: "a\\b" names no key.
    if (subKeyPath.split(QLatin1Char('\\')).contains(QString()))
        return {};
    return rootName + QLatin1Char('\\') + subKeyPath;
}

void Registry::CreateKey(const QString& keyPath)
{
    const QString stored = storedKeyPath(keyPath);
    if (stored.isEmpty())
        return;
    m_file.update([&stored](SettingsFile::Document& document) {
        // Every key above it comes into being too, as the registry does.
        const QStringList parts = stored.split(QLatin1Char('\\'));
        // Starts at the root, which is not added here. "HKEY_USERS\a\b" tries "HKEY_USERS\a", then
        // "HKEY_USERS\a\b"; a bare root has one part, so the loop does not run and the result is
        // false.
        QString path = parts.front();
        bool added = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            path += QLatin1Char('\\') + parts[i];
            if (!document.findKey(path)) {
                document.addKey(path);
                added = true;
            }
        }
        return added;
    });
}

QString Registry::GetStringValue(const QString& keyPath, const QString& valueName) const
{
    RootKey root;
    QString subKeyPath;
    // Parsed here before storedKeyPath does it again, to tell a refused path (no text) from one
    // with an empty part, such as "HKEY_USERS\a\\b", which gets ErrorText below.
    if (!ParseKeyPath(keyPath, root, subKeyPath)) {
        // Malformed paths and unknown roots alike give back no text at all.
        return {};
    }
    const QString stored = storedKeyPath(keyPath);
    if (stored.isEmpty())
        return ErrorText;
    const SettingsFile::Document document = m_file.read();
    const SettingsFile::Key* key = document.findKey(stored);
    const SettingsFile::Value* value = key ? findValue(*key, valueName) : nullptr;
    // The length is measured before the blanks are dropped: 5 blanks and 250 letters make 255,
    // over the limit of 254, and give ErrorText.
    if (!value || value->text.size() > MaxValueLength)
        return ErrorText;
    // Leading blanks are dropped, trailing ones kept.
    qsizetype start = 0;
    while (start < value->text.size() && value->text[start] == QLatin1Char(' '))
        ++start;
    return value->text.mid(start);
}

void Registry::SetStringValue(const QString& keyPath, const QString& valueName, const QString& value)
{
    SetStringValues(keyPath, {{valueName, value}});
}

void Registry::SetStringValues(const QString& keyPath, const std::vector<std::pair<QString, QString>>& values)
{
    const QString stored = storedKeyPath(keyPath);
    if (stored.isEmpty())
        return;
    // CreateKey adds no root, so a root missing from the file is added on its first write; any
    // other missing key makes the update return false.
    const bool isRoot = !stored.contains(QLatin1Char('\\'));
    m_file.update([&](SettingsFile::Document& document) {
        SettingsFile::Key* key = document.findKey(stored);
        if (!key) {
            if (!isRoot)
                return false;
            key = &document.addKey(stored);
        }
        for (const auto& [valueName, value] : values) {
            bool replaced = false;
            for (SettingsFile::Value& existing : key->values) {
                // Only the first match is replaced, the same one findValue reads, and it keeps the
                // spelling its name already had. If the list names a value twice, the later text
                // wins.
                if (!replaced && existing.name.compare(valueName, Qt::CaseInsensitive) == 0) {
                    existing.text = value;
                    replaced = true;
                }
            }
            if (!replaced)
                key->values.push_back({valueName, value});
        }
        return true;
    });
}

// The sentinel cannot be told from a stored text that reads "error", so that comes back empty too.
QString Registry::CleanValue(const QString& text)
{
    if (text.compare(ErrorText, Qt::CaseInsensitive) == 0)
        return {};
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}
