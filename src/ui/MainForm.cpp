#include "ui/MainForm.h"

#include "app/Captions.h"
#include "app/Session.h"
#include "app/Startup.h"
#include "app/Toolbar.h"
#include "app/WindowCommands.h"
#include "listcmds/CheckAndDelete.h"
#include "listcmds/OpenAndSort.h"
#include "profile/DesktopShortcut.h"
#include "profile/EntryCommands.h"
#include "profile/ProfileCommands.h"
#include "profile/SrcTgtForm.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"
#include "ui/ErrorsForm.h"
#include "ui/ListViews.h"
#include "ui/MainLayout.h"
#include "ui/frmTip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

// Design places in twips.
constexpr double ToolbarHeight = 336;
constexpr double StatusBarHeight = 372;
constexpr double ProgressLeft = 5985, ProgressTop = 45, ProgressWidth = 3420, ProgressHeight = 285;
constexpr double Label2Left = 12, Label2Top = 384;
constexpr double Label3Left = 1536, Label3Top = 384;
constexpr double Label5Left = 1530, Label5Top = 3150;
constexpr double ProfileListLeft = 0, ProfileListTop = 576, ProfileListWidth = 1452,
                 ProfileListHeight = 5328;
constexpr double ListView1Left = 1440, ListView1Top = 600, ListView1Width = 7440,
                 ListView1Height = 2448;
constexpr double ListView2Left = 1440, ListView2Top = 3375, ListView2Width = 7440,
                 ListView2Height = 2625;

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->adjustSize();
    return label;
}

}  // namespace

MainForm::MainForm(Session& session, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_host(*this, prompter)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(AppTitle);
    m_session.setHost(&m_host);
    createControls();
    createMenus();
    createToolbar();
    createStatusBar();
    connectLists();
    m_errorsForm = new ErrorsForm(m_session.errorsList(), this);
    connect(&m_session, &Session::marksChanged, this, &MainForm::syncMarks);
    syncMarks();
    qApp->installEventFilter(this);

    // The restored size is the design size, centred on the screen; the window
    // itself opens maximised.
    resize(TwipsToPixels(DesignWidth, this), TwipsToPixels(DesignHeight, this));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

MainForm::~MainForm()
{
    qApp->removeEventFilter(this);
    m_session.setHost(nullptr);
}

void MainForm::createControls()
{
    // The controls sit at their design places inside the client area, which
    // begins below the menu bar; the layout rule moves and sizes them.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_client);

    m_tbrMain = new QToolBar(QStringLiteral("tbrMain"), m_client);
    m_tbrMain->setObjectName(QStringLiteral("tbrMain"));
    m_tbrMain->setMovable(false);
    m_tbrMain->setFloatable(false);
    m_tbrMain->setIconSize(QSize(16, 16));
    m_tbrMain->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_progressBar1 = new QProgressBar(m_tbrMain);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setTextVisible(false);
    m_progressBar1->setRange(0, 1000000);
    m_progressBar1->setValue(0);

    m_label2 = boldLabel(QStringLiteral("Profile Entries"), m_client);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label3 = boldLabel(QStringLiteral("Source Files"), m_client);
    m_label3->setObjectName(QStringLiteral("Label3"));
    m_label5 = boldLabel(QStringLiteral("Target Files"), m_client);
    m_label5->setObjectName(QStringLiteral("Label5"));

    m_profileList = new ProfileListView(&m_session.profileList(), m_client);
    m_listView1 = new ReportListView(&m_session.listView1(), m_client);
    m_listView1->setAccessibleName(QStringLiteral("Source Files"));
    m_listView2 = new ReportListView(&m_session.listView2(), m_client);
    m_listView2->setAccessibleName(QStringLiteral("Target Files"));
    m_label2->setBuddy(m_profileList);
    m_label3->setBuddy(m_listView1);
    m_label5->setBuddy(m_listView2);

    auto place = [this](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(TwipsToPixels(left, this), TwipsToPixels(top, this),
                       TwipsToPixels(width, this), TwipsToPixels(height, this));
    };
    place(m_tbrMain, 0, 0, DesignWidth, ToolbarHeight);
    place(m_progressBar1, ProgressLeft, ProgressTop, ProgressWidth, ProgressHeight);
    m_label2->move(TwipsToPixels(Label2Left, this), TwipsToPixels(Label2Top, this));
    m_label3->move(TwipsToPixels(Label3Left, this), TwipsToPixels(Label3Top, this));
    m_label5->move(TwipsToPixels(Label5Left, this), TwipsToPixels(Label5Top, this));
    place(m_profileList, ProfileListLeft, ProfileListTop, ProfileListWidth, ProfileListHeight);
    place(m_listView1, ListView1Left, ListView1Top, ListView1Width, ListView1Height);
    place(m_listView2, ListView2Left, ListView2Top, ListView2Width, ListView2Height);
}

QAction* MainForm::addCommand(QMenu* menu, const QString& name, const QString& caption,
                              void (*command)(Session&))
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    menu->addAction(action);
    m_actions.insert(name, action);
    if (command)
        connect(action, &QAction::triggered, this, [this, command] { command(m_session); });
    return action;
}

void MainForm::createMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("ProfileMenu"));
    addCommand(file, QStringLiteral("NewProfileMnu"), QStringLiteral("&New Profile"), NewProfileMnu);
    addCommand(file, QStringLiteral("OpenProfileMnu"), QStringLiteral("&Open Profile"), OpenProfileMnu);
    addCommand(file, QStringLiteral("SaveProfileMnu"), QStringLiteral("&Save Profile"), SaveProfileMnu);
    addCommand(file, QStringLiteral("SaveProfileAsMnu"), QStringLiteral("Save Profile &As"),
               SaveProfileAsMnu);
    QAction* exit = addCommand(file, QStringLiteral("ExitMnu"), QStringLiteral("E&xit"), nullptr);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMnu"));
    struct Toggle
    {
        const char* name;
        const char* caption;
        void (*command)(Session&);
        bool visible;
    };
    const Toggle toggles[] = {
        {"ShowFileIconsMnu", "Show File &Icons", ToggleShowFileIcons, true},
        {"ShowStatusBarMnu", "Show Sta&tus Bar", ToggleShowStatusBar, true},
        {"CopySourceFilesMnu", "Copy &Source Files", ToggleCopySourceFiles, false},
        {"CopyTargetFilesMnu", "Copy &Target Files", ToggleCopyTargetFiles, false},
    };
    for (const Toggle& toggle : toggles) {
        QAction* action = addCommand(view, QLatin1String(toggle.name), QLatin1String(toggle.caption),
                                     nullptr);
        action->setCheckable(true);
        action->setChecked(true);
        action->setVisible(toggle.visible);
        // The session owns the mark: a click runs the toggle, which sets the mark back here.
        connect(action, &QAction::triggered, this, [this, command = toggle.command] {
            command(m_session);
            syncMarks();
        });
    }

    QMenu* sync = menuBar()->addMenu(QStringLiteral("&Synchronization"));
    sync->setObjectName(QStringLiteral("SynchronizationMnu"));
    addCommand(sync, QStringLiteral("ScanCmd"), QStringLiteral("&Scan Updated Files"), ScanCmd);
    addCommand(sync, QStringLiteral("SyncCmd"), QStringLiteral("Synchronize &Updated Files"), SyncCmd);
    addCommand(sync, QStringLiteral("ScanSyncMnu"), QStringLiteral("Scan and Synchronize Updated &Files"),
               ScanSyncMnu);
    sync->addSeparator()->setObjectName(QStringLiteral("AA"));
    addCommand(sync, QStringLiteral("STMnu"), QStringLiteral("Copy All &Source Files to Target"), STMnu);
    addCommand(sync, QStringLiteral("TSMnu"), QStringLiteral("Copy All &Target Files to Source"), TSMnu);
    sync->addSeparator()->setObjectName(QStringLiteral("BB"));
    addCommand(sync, QStringLiteral("ShowErrorsMnu"), QStringLiteral("Show &Errors"), ShowErrorsMnu);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help"));
    connect(addCommand(help, QStringLiteral("HelpContentsMnu"), QStringLiteral("Help &Contents"), nullptr),
            &QAction::triggered, this, &MainForm::helpContents);
    connect(addCommand(help, QStringLiteral("AboutMnu"), QStringLiteral("&About"), nullptr),
            &QAction::triggered, this, &MainForm::about);

    // The two pop-up menus. Their shortcut texts are labels only: the lists' own
    // key handlers act on the keys, so each key starts its command once.
    m_fileMenu = new QMenu(QStringLiteral("Menu"), this);
    m_fileMenu->setObjectName(QStringLiteral("FileMenu"));
    addCommand(m_fileMenu, QStringLiteral("OpenFile"), QStringLiteral("&Open File"), OpenFile);
    addCommand(m_fileMenu, QStringLiteral("DeleteFile"), QStringLiteral("&Delete File\tDel"), DeleteFile);
    addCommand(m_fileMenu, QStringLiteral("DeleteChecked"), QStringLiteral("Delete &Checked Files  "),
               DeleteChecked);
    addCommand(m_fileMenu, QStringLiteral("DeleteUnchecked"),
               QStringLiteral("Delete &UnChecked Files\tShift+Del"), DeleteUnchecked);
    addCommand(m_fileMenu, QStringLiteral("CheckUnCheckFile"), QStringLiteral("Check / UnCheck &File"),
               CheckUnCheckFile);
    addCommand(m_fileMenu, QStringLiteral("CheckAll"), QStringLiteral("Check &All Files\tCtrl+A"), CheckAll);
    addCommand(m_fileMenu, QStringLiteral("UnCheckAll"), QStringLiteral("UnChec&k All Files\tCtrl+U"),
               UnCheckAll);
    addCommand(m_fileMenu, QStringLiteral("InvertChecking"),
               QStringLiteral("&Invert Checking of All Files\tCtrl+I"), InvertChecking);

    m_profileMnu = new QMenu(QStringLiteral("ProfileMnu"), this);
    m_profileMnu->setObjectName(QStringLiteral("ProfileMnu"));
    addCommand(m_profileMnu, QStringLiteral("NewEntryMnu"), QStringLiteral("&New Entry"), NewEntryMnu);
    m_profileMnu->setDefaultAction(
        addCommand(m_profileMnu, QStringLiteral("EditEntry"), QStringLiteral("&Properties"), EditEntry));
    addCommand(m_profileMnu, QStringLiteral("DelEntry"), QStringLiteral("&Delete Entry"), DelEntry);
    addCommand(m_profileMnu, QStringLiteral("CreateShortcut"), QStringLiteral("&Create Shortcut"),
               CreateShortcut);
    m_profileMnu->addSeparator()->setObjectName(QStringLiteral("A"));
    addCommand(m_profileMnu, QStringLiteral("ScanOnly"), QStringLiteral("Scan Files of this &Entry "),
               ScanOnly);
    addCommand(m_profileMnu, QStringLiteral("ScanSyncOnly"),
               QStringLiteral("&Scan and Synchronize Files of this Entry "), ScanSyncOnly);
    m_profileMnu->addSeparator()->setObjectName(QStringLiteral("B"));
    addCommand(m_profileMnu, QStringLiteral("STOnlyMnu"),
               QStringLiteral("Copy All &Source Files to Target of this Entry "), STOnlyMnu);
    addCommand(m_profileMnu, QStringLiteral("TSOnlyMnu"),
               QStringLiteral("Copy All &Target Files to Source of this Entry "), TSOnlyMnu);
}

void MainForm::createToolbar()
{
    QStyle* style = QApplication::style();
    struct Look
    {
        const char* key;
        const char* themeIcon;
        QStyle::StandardPixmap fallback;
    };
    // Icons from the desktop's theme, with the Qt style's own as a fallback so
    // that every button shows an icon on a bare machine.
    const Look looks[] = {
        {"NewProfile", "document-new", QStyle::SP_FileIcon},
        {"OpenProfile", "document-open", QStyle::SP_DialogOpenButton},
        {"SaveProfile", "document-save", QStyle::SP_DialogSaveButton},
        {"Scan", "edit-find", QStyle::SP_FileDialogContentsView},
        {"Sync", "view-refresh", QStyle::SP_BrowserReload},
        {"ScanSync", "system-run", QStyle::SP_MediaPlay},
        {"ST", "go-next", QStyle::SP_ArrowForward},
        {"TS", "go-previous", QStyle::SP_ArrowBack},
        {"ShowErrors", "dialog-warning", QStyle::SP_MessageBoxWarning},
        {"Cancel", "process-stop", QStyle::SP_BrowserStop},
        {"CreateShortCut", "user-desktop", QStyle::SP_DesktopIcon},
        {"Help", "help-contents", QStyle::SP_DialogHelpButton},
        {"About", "help-about", QStyle::SP_MessageBoxInformation},
    };
    auto iconFor = [&](const char* key) {
        for (const Look& look : looks) {
            if (qstrcmp(look.key, key) == 0)
                return QIcon::fromTheme(QLatin1String(look.themeIcon), style->standardIcon(look.fallback));
        }
        return QIcon();
    };

    for (const ToolbarItem& item : ToolbarItems) {
        switch (item.kind) {
        case ToolbarItem::Kind::Button: {
            const QString key = QLatin1String(item.key);
            QAction* button = m_tbrMain->addAction(iconFor(item.key), QLatin1String(item.tooltip));
            button->setObjectName(key);
            button->setToolTip(QLatin1String(item.tooltip));
            connect(button, &QAction::triggered, this, [this, key] { toolbarButtonClick(key); });
            break;
        }
        case ToolbarItem::Kind::Placeholder: {
            auto* gap = new QWidget(m_tbrMain);
            gap->setFixedWidth(TwipsToPixels(120, this));
            m_tbrMain->addWidget(gap);
            break;
        }
        case ToolbarItem::Kind::Separator:
            m_tbrMain->addSeparator();
            break;
        }
    }
    m_progressBar1->raise();
}

void MainForm::toolbarButtonClick(const QString& key)
{
    using Action = std::function<void()>;
    Session& s = m_session;
    const std::pair<const char*, Action> actions[] = {
        {"NewProfile", [&s] { NewProfileMnu(s); }},
        {"OpenProfile", [&s] { OpenProfileMnu(s); }},
        {"SaveProfile", [&s] { SaveProfileMnu(s); }},
        {"Scan", [&s] { ScanCmd(s); s.beep(); }},
        {"Sync", [&s] { SyncCmd(s); s.beep(); }},
        {"ScanSync", [&s] { ScanSyncMnu(s); }},
        {"ST", [&s] { STMnu(s); }},
        {"TS", [&s] { TSMnu(s); }},
        {"ShowErrors", [&s] { ShowErrorsMnu(s); }},
        {"Cancel", [&s] { CancelJob(s); }},
        {"CreateShortCut", [&s] { CreateShortcut(s); }},
        {"Help", [this] { helpContents(); }},
        {"About", [this] { about(); }},
    };
    for (const auto& [name, run] : actions) {
        if (key == QLatin1String(name)) {
            run();
            return;
        }
    }
}

void MainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(TwipsToPixels(StatusBarHeight, this));
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        label->setAccessibleName(QStringLiteral("Status panel %1").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(1);
        label->installEventFilter(this);
        // Panel 1 is half as wide as each of the others.
        bar->addPermanentWidget(label, i == 0 ? 1 : 2);
        m_panels[static_cast<size_t>(i)] = label;
    }
    m_session.setPanel(1, QStringLiteral("Ready"));
}

void MainForm::connectLists()
{
    for (ReportListView* view : {m_listView1, m_listView2}) {
        auto* list = static_cast<ResultListModel*>(view->listModel());
        connect(view, &ReportListView::gotFocus, this,
                [this, list] { ResultListGotFocus(m_session, *list); });
        connect(view, &ReportListView::keyReleased, this,
                [this](int key, int shift) { ResultListKeyUp(m_session, key, shift); });
        connect(view, &ReportListView::listDoubleClicked, this,
                [this, list] { ResultListDblClick(m_session, *list); });
        connect(view, &ReportListView::mousePressed, this, [this, list, view](int button) {
            if (!ResultListMouseDown(m_session, *list, button))
                return;
            // "&Open File" is drawn as the default item over ListView1 only.
            m_fileMenu->setDefaultAction(view == m_listView1 ? action(QStringLiteral("OpenFile"))
                                                             : nullptr);
            m_fileMenu->popup(QCursor::pos());
        });
        connect(view->header(), &QHeaderView::sectionClicked, this,
                [this, list](int logical) { ResultListColumnClick(m_session, *list, logical + 1); });
    }
    connect(m_profileList, &ProfileListView::keyReleased, this,
            [this](int key, int shift) { ProfileListKeyUp(m_session, key, shift); });
    connect(m_profileList, &ProfileListView::listDoubleClicked, this, [this] { EditEntry(m_session); });
    connect(m_profileList, &ProfileListView::mousePressed, this, [this](int button) {
        if (button == 2)
            m_profileMnu->popup(QCursor::pos());
    });
}

void MainForm::syncMarks()
{
    const Session::ViewMarks& marks = m_session.marks();
    m_actions.value(QStringLiteral("ShowFileIconsMnu"))->setChecked(marks.showFileIcons);
    m_actions.value(QStringLiteral("ShowStatusBarMnu"))->setChecked(marks.showStatusBar);
    m_actions.value(QStringLiteral("CopySourceFilesMnu"))->setChecked(marks.copySourceFiles);
    m_actions.value(QStringLiteral("CopyTargetFilesMnu"))->setChecked(marks.copyTargetFiles);
}

void MainForm::showPanel(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 5)
        m_panels[static_cast<size_t>(panel - 1)]->setText(text);
}

void MainForm::showProgress(const Host::Progress& progress)
{
    const double span = progress.maximum - progress.minimum;
    const double fraction = span > 0 ? (progress.value - progress.minimum) / span : 0;
    m_progressBar1->setValue(static_cast<int>(std::lround(fraction * m_progressBar1->maximum())));
}

void MainForm::setStatusBarVisible(bool visible)
{
    // The controls keep their places: hiding the bar leaves its strip empty.
    const QSize clientSize = m_client->size();
    statusBar()->setVisible(visible);
    m_client->setMinimumSize(0, 0);
    if (!visible)
        m_client->resize(clientSize);
}

void MainForm::showErrorList()
{
    m_errorsForm->showModally();
}

void MainForm::runEntryDialog(EntryEditor& editor)
{
    SrcTgtForm form(editor, this);
    form.exec();
}

bool MainForm::showWelcome(const QString& message)
{
    frmTip tip(message, this);
    return tip.exec() == QDialog::Accepted;
}

void MainForm::helpContents() {}

void MainForm::about() {}

void MainForm::layoutControls()
{
    const QRect outer = frameGeometry();
    MainLayoutInput in;
    in.windowWidth = PixelsToTwips(outer.width(), this);
    in.windowHeight = PixelsToTwips(outer.height(), this);
    in.profileListWidth = PixelsToTwips(m_profileList->width(), this);
    in.profileListTop = PixelsToTwips(m_profileList->y(), this);
    in.profileListHeight = PixelsToTwips(m_profileList->height(), this);
    in.listView1Width = PixelsToTwips(m_listView1->width(), this);
    in.listView1Height = PixelsToTwips(m_listView1->height(), this);
    in.listView2Width = PixelsToTwips(m_listView2->width(), this);
    in.listView2Height = PixelsToTwips(m_listView2->height(), this);
    in.statusBarHeight = PixelsToTwips(statusBar()->height(), this);
    in.toolbarHeight = PixelsToTwips(m_tbrMain->height(), this);
    in.label2Height = PixelsToTwips(m_label2->height(), this);
    in.label5Height = PixelsToTwips(m_label5->height(), this);
    in.progressBarWidth = PixelsToTwips(m_progressBar1->width(), this);
    const MainLayoutResult out = ComputeMainLayout(in);

    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    m_tbrMain->resize(width(), m_tbrMain->height());
    m_listView1->setGeometry(m_listView1->x(), px(out.listView1Top), px(out.listView1Width),
                             px(out.listView1Height));
    m_listView2->setGeometry(m_listView2->x(), px(out.listView2Top), px(out.listView2Width),
                             px(out.listView2Height));
    m_profileList->resize(m_profileList->width(), px(out.profileListHeight));
    m_label5->move(m_label5->x(), px(out.label5Top));
    m_progressBar1->resize(px(out.progressBarWidth), m_progressBar1->height());
    for (auto* list : {&m_session.listView1(), &m_session.listView2()}) {
        const double w = list == &m_session.listView1() ? out.listView1Width : out.listView2Width;
        for (int column = 1; column <= 6; ++column)
            list->setColumnWidth(column, ResultColumnWidth(column, w));
    }
}

void MainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void MainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        layoutControls();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        QueryUnload(m_session);
        // A job still running stops at its next poll.
        m_session.setCancelRequested(true);
    }
    event->accept();
    QApplication::closeAllWindows();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The window sees key presses before its controls: Esc anywhere in it
        // asks the running job to stop, and still reaches the control.
        if (key->key() == Qt::Key_Escape && widget && widget->window() == this)
            EscapePressed(m_session);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < 5; ++i) {
            if (watched == m_panels[static_cast<size_t>(i)])
                StatusPanelDoubleClick(m_session, i + 1);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
