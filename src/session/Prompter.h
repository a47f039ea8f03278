#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Everything the core asks of a person: questions, notices, choosing a file or
// a folder, a beep, and handing a file to the desktop to open. The window
// implements it with message boxes and file dialogs, tests with scripted
// answers, the command-line tool on a terminal.
class Prompter
{
public:
    enum class Answer { Yes, No };
    enum class Icon { None, Question, Information, Warning, Critical };

    struct Question
    {
        QString text;
        QString caption; // empty: the application's title
        Icon icon = Icon::None;
        Answer defaultButton = Answer::Yes;
        // Yes makes a missing folder: what a standing order to create missing
        // folders answers, and no other question.
        bool offersToCreateFolder = false;
    };

    struct Notice
    {
        QString text;
        QString caption; // empty: the application's title
        Icon icon = Icon::None;
    };

    enum class FileDialogKind { Open, Save };

    struct FileDialogRequest
    {
        FileDialogKind kind = FileDialogKind::Open;
        QString title;
        QString filter;        // the description shown, e.g. "Profiles(*.pfl)"
        QString defaultSuffix; // added to a name typed without one
        QString fileName;      // the name the dialog starts with
    };

    virtual ~Prompter() = default;

    virtual Answer askYesNo(const Question& question) = 0;
    virtual void showNotice(const Notice& notice) = 0;
    // The chosen path, or nothing when the person cancelled.
    virtual std::optional<QString> chooseFile(const FileDialogRequest& request) = 0;
    // The chosen folder's full path, or nothing when the person cancelled.
    virtual std::optional<QString> browseForFolder(const QString& title, const QString& preselected) = 0;
    virtual void beep() = 0;
    // Hands the file to the desktop's opener; false when it refused at once.
    virtual bool openWithAssociatedProgram(const QByteArray& nativePath) = 0;
};
