#include "ui/MainForm.h"

#include "app/CommandTable.h"
#include "app/Startup.h"
#include "app/WindowCommands.h"
#include "listcmds/CheckAndDelete.h"
#include "listcmds/OpenAndSort.h"
#include "profile/EntryCommands.h"
#include "session/Captions.h"
#include "session/Session.h"
#include "sync/ErrorReport.h"
#include "ui/AboutBox.h"
#include "ui/EntryDialog.h"
#include "ui/ErrorsForm.h"
#include "ui/HelpWindow.h"
#include "ui/ListViews.h"
#include "ui/MainLayout.h"
#include "ui/QuestionBox.h"
#include "ui/SplitHandle.h"
#include "ui/StatusPanel.h"
#include "ui/TipDialog.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Design places in twips.
constexpr double ToolbarHeight = 336;
constexpr double StatusBarHeight = 372;
constexpr double ProgressLeft = 5985, ProgressTop = 45, ProgressWidth = 3420, ProgressHeight = 285;
constexpr double Label2Left = 12, Label2Top = 384;
constexpr double Label3Left = 1536, Label3Top = 384;
constexpr double Label5Left = 1530, Label5Top = 3150;
constexpr double ProfileListLeft = 0, ProfileListTop = 576, ProfileListWidth = 1452, ProfileListHeight = 5328;
constexpr double ListView1Left = 1440, ListView1Top = 600, ListView1Width = 7440, ListView1Height = 2448;
constexpr double ListView2Left = 1440, ListView2Top = 3375, ListView2Width = 7440, ListView2Height = 2625;
// The keyless toolbar items that only make gaps.
constexpr double PlaceholderWidth = 60;
constexpr int SeparatorWidth = 6;
// Room left between the last toolbar item and the progress bar.
constexpr int ProgressGap = 4;

// The toolbar is as high as its buttons: no frame or margin around them and no
// spacing between them, so that its thirteen buttons and their gaps fit left of
// the progress bar.
class ToolbarStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_ToolBarFrameWidth:
        case PM_ToolBarItemMargin:
        case PM_ToolBarItemSpacing: return 0;
        case PM_ToolBarSeparatorExtent: return SeparatorWidth;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QLabel* boldLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->adjustSize();
    return label;
}

// Icons from the desktop's theme, with the Qt style's own as a fallback so that
// every button shows an icon on a bare machine.
QIcon buttonIcon(CommandId command)
{
    struct Look
    {
        CommandId command;
        const char* themeIcon;
        QStyle::StandardPixmap fallback;
    };
    static constexpr Look Looks[] = {
        {CommandId::NewProfileMnu, "document-new", QStyle::SP_FileIcon},
        {CommandId::OpenProfileMnu, "document-open", QStyle::SP_DialogOpenButton},
        {CommandId::SaveProfileMnu, "document-save", QStyle::SP_DialogSaveButton},
        {CommandId::ScanCmd, "edit-find", QStyle::SP_FileDialogContentsView},
        {CommandId::SyncCmd, "view-refresh", QStyle::SP_BrowserReload},
        {CommandId::ScanSyncMnu, "media-playback-start", QStyle::SP_MediaPlay},
        {CommandId::STMnu, "go-next", QStyle::SP_ArrowForward},
        {CommandId::TSMnu, "go-previous", QStyle::SP_ArrowBack},
        {CommandId::ShowErrorsMnu, "dialog-warning", QStyle::SP_MessageBoxWarning},
        {CommandId::CancelJob, "process-stop", QStyle::SP_BrowserStop},
        {CommandId::CreateShortcut, "emblem-symbolic-link", QStyle::SP_FileLinkIcon},
        {CommandId::HelpContentsMnu, "help-contents", QStyle::SP_MessageBoxQuestion},
        {CommandId::AboutMnu, "help-about", QStyle::SP_MessageBoxInformation},
    };
    for (const Look& look : Looks) {
        if (look.command == command) {
            QIcon icon = QIcon::fromTheme(QLatin1String(look.themeIcon));
            if (icon.isNull())
                icon = QApplication::style()->standardIcon(look.fallback);
            return icon;
        }
    }
    return {};
}

} // namespace

MainForm::MainForm(Session& session, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_host(*this, prompter), m_end(session)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(AppTitle);
    m_session.setHost(&m_host);
    createCommands();
    createControls();
    createMenus();
    createToolbar();
    createStatusBar();
    connectLists();
    m_errorsForm = new ErrorsForm(m_session.errorsList(), this);
    connect(m_errorsForm, &ErrorsForm::saveAsRequested, this, [this] { SaveErrorsAs(m_session); });
    connect(&m_session, &Session::marksChanged, this, &MainForm::syncMarks);
    syncMarks();
    qApp->installEventFilter(this);

    restorePlacement();
}

MainForm::~MainForm()
{
    qApp->removeEventFilter(this);
    m_session.setHost(nullptr);
}

void MainForm::createCommands()
{
    for (const CommandRow& row : Commands())
        m_commands[static_cast<size_t>(row.id)] = row.run;
}

void MainForm::setCommand(const QString& name, Command command)
{
    const CommandRow* row = FindCommand(name);
    if (!row)
        qFatal("MainForm::setCommand: no command is named %s", qPrintable(name));
    m_commands[static_cast<size_t>(row->id)] = std::move(command);
}

void MainForm::runCommand(CommandId id)
{
    // A copy: the command may replace itself while it runs.
    const Command run = m_commands[static_cast<size_t>(id)];
    if (run)
        run(m_session);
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
    // Parented to the window, which deletes it after the toolbar.
    auto* toolbarStyle = new ToolbarStyle;
    toolbarStyle->setParent(this);
    m_tbrMain->setStyle(toolbarStyle);
    m_tbrMain->setMovable(false);
    m_tbrMain->setFloatable(false);
    m_tbrMain->setIconSize(QSize(16, 16));
    m_tbrMain->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_progressBar1 = new QProgressBar(m_tbrMain);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setAccessibleName(tr("Progress"));
    m_progressBar1->setTextVisible(false);
    m_progressBar1->setRange(0, 1000000);
    m_progressBar1->setValue(0);

    m_label2 = boldLabel(QStringLiteral("Label2"), tr("Profile Entries"), m_client);
    m_label3 = boldLabel(QStringLiteral("Label3"), tr("Source Files"), m_client);
    m_label5 = boldLabel(QStringLiteral("Label5"), tr("Target Files"), m_client);

    m_profileList = new ProfileListView(&m_session.profileList(), m_client);
    auto* handle = new SplitHandle(m_client);
    connect(handle, &SplitHandle::dragged, this, [this](int x) { setSplit(x - m_profileList->x()); });
    m_splitHandle = handle;
    m_listView1 = new ReportListView(&m_session.listView1(), m_client);
    m_listView1->setAccessibleName(tr("Source Files"));
    m_listView2 = new ReportListView(&m_session.listView2(), m_client);
    m_listView2->setAccessibleName(tr("Target Files"));
    m_label2->setBuddy(m_profileList);
    m_label3->setBuddy(m_listView1);
    m_label5->setBuddy(m_listView2);

    // The result lists show the scan's own order until a header click sorts
    // them; from then on they keep their rows in order of the chosen column.
    for (ReportListView* view : {m_listView1, m_listView2}) {
        syncSortIndicator(view);
        // The header moves its indicator along when columns are inserted before it.
        connect(view->listModel(), &QAbstractItemModel::columnsInserted, this,
                [this, view] { syncSortIndicator(view); });
    }

    auto place = [this](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(TwipsToPixels(left, this), TwipsToPixels(top, this), TwipsToPixels(width, this),
                       TwipsToPixels(height, this));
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

QAction* MainForm::addCommand(QMenu* menu, const CommandRow& row, bool popUp)
{
    // In a pop-up menu a shortcut after a tab is only drawn beside the
    // caption: the lists' own key handlers act on the keys, so each key starts
    // its command once. The menu bar's keys are the window's shortcuts.
    const QString caption = QCoreApplication::translate("Commands", row.caption);
    const QString shortcut = QLatin1String(row.shortcut);
    const bool label = popUp && !shortcut.isEmpty();
    auto* action = new QAction(label ? caption + QLatin1Char('\t') + shortcut : caption, this);
    if (!popUp && !shortcut.isEmpty())
        action->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    action->setObjectName(QLatin1String(row.objectName));
    menu->addAction(action);
    m_actions.insert(action->objectName(), action);
    const CommandId id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
    if (row.kind != CommandRow::Kind::Plain) {
        action->setCheckable(true);
        action->setChecked(true);
        action->setVisible(row.kind == CommandRow::Kind::Mark);
        // The session owns the marks: after the toggle the item shows the session's mark.
        connect(action, &QAction::triggered, this, &MainForm::syncMarks);
    }
    return action;
}

void MainForm::createMenus()
{
    for (const MenuDefinition& definition : Menus()) {
        const QString title = QCoreApplication::translate("Menus", definition.title);
        QMenu* menu = nullptr;
        switch (definition.place) {
        case MenuDefinition::Place::MenuBar: menu = menuBar()->addMenu(title); break;
        // The two hidden menus that only pop up.
        case MenuDefinition::Place::ResultListPopUp: menu = m_fileMenu = new QMenu(title, this); break;
        case MenuDefinition::Place::EntryListPopUp: menu = m_profileMnu = new QMenu(title, this); break;
        }
        menu->setObjectName(QLatin1String(definition.objectName));
        for (const MenuItem& item : definition.items) {
            if (item.separator) {
                menu->addSeparator()->setObjectName(QLatin1String(item.separator));
                continue;
            }
            QAction* action = addCommand(menu, CommandFor(item.command),
                                         definition.place != MenuDefinition::Place::MenuBar);
            // The default item is drawn in bold.
            if (definition.defaultItem == item.command)
                menu->setDefaultAction(action);
        }
    }
}

void MainForm::createToolbar()
{
    for (const ToolbarItem& item : ToolbarItems()) {
        switch (item.kind) {
        case ToolbarItem::Kind::Button: {
            const QString key = QLatin1String(item.key);
            const QString tooltip = QCoreApplication::translate("Toolbar", item.tooltip);
            QAction* button = m_tbrMain->addAction(buttonIcon(item.command), tooltip);
            button->setObjectName(key);
            button->setToolTip(tooltip);
            m_buttons.insert(key, button);
            connect(button, &QAction::triggered, this, [this, key] { toolbarButtonClick(key); });
            break;
        }
        case ToolbarItem::Kind::Placeholder: {
            auto* gap = new QWidget(m_tbrMain);
            gap->setFixedWidth(TwipsToPixels(PlaceholderWidth, this));
            m_tbrMain->addWidget(gap);
            break;
        }
        case ToolbarItem::Kind::Separator: m_tbrMain->addSeparator(); break;
        }
    }
    // The progress bar lies over the toolbar's free space, not among its items.
    m_progressBar1->raise();
}

void MainForm::toolbarButtonClick(const QString& key)
{
    const ToolbarItem* button = FindToolbarButton(key);
    if (!button)
        return;
    runCommand(button->command);
    if (button->beepAfter)
        m_session.beep();
}

void MainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(TwipsToPixels(StatusBarHeight, this));
    for (int i = 0; i < Session::PanelCount; ++i) {
        auto* label = new StatusPanel(bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        // The label's text is what a screen reader reads; the description says which panel it is.
        label->setAccessibleDescription(tr("Status panel %1").arg(i + 1));
        // The panels keep their shares of the width whatever their texts: panel
        // 1 half as wide as each of the others.
        bar->addPermanentWidget(label, i == 0 ? 1 : 2);
        m_panels[static_cast<size_t>(i)] = label;
    }
    m_session.setPanel(1, tr("Ready"));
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
        connect(view, &ReportListView::mousePressed, this, [this, list, view](int button, const QPoint& at) {
            if (!ResultListMouseDown(m_session, *list, button))
                return;
            // "&Open File" is drawn as the default item over ListView1 only.
            m_fileMenu->setDefaultAction(view == m_listView1 ? action(QStringLiteral("OpenFile")) : nullptr);
            m_fileMenu->popup(at);
        });
        connect(view->header(), &QHeaderView::sectionClicked, this, [this, list, view](int logical) {
            ResultListColumnClick(m_session, *list, logical + 1);
            syncSortIndicator(view);
        });
    }
    connect(m_profileList, &ProfileListView::keyReleased, this,
            [this](int key, int shift) { ProfileListKeyUp(m_session, key, shift); });
    connect(m_profileList, &ProfileListView::listDoubleClicked, this,
            [this] { runCommand(CommandId::EditEntry); });
    connect(m_profileList, &ProfileListView::mousePressed, this, [this](int button, const QPoint& at) {
        if (button == 2)
            m_profileMnu->popup(at);
    });
}

void MainForm::syncSortIndicator(ReportListView* view)
{
    // The lists sort ascending only; once sorted, the header shows which column orders them.
    view->header()->setSortIndicatorShown(view->listModel()->isSorted());
    view->header()->setSortIndicator(view->listModel()->sortKey(), Qt::AscendingOrder);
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
    if (panel >= 1 && panel <= Session::PanelCount)
        m_panels[static_cast<size_t>(panel - 1)]->setText(text);
}

void MainForm::showProgress(const Host::Progress& progress)
{
    const double span = progress.maximum - progress.minimum;
    const double fraction = span > 0 ? (progress.value - progress.minimum) / span : 0;
    // How far the copies have come, in bytes, speed and time left.
    m_progressBar1->setToolTip(progress.detail);
    m_progressBar1->setValue(static_cast<int>(std::lround(fraction * m_progressBar1->maximum())));
}

void MainForm::setStatusBarVisible(bool visible)
{
    // The controls keep their places (they are not in a layout): hiding the bar
    // leaves its strip empty, and the next resize still counts its height.
    statusBar()->setVisible(visible);
}

void MainForm::showErrorList()
{
    m_errorsForm->showModally();
}

void MainForm::runEntryDialog(EntryEditor& editor)
{
    EntryDialog form(editor, this);
    form.exec();
}

bool MainForm::showWelcome(const QString& message)
{
    TipDialog tip(message, this);
    return tip.exec() == QDialog::Accepted;
}

void MainForm::helpContents()
{
    if (!m_helpWindow)
        m_helpWindow = new HelpWindow(this);
    m_helpWindow->showHome();
}

void MainForm::about()
{
    ShowAboutBox(this);
}

void MainForm::layoutControls()
{
    const QRect outer = frameGeometry();
    MainLayoutInput in;
    in.dpi = logicalDpiY();
    in.windowWidth = outer.width();
    in.windowHeight = outer.height();
    in.profileListWidth = m_profileList->width();
    in.profileListTop = m_profileList->y();
    in.profileListHeight = m_profileList->height();
    in.listView1Width = m_listView1->width();
    in.listView1Height = m_listView1->height();
    in.listView2Width = m_listView2->width();
    in.listView2Height = m_listView2->height();
    // A hidden status bar still counts: hiding it leaves its strip empty.
    in.statusBarHeight = statusBar()->height();
    in.toolbarHeight = m_tbrMain->height();
    in.label2Height = m_label2->height();
    in.label5Height = m_label5->height();
    in.progressBarWidth = m_progressBar1->width();
    const MainLayoutResult out = ComputeMainLayout(in);

    // The toolbar is aligned to the top edge over the full width.
    m_tbrMain->resize(m_client->width(), m_tbrMain->height());
    m_listView1->setGeometry(m_listView1->x(), out.listView1Top, out.listView1Width, out.listView1Height);
    m_listView2->setGeometry(m_listView2->x(), out.listView2Top, out.listView2Width, out.listView2Height);
    m_profileList->resize(m_profileList->width(), out.profileListHeight);
    m_label5->move(m_label5->x(), out.label5Top);
    m_progressBar1->resize(out.progressBarWidth, m_progressBar1->height());
    placeProgressBar();
    // The handle lies over the seam between the entry list and the result lists.
    constexpr int HandleWidth = 4;
    m_splitHandle->setGeometry(m_listView1->x() - HandleWidth / 2, m_profileList->y(), HandleWidth,
                               m_profileList->height());
    m_splitHandle->raise();
    const std::pair<ResultListModel*, double> lists[] = {{&m_session.listView1(), out.listView1WidthTwips},
                                                         {&m_session.listView2(), out.listView2WidthTwips}};
    for (const auto& [list, width] : lists) {
        for (int column = 1; column <= 6; ++column)
            list->setColumnWidth(column, ResultColumnWidth(column, width));
    }
}

void MainForm::placeProgressBar()
{
    // The bar keeps its design place unless the desktop's style draws the
    // toolbar's buttons wider than the design allowed: it never covers one.
    // The items are measured as the toolbar's layout places them, from the
    // left edge in their preferred widths, whether or not it has run yet.
    QLayout* layout = m_tbrMain->layout();
    const int spacing = std::max(0, layout->spacing());
    int x = layout->contentsMargins().left();
    int buttonsRight = x;
    for (QAction* item : m_tbrMain->actions()) {
        const QWidget* widget = m_tbrMain->widgetForAction(item);
        const int index = widget ? layout->indexOf(widget) : -1;
        if (index < 0)
            continue;
        x += layout->itemAt(index)->sizeHint().width();
        if (!m_buttons.key(item).isEmpty())
            buttonsRight = x;
        x += spacing;
    }
    const int left = std::max(TwipsToPixels(ProgressLeft, this), buttonsRight + ProgressGap);
    m_progressBar1->move(left, m_progressBar1->y());
}

void MainForm::restorePlacement()
{
    const WindowPlacement kept = ReadWindowPlacement();
    m_startMaximized = kept.maximized;
    if (!kept.normal.isEmpty()) {
        setGeometry(kept.normal);
    } else {
        // First start: the design size, centred on the screen; the window
        // itself opens maximised.
        resize(TwipsToPixels(DesignWidth, this), TwipsToPixels(DesignHeight, this));
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    fitToScreen();
    if (kept.splitTwips > 0)
        setSplit(TwipsToPixels(kept.splitTwips, this));
}

void MainForm::savePlacement()
{
    WindowPlacement placement;
    placement.maximized = isMaximized();
    placement.normal = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    placement.splitTwips = PixelsToTwips(m_profileList->width(), this);
    WriteWindowPlacement(placement);
}

void MainForm::fitToScreen()
{
    if (isMaximized() || isFullScreen())
        return;
    FitWindowOnScreen(this);
}

void MainForm::showAtStart()
{
    if (m_startMaximized)
        showMaximized();
    else
        show();
}

void MainForm::setSplit(int width)
{
    // Each side keeps room to be seen.
    const int least = TwipsToPixels(600, this);
    width = std::clamp(width, least, std::max(least, this->width() - 2 * least));
    const int shift = width - m_profileList->width();
    if (shift == 0)
        return;
    m_profileList->resize(width, m_profileList->height());
    for (QWidget* control : {static_cast<QWidget*>(m_listView1), static_cast<QWidget*>(m_listView2),
                             static_cast<QWidget*>(m_label3), static_cast<QWidget*>(m_label5)})
        control->move(control->x() + shift, control->y());
    layoutControls();
}

void MainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The frame is known once the window system has framed the window.
    QTimer::singleShot(0, this, &MainForm::fitToScreen);
}

void MainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutControls();
}

void MainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Restoring from minimised lays everything out again from the restored size.
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        layoutControls();
        // Back from maximised, the restored size must still fit the screen.
        if (!isMaximized())
            QTimer::singleShot(0, this, &MainForm::fitToScreen);
    }
}

void MainForm::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        savePlacement();
        // Closed by the program's end, nobody may be there to answer.
        m_end.run(m_session.ending() ? Interaction::NotAllowed : Interaction::Allowed);
    }
    // A job still running stops at its next poll.
    m_session.setCancelRequested(true);
    event->accept();
    QApplication::closeAllWindows();
}

void MainForm::commitSessionData(Interaction interaction)
{
    // While the window closes, its own end has asked already, or is asking;
    // one that may not ask still keeps the changes the question waits on.
    if (!m_closing || interaction == Interaction::NotAllowed) {
        savePlacement();
        m_end.run(interaction);
    }
}

void MainForm::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    // Also while the close's own save question waits: nobody may be there to
    // answer it, so the changes are kept before the question goes.
    if (!m_closing)
        savePlacement();
    m_end.run(Interaction::NotAllowed);
    m_closing = true;
    // A Yes/No question refuses to be closed by the person; the end takes it
    // away, answered No, now that the changes it asked about are kept, and
    // tells the core that No was nobody's.
    m_session.setEnding();
    QuestionBox::endAll();
    close();
    // Any dialog still open goes too.
    QApplication::closeAllWindows();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        // The session manager's end of a logout, or the last window gone:
        // the questions it closes were answered by nobody.
        m_session.setEnding();
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The window sees key presses before its controls: Esc anywhere in it
        // asks the running job to stop, and still reaches the control.
        if (key->key() == Qt::Key_Escape && widget && widget->window() == this)
            EscapePressed(m_session);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // The window filters every event of the program (for Esc), the panels' included.
        for (int i = 0; i < Session::PanelCount; ++i) {
            if (watched == m_panels[static_cast<size_t>(i)])
                StatusPanelDoubleClick(m_session, i + 1);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
