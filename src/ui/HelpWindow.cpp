/*
 * Shows the built-in HTML pages in a text browser with a small toolbar for moving between them.
 * The constructor registers the pages' resource first, then ties the toolbar's actions to the
 * browser's own history. After that showHome can be called any number of times on the same window.
 */
#include "ui/HelpWindow.h"

#include <QAction>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

// The help pages live in the GUI library, a static library: the linker keeps
// their resource only when something names it.
static void initHelpResource()
{
    Q_INIT_RESOURCE(help);
}

const QUrl HelpWindow::HomePage(QStringLiteral("qrc:/help/index.html"));

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window)
{
    initHelpResource();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("Velmora Backup Help"));
    // Closing just hides the window, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setAccessibleName(tr("Help"));
    // Links to web addresses open in the desktop's browser instead of replacing the help page.
    m_browser->setOpenExternalLinks(true);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("HelpToolbar"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"), m_browser,
                                   &QTextBrowser::backward);
    back->setShortcut(QKeySequence::Back);
    // There is no history yet; backwardAvailable and forwardAvailable switch the two actions from
    // here on.
    back->setEnabled(false);
    QAction* forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"),
                                      m_browser, &QTextBrowser::forward);
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("&Contents"), this,
                   [this] { m_browser->setSource(HomePage); });
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_browser);

    resize(720, 640);
}

void HelpWindow::showHome()
{
    m_browser->setSource(HomePage);
    show();
    // show() alone does nothing for a window that is already visible behind others.
    raise();
    activateWindow();
}
