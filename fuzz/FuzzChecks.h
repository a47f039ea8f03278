#pragma once

#include <QByteArray>
#include <QString>

// What must hold for any profile or settings file, however damaged: shared by
// the fuzz targets and by the regular test that replays their corpus. Each
// check works in workFolder (empty, private) and returns "" when all held, or
// what went wrong.

// The file read as a profile: whole records only, texts within their width,
// flags as numbers; the file itself unchanged; saved and read again, the same
// entries; nothing written but the save asked for.
QString CheckProfileInput(const QByteArray& data, const QString& workFolder);

// The file read as the settings store: it parses, and formatted and parsed
// again it is the same; every value reads back through the store as a text of
// at most 254 characters or the sentinel, without a write; the shutdown's
// writes into it keep every other value there.
QString CheckSettingsInput(const QByteArray& data, const QString& workFolder);
