#pragma once

#include "platform/UserSchedule.h"
#include "session/ProfileOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimeEdit;

// Profile Options: whether scans of the profile remember the last run, and
// whether (and for how long) replaced and deleted files are kept as versions,
// how symbolic links and empty folders travel, and when the profile runs by
// itself.
class ProfileOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    ProfileOptionsDialog(const ProfileOptions& options, const RunSchedule& schedule,
                         QWidget* parent = nullptr);

    ProfileOptions options() const;
    // The schedule given, with the kind and the time chosen.
    RunSchedule schedule() const;

private:
    QCheckBox* m_memory;
    QCheckBox* m_versions;
    QSpinBox* m_days;
    QComboBox* m_links;
    QCheckBox* m_emptyFolders;
    QComboBox* m_runs;
    QTimeEdit* m_at;
    RunSchedule m_schedule;
};
