#pragma once

#include "app/CommandTable.h"
#include "app/SessionEnd.h"
#include "session/Host.h"
#include "ui/WindowHost.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <functional>

class ErrorsForm;
class EntryEditor;
class HelpWindow;
class ProfileListView;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class ReportListView;
class Session;

// The main window: the entry list on the left, the two result lists on the
// right, the toolbar with its progress bar, the menus, the two pop-up menus and
// the status bar. It lays out its controls and forwards every input to a core
// command; the session holds all state.
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    // Design size of the window, in twips.
    static constexpr double DesignWidth = 8892;
    static constexpr double DesignHeight = 6408;

    using Command = std::function<void(Session&)>;

    MainForm(Session& session, Prompter& prompter, QWidget* parent = nullptr);
    ~MainForm() override;

    Session& session() const { return m_session; }
    Host& host() { return m_host; }

    // What the Host shows.
    void showPanel(int panel, const QString& text);
    void showProgress(const Host::Progress& progress);
    void setStatusBarVisible(bool visible);
    void showErrorList();
    void runEntryDialog(EntryEditor& editor);
    bool showWelcome(const QString& message);

    // The menu item of that control name (menu bar and pop-up menus).
    QAction* action(const QString& name) const { return m_actions.value(name); }
    // The toolbar button of that key.
    QAction* toolbarButton(const QString& key) const { return m_buttons.value(key); }
    QToolBar* toolbar() const { return m_tbrMain; }
    QProgressBar* progressBar() const { return m_progressBar1; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* profileMenu() const { return m_profileMnu; }
    QLabel* panelLabel(int panel) const { return m_panels[static_cast<size_t>(panel - 1)]; }
    ErrorsForm* errorsForm() const { return m_errorsForm; }
    // The help window once Help has opened it, else null.
    HelpWindow* helpWindow() const { return m_helpWindow; }

    // Replaces the command of that object name ("ScanCmd", "DeleteFile", ...,
    // "CancelJob"); tests watch the dispatch with it. A name no command has is
    // a programming error and ends the program.
    void setCommand(const QString& name, Command command);
    void runCommand(CommandId id);

    // Runs the action of the first toolbar item whose key equals key; a key
    // that matches none does nothing.
    void toolbarButtonClick(const QString& key);

    // Applies the layout rule to the window's present size.
    void layoutControls();
    // The entry list's width; the result lists and their labels move with its
    // right edge. The layout rule then sizes the rest.
    void setSplit(int width);
    // Start-up: maximised, as at a first start, or as the window was left.
    void showAtStart();
    // Moves the restored window, and shrinks it where it must, so that all of
    // it is on its screen.
    void fitToScreen();

    // Help Contents: the program's help in its help window.
    void helpContents();
    // About: the program's name and version, its licence, where its source
    // and manual are (ui/AboutBox.h), modally.
    void about();

    // The desktop's session manager asks the program to save its data, as
    // before a logout: the shutdown runs, asking only when the session manager
    // allows it; the window stays open, as the logout may be cancelled.
    void commitSessionData(Interaction interaction);
    // SIGTERM: the shutdown runs without asking anything, then the window
    // closes and the program ends.
    void terminate();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createCommands();
    void createControls();
    void createMenus();
    void createToolbar();
    void createStatusBar();
    void connectLists();
    void syncMarks();
    void syncSortIndicator(ReportListView* view);
    void placeProgressBar();
    void restorePlacement();
    void savePlacement();
    QAction* addCommand(QMenu* menu, const CommandRow& row, bool popUp);

    Session& m_session;
    WindowHost m_host;
    std::array<Command, static_cast<size_t>(CommandId::Count)> m_commands;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QAction*> m_buttons;
    QToolBar* m_tbrMain = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QWidget* m_client = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label5 = nullptr;
    ProfileListView* m_profileList = nullptr;
    QWidget* m_splitHandle = nullptr;
    ReportListView* m_listView1 = nullptr;
    ReportListView* m_listView2 = nullptr;
    std::array<QLabel*, 5> m_panels{};
    QMenu* m_fileMenu = nullptr;
    QMenu* m_profileMnu = nullptr;
    ErrorsForm* m_errorsForm = nullptr;
    HelpWindow* m_helpWindow = nullptr;
    SessionEnd m_end;
    bool m_closing = false;
    bool m_terminating = false;
    bool m_startMaximized = true;
};
