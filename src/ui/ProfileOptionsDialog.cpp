/*
 * Builds the form from a ProfileOptions value and hands the edited state back as a new one. The
 * constructor copies the value into two check boxes and a day count, and the buttons only accept
 * or reject. The caller's own value is not touched here, so it must take options() itself after an
 * accepted exec().
 */
#include "ui/ProfileOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

ProfileOptionsDialog::ProfileOptionsDialog(const ProfileOptions& options, QWidget* parent)
    : QDialog(parent), m_memory(new QCheckBox(tr("&Remember the last synchronization"), this)),
      m_versions(new QCheckBox(tr("&Keep versions of replaced and deleted files for"), this)),
      m_days(new QSpinBox(this))
{
    setObjectName(QStringLiteral("ProfileOptionsForm"));
    setWindowTitle(tr("Profile Options"));
    m_memory->setObjectName(QStringLiteral("MemoryCheck"));
    m_versions->setObjectName(QStringLiteral("VersionsCheck"));
    m_days->setObjectName(QStringLiteral("KeepDaysSpin"));
    // The count starts at 1 because options() uses 0 to say that no versions are kept.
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

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memory);
    layout->addWidget(memoryText);
    layout->addSpacing(8);
    layout->addLayout(versionsRow);
    layout->addWidget(versionsText);
    layout->addStretch();
    layout->addWidget(buttons);

    m_memory->setChecked(options.memory);
    m_versions->setChecked(options.keepsVersions());
    // With versions off the default count is shown; a 0 passed to setValue() would be raised to
    // the range's minimum, 1.
    m_days->setValue(options.keepsVersions() ? options.keepVersionsDays : ProfileOptions::DefaultKeepDays);
    // Set by hand, as the connection below reacts only to later toggles.
    m_days->setEnabled(options.keepsVersions());
    connect(m_versions, &QCheckBox::toggled, m_days, &QWidget::setEnabled);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

ProfileOptions ProfileOptionsDialog::options() const
{
    // Unticking versions drops the day count: with 30 in the box the result holds 30 when ticked
    // and 0 when not, whatever the disabled box still shows.
    return {m_memory->isChecked(), m_versions->isChecked() ? m_days->value() : 0};
}
