#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The medium of the settings store: a small text file of keys and named text
// values, in the form
//
//     [HKEY_CURRENT_USER\Software\Korvane\Velmora]
//     "Last Profile"="/home/ann/work.pfl"
//
// with "\\", "\"", "\n", "\r", "\t" and "\0" as escapes inside the quotes. Key
// paths and value names are matched without regard to letter case, as the
// registry does. A line that does not parse is kept as it stands, so a damaged
// line never costs the settings beside it.
class SettingsFile
{
public:
    struct Value
    {
        QString name;
        QString text;
    };

    struct Key
    {
        QString path;
        std::vector<Value> values;
        QStringList unparsedLines;
    };

    struct Document
    {
        std::vector<Key> keys;
        QStringList leadingLines; // comments and damaged lines before the first key

        Key* findKey(const QString& path);
        const Key* findKey(const QString& path) const;
        Key& addKey(const QString& path);
    };

    explicit SettingsFile(QString path);

    const QString& path() const { return m_path; }

    // The file's content; a missing, unreadable or damaged file reads as what
    // could be recovered from it, at worst as nothing.
    Document read() const;

    // Reads the file, lets change edit it and, when change returns true, replaces
    // the file atomically with the result. Other programs writing the same file
    // at the same time are held off with a lock file, so no change is lost. A
    // file that exists but cannot be read is never replaced: the values in it
    // would be lost. Returns whether the file now holds the change.
    bool update(const std::function<bool(Document&)>& change) const;

    static Document parse(const QString& content);
    static QString format(const Document& document);

private:
    QString m_path;
};
