#pragma once

#include "platform/SettingsFile.h"

#include <QString>

#include <utility>
#include <vector>

class Prompter;

// The settings store: string values addressed by a key path written as text,
// such as "HKEY_CURRENT_USER\Software\Korvane\Velmora", kept in a settings
// file. Callers never see an error: a value that cannot be read comes back as
// the text "Error" (which CleanValue turns into ""), and a write that fails
// does nothing.
class Registry
{
public:
    enum class RootKey {
        None,
        ClassesRoot,
        CurrentUser,
        LocalMachine,
        Users,
        PerformanceData,
        CurrentConfig,
        DynData,
    };

    // The key under which the program keeps its settings.
    static const QString SettingsKey;
    static const QString ErrorText;
    // The longest text a read gives back.
    static constexpr int MaxValueLength = 254;

    // $XDG_CONFIG_HOME/Korvane/Velmora/registry.ini
    static QString defaultStorePath();

    explicit Registry(const QString& storePath);

    // Where "Incorrect Format:" is shown; nothing is shown without one.
    void setPrompter(Prompter* prompter) { m_prompter = prompter; }
    const QString& storePath() const { return m_file.path(); }

    static RootKey RootKeyFromName(const QString& name);
    // Splits a key path into its root and the sub key path below it. A path that
    // ends with a backslash or does not begin with "HKEY_" is malformed: the
    // person is shown "Incorrect Format:" and false is returned. An unknown root
    // name gives false without a message.
    bool ParseKeyPath(const QString& keyPath, RootKey& root, QString& subKeyPath) const;

    // Creates the key with every missing key above it.
    void CreateKey(const QString& keyPath);
    // The stored text without its leading blanks; "Error" when the key or the
    // value is missing or the text is longer than 254 characters; "" for a path
    // whose root name is unknown.
    QString GetStringValue(const QString& keyPath, const QString& valueName) const;
    // Stores the value into a key that exists; a key never created is left alone.
    void SetStringValue(const QString& keyPath, const QString& valueName, const QString& value);
    // The same for several values (name, text) in one replace of the file:
    // whoever reads it, another window closing at the same moment included,
    // finds all of them or none.
    void SetStringValues(const QString& keyPath, const std::vector<std::pair<QString, QString>>& values);

    // The text cut at its first NUL; "" for the sentinel "Error" in any letter case.
    static QString CleanValue(const QString& text);

private:
    // The key's path as the store names it, or "" when the path addresses nothing.
    QString storedKeyPath(const QString& keyPath) const;

    SettingsFile m_file;
    Prompter* m_prompter = nullptr;
};
