#pragma once

#include "session/ResultListModel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

class ResultListModel;
class Session;
class TextListModel;

// What velmora-cli prints: plain-text tables for a person, JSON documents for
// a script, and the report of the copies a run made.

// The version of the JSON documents' layout: raised when a field changes
// meaning or goes; new fields leave it as it is.
constexpr int JsonSchemaVersion = 1;

// The machine-readable code of a row's status, beside its text in JSON:
// "new", "overwrite", "conflict" or "delete".
QString StatusCode(ResultStatus status);

// Writes text in the locale's encoding.
void print(FILE* stream, const QString& text);

QString yesNo(bool on);
// A count with the words that go with it: one when count is 1, else many;
// each holds %1 for the number ("%1 file copied", "%1 files copied").
QString counted(qint64 count, const QString& one, const QString& many);
// A plain-text table: columns as wide as their widest cell, two blanks apart.
QString table(const QStringList& header, const std::vector<QStringList>& rows);

// In JSON a path or a name is text; one that is not valid UTF-8 also gets
// "<field>Bytes" beside it, its exact bytes in base64, so that a script can
// find the file again.

// A path or a name under key, as insertPathList gives each one.
void insertPath(QJsonObject& object, const QString& key, const QByteArray& native);
// A result list (ListView1 or ListView2), a row a file.
QJsonArray rowsJson(const ResultListModel& list);
// A list of paths under key, as texts; where one is not valid UTF-8, a twin
// list under key + "Bytes" gives each path's exact bytes in base64 (null
// for those the text gives exactly).
void insertPathList(QJsonObject& document, const QString& key, const std::vector<QByteArray>& paths);
QString rowsText(const ResultListModel& list);
// The scan's totals: the counts and KB the window shows, and beside them
// "sourceBytes" and "targetBytes", the exact sums of the two lists' sizes.
QJsonObject totalsJson(Session& session);
QString totalsText(Session& session);

// What a run did beyond the lists: copies and failures, one by one.
struct CopyLog
{
    struct Copy
    {
        QByteArray from;
        QByteArray to;
        qint64 sizeBytes;
    };
    struct Failure
    {
        QByteArray from;
        QByteArray to;
        QString reason;
    };
    std::vector<Copy> copies;
    std::vector<Failure> failures;
    // Files removed because their deletion travelled (sync memory).
    std::vector<QByteArray> deleted;
    // Files renamed or moved as their counterparts were: from, to.
    std::vector<std::pair<QByteArray, QByteArray>> moved;
};

// The failed copies of a run, from the log or else from the error list.
std::vector<CopyLog::Failure> failuresOf(const CopyLog& log, const TextListModel& errors);
// The sizes of the files copied, added up in bytes, leaving out those copied
// from the paths in renamedFrom: a rename moves no bytes.
qint64 bytesCopied(const std::vector<CopyLog::Copy>& copies, const QSet<QByteArray>& renamedFrom = {});
// Adds "copied" and "errors" to a JSON document.
void insertCopyReport(QJsonObject& document, const std::vector<CopyLog::Copy>& copies,
                      const std::vector<CopyLog::Failure>& failures);
// On stdout the heading, then a line a deletion and a line a copy, in the
// order a run does them.
void printCopies(const QString& heading, const CopyLog& log);
// On stderr a line a failure.
void printFailures(const std::vector<CopyLog::Failure>& failures);
