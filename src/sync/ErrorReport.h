#pragma once

#include "platform/Failure.h"

#include <QString>

class Session;
class TextListModel;

// The error list as text, for the clipboard and for a file: a line a row,
// its four cells (file name, source, target, error) separated by tabs. A tab
// or a line break inside a cell becomes a blank, so that every row stays one
// line of four cells.

// The selected rows, or every row when none is selected.
QString ErrorRowsText(const TextListModel& errors);
// Every row, under a line of the column captions.
QString ErrorReportText(const TextListModel& errors);
// Writes ErrorReportText to path, replacing it whole.
MaybeFailure WriteErrorReport(const TextListModel& errors, const QString& path);

// Save As of the error window: asks for a file name, writes the report there
// and says so when it could not.
void SaveErrorsAs(Session& session);
