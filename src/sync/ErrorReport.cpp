/*
 * Turns the error list into tab-separated text and saves it to a file the user picks. Both text
 * forms build their lines through rowLine and cell, so a row reads the same in either.
 * SaveErrorsAs asks for the path, WriteErrorReport writes the full report there, and a failure
 * comes back as a value that ends in a notice.
 */
#include "sync/ErrorReport.h"

#include "platform/WholeWrite.h"
#include "session/ListViewModel.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace {

constexpr int Columns = 4;

// Works on its own copy, so the list keeps its text. Each character is replaced singly: a CR LF
// pair becomes two blanks.
QString cell(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// Rows count from 1. The first cell is the row's own text, the other three are its sub-items 1 to
// 3.
QString rowLine(const TextListModel& errors, int row)
{
    QStringList cells{cell(errors.text(row))};
    for (int k = 1; k < Columns; ++k)
        cells << cell(errors.subItem(row, k));
    return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace

QString ErrorRowsText(const TextListModel& errors)
{
    QString text;
    bool anySelected = false;
    // One pass gathers the selected rows and notes whether there were any; only without one does
    // the second pass take the whole list.
    for (int row = 1; row <= errors.count(); ++row) {
        if (errors.selected(row)) {
            anySelected = true;
            text += rowLine(errors, row);
        }
    }
    if (anySelected)
        return text;
    for (int row = 1; row <= errors.count(); ++row)
        text += rowLine(errors, row);
    return text;
}

QString ErrorReportText(const TextListModel& errors)
{
    QStringList captions;
    // Captions count from 1 to 4, where the cells of a row are its text and sub-items 1 to 3.
    for (int column = 1; column <= Columns; ++column)
        captions << cell(errors.columnCaption(column));
    QString text = captions.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row = 1; row <= errors.count(); ++row)
        text += rowLine(errors, row);
    return text;
}

MaybeFailure WriteErrorReport(const TextListModel& errors, const QString& path)
{
    // QSaveFile writes to a temporary file and puts it in place of path only at commit, so a
    // return before that leaves an older report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure::withText(file.errorString());
    if (MaybeFailure failure = WriteWhole(file, ErrorReportText(errors).toUtf8()))
        return failure;
    if (!file.commit())
        return Failure::withText(file.errorString());
    return {};
}

void SaveErrorsAs(Session& session)
{
    Prompter::FileDialogRequest request;
    request.kind = Prompter::FileDialogKind::Save;
    request.title = QCoreApplication::translate("ErrorReport", "Save Errors As");
    request.filter = QCoreApplication::translate("ErrorReport", "Text files (*.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    request.fileName =
        QDir::home().filePath(QCoreApplication::translate("ErrorReport", "velmora-errors.txt"));
    const std::optional<QString> path = session.host().chooseFile(request);
    // No path chosen: nothing is written and no notice shown.
    if (!path)
        return;
    if (const MaybeFailure failure = WriteErrorReport(session.errorsList(), *path))
        session.host().showNotice(
            {QCoreApplication::translate("ErrorReport", "The errors could not be saved to %1: %2. Choose "
                                                        "another file or folder.")
                 .arg(*path, failure->text),
             QString(), Prompter::Icon::Warning});
}
