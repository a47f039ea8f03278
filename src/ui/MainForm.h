#pragma once

#include "app/Host.h"
#include "ui/WindowHost.h"

#include <QHash>
#include <QMainWindow>
#include <array>

class ErrorsForm;
class EntryEditor;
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
    // Design size of the window and places of its controls, in twips.
    static constexpr double DesignWidth = 8892;
    static constexpr double DesignHeight = 6408;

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

    // The menu item or toolbar button of that control name or key.
    QAction* action(const QString& name) const { return m_actions.value(name); }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* profileMenu() const { return m_profileMnu; }
    QLabel* panelLabel(int panel) const { return m_panels[static_cast<size_t>(panel - 1)]; }
    ErrorsForm* errorsForm() const { return m_errorsForm; }

    // Runs the action of the first toolbar item whose key equals key.
    void toolbarButtonClick(const QString& key);

    // Applies the layout rule to the window's present size.
    void layoutControls();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createMenus();
    void createToolbar();
    void createStatusBar();
    void connectLists();
    void syncMarks();
    QAction* addCommand(QMenu* menu, const QString& name, const QString& caption,
                        void (*command)(Session&));
    void helpContents();
    void about();

    Session& m_session;
    WindowHost m_host;
    QHash<QString, QAction*> m_actions;
    QToolBar* m_tbrMain = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    double m_progressScale = 1;
    QWidget* m_client = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label5 = nullptr;
    ProfileListView* m_profileList = nullptr;
    ReportListView* m_listView1 = nullptr;
    ReportListView* m_listView2 = nullptr;
    std::array<QLabel*, 5> m_panels{};
    QMenu* m_fileMenu = nullptr;
    QMenu* m_profileMnu = nullptr;
    ErrorsForm* m_errorsForm = nullptr;
    bool m_closing = false;
};
