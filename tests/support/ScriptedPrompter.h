#pragma once

#include "session/Prompter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A Prompter for tests: questions are answered from a queue, and everything the
// program asked, said or opened is recorded. A question with an empty queue is
// answered with the box's default button and counted as unexpected.
class ScriptedPrompter : public Prompter
{
public:
    Answer askYesNo(const Question& question) override;
    void showNotice(const Notice& notice) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    std::optional<QString> browseForFolder(const QString& title, const QString& preselected) override;
    void beep() override { ++beeps; }
    bool openWithAssociatedProgram(const QByteArray& nativePath) override;

    // The answers, used in order.
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> fileChoices; // nullopt: the dialog was cancelled
    std::deque<QString> folderChoices;              // "": the browser was cancelled
    bool openSucceeds = true;

    // What happened.
    std::vector<Question> questions;
    std::vector<Notice> notices;
    std::vector<FileDialogRequest> fileRequests;
    std::vector<std::pair<QString, QString>> folderRequests; // title, preselected
    std::vector<QByteArray> opened;
    int beeps = 0;
    int unexpected = 0;

    // Run at every notice once it is recorded, while it would be on screen: a
    // test presses Esc there, say.
    std::function<void(const Notice&)> onNotice;

    // The texts of the questions asked, in order.
    QStringList questionTexts() const;
};
