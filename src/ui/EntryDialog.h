#pragma once

#include "ui/CentredDialog.h"

class EntryEditor;
class QBoxLayout;
class QCheckBox;
class QLineEdit;

// "Entry  Properties": the modal dialog in which one profile entry is typed in
// or changed. It only shows an EntryEditor and hands it the button clicks.
class EntryDialog : public CentredDialog
{
    Q_OBJECT
public:
    // Design size in twips.
    static constexpr double DesignWidth = 8688;
    static constexpr double DesignHeight = 2772;

    explicit EntryDialog(EntryEditor& editor, QWidget* parent = nullptr);

private:
    void showEditor();
    void fitTheScreen();
    void okClicked();

    EntryEditor& m_editor;
    QLineEdit* m_fields[4] = {};
    QCheckBox* m_checks[3] = {};
    QBoxLayout* m_commands = nullptr;
};
