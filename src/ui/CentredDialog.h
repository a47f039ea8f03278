#pragma once

#include <QDialog>

// A dialog that centres itself on its screen when first shown, by its frame,
// which is only known once the window exists.
class CentredDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_centred = false;
};
