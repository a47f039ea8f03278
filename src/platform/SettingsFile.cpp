/*
 * Turns a small text file of bracketed keys and quoted name/text pairs into an in-memory document
 * and back. Parsing splits the text into lines, opens a key at each bracketed line and files what
 * follows under it; formatting writes the same structure out again. Reading gives a parsed
 * snapshot without taking the lock. Updating runs lock, read, edit by the caller's function and
 * atomic replace in that order, so an edit starts from what the file holds at that moment.
 */
#include "platform/SettingsFile.h"

#include "platform/WholeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace {

// Must stay the mirror of the escapes readQuoted accepts. A line feed inside a value has to be
// escaped because parse splits on it first: a"b is written as a\"b.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at line[pos] == '"'; on success pos is just after
// the closing quote.
bool readQuoted(const QString& line, qsizetype& pos, QString& text)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the line fails.
        if (++pos >= line.size())
            return false;
        switch (line[pos].unicode()) {
        case '\\': text += QLatin1Char('\\'); break;
        case '"': text += QLatin1Char('"'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 't': text += QLatin1Char('\t'); break;
        case '0': text += QChar(0); break;
        default: return false;
        }
    }
    return false;
}

// Accepts the line only when it is used up to its last character. For "a"="b" pos goes 0, 3, 4, 7,
// and 7 is the size; one trailing space makes it fail. On failure value may be half filled and
// must be discarded.
bool parseValueLine(const QString& line, SettingsFile::Value& value)
{
    qsizetype pos = 0;
    if (!readQuoted(line, pos, value.name))
        return false;
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    ++pos;
    if (!readQuoted(line, pos, value.text))
        return false;
    return pos == line.size();
}

} // namespace

// The pointer leads into the keys vector, so adding a key can invalidate it.
SettingsFile::Key* SettingsFile::Document::findKey(const QString& path)
{
    for (Key& key : keys) {
        if (key.path.compare(path, Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

const SettingsFile::Key* SettingsFile::Document::findKey(const QString& path) const
{
    return const_cast<Document*>(this)->findKey(path);
}

// An existing key keeps its first spelling, so two sections whose paths differ only in case merge
// into one.
SettingsFile::Key& SettingsFile::Document::addKey(const QString& path)
{
    if (Key* existing = findKey(path))
        return *existing;
    keys.push_back(Key{path, {}, {}});
    return keys.back();
}

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

SettingsFile::Document SettingsFile::parse(const QString& content)
{
    Document document;
    Key* current = nullptr;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The split leaves one empty piece after the final line feed.
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        // An empty pair of brackets is no key and is kept as an unparsed line.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() > 2) {
            // Fetched anew at each header, since adding a key may move the earlier ones.
            current = &document.addKey(line.mid(1, line.size() - 2));
            continue;
        }
        Value value;
        if (current && parseValueLine(line, value)) {
            bool replaced = false;
            // For a repeated name the last text wins, while the first spelling and position stay:
            // "A"="1" then "a"="2" leaves "A"="2".
            for (Value& existing : current->values) {
                if (existing.name.compare(value.name, Qt::CaseInsensitive) == 0) {
                    existing.text = value.text;
                    replaced = true;
                }
            }
            if (!replaced)
                current->values.push_back(value);
            continue;
        }
        // Kept byte for byte, its line ending included: a line that changed
        // at every write could turn into a value after a few.
        (current ? current->unparsedLines : document.leadingLines).append(lines[i]);
    }
    return document;
}

// Within a key the values come first and the unparsed lines after them, so a comment between two
// values moves below both. Parsing the result and formatting it again changes nothing more.
QString SettingsFile::format(const Document& document)
{
    QString out;
    for (const QString& line : document.leadingLines)
        out += line + QLatin1Char('\n');
    for (const Key& key : document.keys) {
        out += QLatin1Char('[') + key.path + QLatin1String("]\n");
        for (const Value& value : key.values)
            out += QLatin1Char('"') + escaped(value.name) + QLatin1String("\"=\"") + escaped(value.text) +
                   QLatin1String("\"\n");
        for (const QString& line : key.unparsedLines)
            out += line + QLatin1Char('\n');
    }
    return out;
}

SettingsFile::Document SettingsFile::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A settings file is a few lines; anything far larger is not ours to parse.
    // Asked for by its size: a read of the limit itself fills that much memory.
    constexpr qint64 Limit = 4 * 1024 * 1024;
    // A reported size of 0 is not taken as empty: the read then asks for up to the limit.
    const qint64 size = file.size();
    return parse(QString::fromUtf8(file.read(size > 0 ? qMin(size, Limit) : Limit)));
}

bool SettingsFile::update(const std::function<bool(Document&)>& change) const
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QLockFile lock(m_path + QLatin1String(".lock"));
    lock.setStaleLockTime(10000);
    // Without the lock after a few seconds, go on: the replace below is still atomic.
    const bool locked = lock.tryLock(3000);

    Document document;
    if (info.exists()) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Read without the limit that read() applies: this document is written back, and a cut
        // would drop the rest of the file.
        document = parse(QString::fromUtf8(file.readAll()));
    }
    // A refusal by change leaves the file untouched and also returns false; the lock is released
    // as it goes out of scope.
    if (!change(document))
        return false;

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // commit() would rename a short file into place: check every byte went first.
    const bool written = !WriteWhole(out, format(document).toUtf8()) && out.commit();
    // Released only after the commit, so the next holder reads the new content.
    if (locked)
        lock.unlock();
    return written;
}
