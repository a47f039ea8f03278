/*
 * Centres on the first showing only: m_centred keeps later showings from moving the window again.
 */
#include "ui/CentredDialog.h"

#include <QScreen>

void CentredDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}
