#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder tree for tests: files with given content and last-write
// time, read back byte for byte. Removed when the object goes.
class TempTree
{
public:
    TempTree();

    // The tree's root, without a trailing "/".
    QString path() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    QByteArray nativePath(const QByteArray& relative) const;

    // Writes a file (making its folders), and sets its last-write time when
    // seconds is not negative (seconds since 1970 UTC).
    void write(const QString& relative, const QByteArray& content, qint64 seconds = -1);
    void writeNative(const QByteArray& relative, const QByteArray& content, qint64 seconds = -1);
    void makeFolder(const QString& relative);
    void setModified(const QString& relative, qint64 seconds, long nanoseconds = 0);
    qint64 modifiedNs(const QString& relative) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};
