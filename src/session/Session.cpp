/*
 * Keeps what the status panels, progress bar and caption show, and forwards it to the host. Each
 * of their setters stores the value first and tells the host only if one is set, so state can be
 * filled in before setHost. Marks go out by signal instead.
 */
#include "session/Session.h"

#include "session/Registry.h"

#include <QCoreApplication>

Session::Session(QObject* parent)
    : QObject(parent), m_profileList(QStringLiteral("ProfileList"), false),
      m_listView1(QStringLiteral("ListView1")), m_listView2(QStringLiteral("ListView2")),
      m_errorsList(QStringLiteral("ErrorsList"), false),
      m_registry(std::make_unique<Registry>(Registry::defaultStorePath())),
      m_programFolder(QCoreApplication::applicationDirPath()), m_locale(QLocale::system())
{
    m_sinceYield.start();
    m_caption = QStringLiteral("Velmora Backup");
    // Image 1 of ImageProfiles: the icon every ProfileList row shows.
    m_profileList.setImageKey(1, QStringLiteral("folder-sync"));
}

// Defined here, where Registry is a complete type, because the unique_ptr must be able to delete
// it.
Session::~Session() = default;

bool Session::jobMayStart()
{
    if (!m_jobRunning)
        return true;
    // This needs a host: beep calls it without a null check.
    beep();
    return false;
}

void Session::setMarks(const ViewMarks& marks)
{
    m_marks = marks;
    Q_EMIT marksChanged();
}

void Session::setPanel(int panel, const QString& text)
{
    if (panel < 1 || panel > PanelCount)
        return;
    m_panels[static_cast<size_t>(panel - 1)] = text;
    if (m_host)
        m_host->showPanel(panel, text);
}

QString Session::panel(int panel) const
{
    return panel >= 1 && panel <= PanelCount ? m_panels[static_cast<size_t>(panel - 1)] : QString();
}

void Session::setProgressRange(double minimum, double maximum)
{
    // From 0 to 100, setting the minimum to 200 first is refused; raise the maximum first.
    if (minimum > maximum)
        return;
    m_progress.minimum = minimum;
    m_progress.maximum = maximum;
    // A value of 80 becomes 50 under a new range of 0 to 50.
    m_progress.value = qBound(minimum, m_progress.value, maximum);
    if (m_host)
        m_host->showProgress(m_progress);
}

void Session::setProgressValue(double value)
{
    if (value < m_progress.minimum || value > m_progress.maximum)
        return;
    m_progress.value = value;
    if (m_host)
        m_host->showProgress(m_progress);
}

void Session::setProgressDetail(const QString& detail)
{
    if (m_progress.detail == detail)
        return;
    m_progress.detail = detail;
    if (m_host)
        m_host->showProgress(m_progress);
}

void Session::setCaption(const QString& caption)
{
    m_caption = caption;
    if (m_host)
        m_host->setCaption(caption);
}

void Session::yieldNow()
{
    // Restarted before events run, so their own duration counts towards the next interval.
    m_sinceYield.restart();
    if (m_host)
        m_host->yieldToEvents();
}
