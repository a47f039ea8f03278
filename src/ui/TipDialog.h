#pragma once

#include "ui/CentredDialog.h"

class QLabel;

// "Welcome to Velmora Backup": greets a start without a profile and offers to
// begin a new one. Accepted by OK; Cancel, Esc and the close box reject it.
class TipDialog : public CentredDialog
{
    Q_OBJECT
public:
    // Design size in twips.
    static constexpr double DesignWidth = 5412;
    static constexpr double DesignHeight = 2940;

    explicit TipDialog(const QString& message, QWidget* parent = nullptr);
};
