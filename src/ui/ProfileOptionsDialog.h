#pragma once

#include "session/ProfileOptions.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

// Profile Options: whether scans of the profile remember the last run, and
// whether (and for how long) replaced and deleted files are kept as versions.
class ProfileOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileOptionsDialog(const ProfileOptions& options, QWidget* parent = nullptr);

    ProfileOptions options() const;

private:
    QCheckBox* m_memory;
    QCheckBox* m_versions;
    QSpinBox* m_days;
};
