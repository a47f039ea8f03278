#pragma once

#include "session/Prompter.h"

class QWidget;

// The Prompter of the window: message boxes, the file dialog, the folder
// chooser, the beep and the desktop's opener.
class WidgetPrompter : public Prompter
{
public:
    // Dialogs open over parent (the main window), or over the active window when null.
    explicit WidgetPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    Answer askYesNo(const Question& question) override;
    void showNotice(const Notice& notice) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    std::optional<QString> browseForFolder(const QString& title, const QString& preselected) override;
    void beep() override;
    bool openWithAssociatedProgram(const QByteArray& nativePath) override;

private:
    QWidget* owner() const;
    QWidget* m_parent;
};
