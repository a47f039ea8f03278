/*
 * Builds the form for a profile's settings and turns its widgets back into values. The constructor
 * creates and lays out the controls, then fills them from the options and schedule it is given. OK
 * and Cancel only end the dialog and nothing is stored here, so a caller reads options() and
 * schedule() afterwards. Both build their result from the widgets' state at the time of the call,
 * and schedule() also starts from the copy kept in m_schedule.
 */
#include "ui/ProfileOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

ProfileOptionsDialog::ProfileOptionsDialog(const ProfileOptions& options, const RunSchedule& schedule,
                                           QWidget* parent)
    : QDialog(parent), m_memory(new QCheckBox(tr("&Remember the last synchronization"), this)),
      m_versions(new QCheckBox(tr("&Keep versions of replaced and deleted files for"), this)),
      m_days(new QSpinBox(this)), m_links(new QComboBox(this)),
      m_emptyFolders(new QCheckBox(tr("Let &empty folders travel both ways"), this)),
      m_runs(new QComboBox(this)), m_at(new QTimeEdit(this)), m_schedule(schedule)
{
    setObjectName(QStringLiteral("ProfileOptionsForm"));
    setWindowTitle(tr("Profile Options"));
    m_memory->setObjectName(QStringLiteral("MemoryCheck"));
    m_versions->setObjectName(QStringLiteral("VersionsCheck"));
    m_days->setObjectName(QStringLiteral("KeepDaysSpin"));
    // The lower bound of 1 keeps 0 free: options() returns 0 days only when the versions box is
    // unticked.
    m_days->setRange(1, 36500);
    m_days->setSuffix(tr(" days"));

    auto* memoryText = new QLabel(
        QStringLiteral("With the last synchronization remembered, a file deleted on one side is deleted on "
                       "the other, a file changed on both sides is shown as a conflict and left alone until "
                       "you check it, and a file put back to an older version travels."),
        this);
    memoryText->setWordWrap(true);
    auto* versionsText =
        new QLabel(QStringLiteral("Kept in the folder .velmora-versions at the top of each folder, so that "
                                  "Undo Last Synchronization can put them back."),
                   this);
    versionsText->setWordWrap(true);

    auto* versionsRow = new QHBoxLayout;
    versionsRow->addWidget(m_versions);
    versionsRow->addWidget(m_days);
    versionsRow->addStretch();

    // How the tree travels: links as links or as what they lead to, and empty folders.
    m_links->setObjectName(QStringLiteral("LinksCombo"));
    // The item data is what options() reads back, but the row is selected by index further down,
    // so "false" must stay row 0 and "true" row 1.
    m_links->addItem(tr("copy what they point to"), false);
    m_links->addItem(tr("keep them as links"), true);
    m_emptyFolders->setObjectName(QStringLiteral("EmptyFoldersCheck"));
    auto* linksLabel = new QLabel(tr("Symbolic &links:"), this);
    // A label takes no focus itself; the buddy makes its Alt shortcut move to the combo box.
    linksLabel->setBuddy(m_links);
    auto* linksRow = new QHBoxLayout;
    linksRow->addWidget(linksLabel);
    linksRow->addWidget(m_links);
    linksRow->addStretch();
    auto* treeText = new QLabel(tr("Links kept as links travel with their own target text and time, and are "
                                   "never followed; a FAT or exFAT stick holds none. Folders a "
                                   "synchronization makes get the times of the folders they copy."),
                                this);
    treeText->setWordWrap(true);

    // When the profile runs by itself, through the desktop's own scheduler.
    m_runs->setObjectName(QStringLiteral("RunAutomatically"));
    // Each row carries its enum value as data, and both loading and reading go through that data,
    // so the rows can change order freely.
    m_runs->addItem(tr("Never"), int(RunSchedule::When::Never));
    m_runs->addItem(tr("Every hour"), int(RunSchedule::When::Hourly));
    m_runs->addItem(tr("Every day at"), int(RunSchedule::When::Daily));
    m_runs->addItem(tr("At login"), int(RunSchedule::When::AtLogin));
    m_runs->addItem(tr("When its disk is plugged in"), int(RunSchedule::When::WhenMounted));
    m_at->setObjectName(QStringLiteral("RunAtTime"));
    m_at->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* runsGroup = new QGroupBox(tr("Run automatically"), this);
    runsGroup->setObjectName(QStringLiteral("RunAutomaticallyGroup"));
    auto* runsRow = new QHBoxLayout;
    runsRow->addWidget(m_runs);
    runsRow->addWidget(m_at);
    runsRow->addStretch();
    auto* runsText = new QLabel(
        tr("Runs without the window, as velmora-cli sync does, and tells the desktop when a run ends "
           "with errors. A run when plugged in follows the disk of the first entry's target folder (else "
           "its source folder): that very disk, wherever it is mounted now."),
        runsGroup);
    runsText->setWordWrap(true);
    auto* runsLayout = new QVBoxLayout(runsGroup);
    runsLayout->addLayout(runsRow);
    runsLayout->addWidget(runsText);
    auto* runsLabel = new QLabel(tr("R&un:"), runsGroup);
    runsLabel->setBuddy(m_runs);
    // The row already holds the combo box and the time, so index 0 puts the label in front of
    // them.
    runsRow->insertWidget(0, runsLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memory);
    layout->addWidget(memoryText);
    layout->addSpacing(8);
    layout->addLayout(versionsRow);
    layout->addWidget(versionsText);
    layout->addSpacing(8);
    layout->addLayout(linksRow);
    layout->addWidget(m_emptyFolders);
    layout->addWidget(treeText);
    layout->addSpacing(8);
    layout->addWidget(runsGroup);
    layout->addStretch();
    layout->addWidget(buttons);

    m_memory->setChecked(options.memory);
    m_versions->setChecked(options.keepsVersions());
    // With versions off the disabled box shows the default, so ticking the check box starts from a
    // sensible number of days.
    m_days->setValue(options.keepsVersions() ? options.keepVersionsDays : ProfileOptions::DefaultKeepDays);
    // Set by hand because the connection below is made after setChecked and reports only later
    // changes.
    m_days->setEnabled(options.keepsVersions());
    connect(m_versions, &QCheckBox::toggled, m_days, &QWidget::setEnabled);
    m_links->setCurrentIndex(options.keepLinks ? 1 : 0);
    m_emptyFolders->setChecked(options.emptyFolders);
    m_runs->setCurrentIndex(m_runs->findData(int(schedule.when)));
    m_at->setTime(schedule.at);
    // The time counts only for a daily run, so it is greyed for every other kind.
    const auto showTime = [this] {
        m_at->setEnabled(m_runs->currentData().toInt() == int(RunSchedule::When::Daily));
    };
    // The row was selected before the connection exists, so the first state needs this direct
    // call.
    showTime();
    connect(m_runs, &QComboBox::currentIndexChanged, this, showTime);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

ProfileOptions ProfileOptionsDialog::options() const
{
    // The values are positional and must follow the field order of ProfileOptions. Ticked with 30
    // in the box gives 30 days; unticked gives 0, whatever the box shows.
    return {m_memory->isChecked(), m_versions->isChecked() ? m_days->value() : 0,
            m_links->currentData().toBool(), m_emptyFolders->isChecked()};
}

RunSchedule ProfileOptionsDialog::schedule() const
{
    // Starting from the schedule passed in carries over whatever the dialog has no control for.
    RunSchedule chosen = m_schedule;
    chosen.when = RunSchedule::When(m_runs->currentData().toInt());
    // Only hour and minute are taken, as the field shows no more: a stored 07:30:45 comes back as
    // 07:30:00. For other kinds the earlier time stays, even if the field was edited before the
    // kind was switched.
    if (chosen.when == RunSchedule::When::Daily)
        chosen.at = QTime(m_at->time().hour(), m_at->time().minute());
    // Another kind drops the disk the last one followed: it is found anew.
    if (chosen.when != m_schedule.when) {
        // The comparison is with the kind the dialog opened with, so switching away and back
        // before OK keeps both values.
        chosen.mountPoint.clear();
        chosen.uuid.clear();
    }
    return chosen;
}
