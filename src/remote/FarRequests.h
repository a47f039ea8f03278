#pragma once

#include "platform/Failure.h"

#include <QByteArray>

#include <cstdint>

class PayloadReader;
class PayloadWriter;

// The fields of the requests that change files on the far side, written into
// and read from their frames' payloads (Protocol.h tells the layout), and the
// check every path in them passes before the far side uses it.

// What the scan saw of a file: only that file (the same size and time) is
// replaced, removed or moved. Not seen: the file is taken as it is.
struct FarSeen
{
    bool seen = false;
    bool existed = false;
    qint64 sizeBytes = 0;
    qint64 modifiedNs = 0;
};

// A file's facts that travel with its data.
struct FarFileFacts
{
    qint64 sizeBytes = 0;
    qint64 modifiedNs = 0;
    qint64 accessedNs = 0;
    uint32_t mode = 0644;
};

struct PutRequest
{
    uint32_t sequence = 0;
    QByteArray folder; // below the far root, "" for the root itself
    QByteArray name;
    FarFileFacts facts;
    FarSeen destination;
};

struct GetRequest
{
    uint32_t sequence = 0;
    QByteArray folder;
    QByteArray name;
    qint64 sizeBytes = -1; // as the near side saw it; -1: not checked
    qint64 modifiedNs = 0;
};

struct RemoveRequest
{
    uint32_t sequence = 0;
    QByteArray folder;
    QByteArray name;
    FarSeen seen;
};

struct MoveRequest
{
    uint32_t sequence = 0;
    QByteArray fromFolder;
    QByteArray fromName;
    QByteArray toFolder;
    QByteArray toName;
    FarSeen seen;
};

// The answer to a request: done (with the size of the file written or read
// and the name written), or failed with the far side's errno and text.
struct FarAnswer
{
    uint32_t sequence = 0;
    MaybeFailure failure;
    qint64 sizeBytes = 0;
    QByteArray name;
};

QByteArray Encoded(const PutRequest& request);
QByteArray Encoded(const GetRequest& request);
QByteArray Encoded(const RemoveRequest& request);
QByteArray Encoded(const MoveRequest& request);
QByteArray EncodedFacts(uint32_t sequence, const FarFileFacts& facts);
// Done when answer has no failure, Failed otherwise.
QByteArray Encoded(const FarAnswer& answer);

// Each false when the payload does not read whole as its request.
bool Decode(const QByteArray& payload, PutRequest& request);
bool Decode(const QByteArray& payload, GetRequest& request);
bool Decode(const QByteArray& payload, RemoveRequest& request);
bool Decode(const QByteArray& payload, MoveRequest& request);
bool DecodeFacts(const QByteArray& payload, uint32_t& sequence, FarFileFacts& facts);
// done tells a Done payload from a Failed one.
bool DecodeAnswer(const QByteArray& payload, bool done, FarAnswer& answer);

// A folder path below the far root that a request may name: relative, no
// "..", no NUL, no empty name between slashes. "" is the root.
bool IsFolderBelowRoot(const QByteArray& folder);
// A name of one entry in a folder: not empty, not "." or "..", no '/', no NUL.
bool IsPlainName(const QByteArray& name);
// The refusal of a path outside the far folder, in words.
Failure OutsideTheFolder(const QByteArray& path, const QByteArray& root);
