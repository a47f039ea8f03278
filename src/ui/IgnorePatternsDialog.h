#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;

// The patterns an entry leaves out: the source folder's .velmoraignore, to
// edit (a pattern a line, in the syntax of .gitignore), and beside it the
// target folder's, to see. OK writes the source's file, after checking each
// line; a line that is no pattern is told and the dialog stays open.
class IgnorePatternsDialog : public QDialog
{
    Q_OBJECT
public:
    IgnorePatternsDialog(const QString& source, const QString& target, QWidget* parent = nullptr);

    QPlainTextEdit* sourcePatterns() const { return m_source; }
    QLabel* problem() const { return m_problem; }

private:
    void save();

    QString m_sourceFolder;
    QPlainTextEdit* m_source = nullptr;
    QLabel* m_problem = nullptr;
};
