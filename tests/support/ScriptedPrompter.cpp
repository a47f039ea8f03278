/*
 * Each question, file request and folder request is recorded first, then takes its reply from the
 * front of its own queue, so a test fills the queues before the program asks.
 */
#include "ScriptedPrompter.h"

Prompter::Answer ScriptedPrompter::askYesNo(const Question& question)
{
    questions.push_back(question);
    if (answers.empty()) {
        ++unexpected;
        return question.defaultButton;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedPrompter::showNotice(const Notice& notice)
{
    notices.push_back(notice);
    // Calling an empty std::function throws, so this check is what makes the hook optional.
    if (onNotice)
        onNotice(notice);
}

std::optional<QString> ScriptedPrompter::chooseFile(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    // The caller sees the same nullopt as for a scripted cancel; only the raised count tells them
    // apart.
    if (fileChoices.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    // Read before pop_front destroys the element. A present but empty string still counts as a
    // choice here.
    const bool cancelled = !fileChoices.front().has_value();
    const QString path = fileChoices.front().value_or(QString());
    fileChoices.pop_front();
    if (cancelled)
        return std::nullopt;
    return path;
}

std::optional<QString> ScriptedPrompter::browseForFolder(const QString& title, const QString& preselected)
{
    folderRequests.emplace_back(title, preselected);
    if (folderChoices.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    QString choice = folderChoices.front();
    folderChoices.pop_front();
    // Choices "" then "/a" give nullopt, then "/a"; neither raises unexpected.
    if (choice.isEmpty())
        return std::nullopt;
    return choice;
}

bool ScriptedPrompter::openWithAssociatedProgram(const QByteArray& nativePath)
{
    opened.push_back(nativePath);
    return openSucceeds;
}

QStringList ScriptedPrompter::questionTexts() const
{
    QStringList texts;
    for (const Question& question : questions)
        texts << question.text;
    return texts;
}
