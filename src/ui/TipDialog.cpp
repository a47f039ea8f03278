/*
 * Lays out a fixed-size modal message box from sizes given in twips, 1440 to the inch. The
 * constructor does everything: it places a white panel with picture, heading and message on the
 * left and two buttons on the right, which end the dialog through accept() and reject(). There is
 * no layout object, so each control stays where its numbers put it.
 */
#include "ui/TipDialog.h"

#include "ui/ListViews.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

// CustomizeWindowHint drops the default title-bar hints, so only the title, system menu and close
// button listed here are asked for.
TipDialog::TipDialog(const QString& message, QWidget* parent)
    : CentredDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(tr("Welcome to Velmora Backup"));
    setModal(true);
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    // Positions are relative to the widget's parent: the panel's children count from the panel's
    // corner, the buttons from the dialog's.
    auto place = [&px](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(px(left), px(top), px(width), px(height));
    };
    setFixedSize(px(DesignWidth), px(DesignHeight));

    const QIcon picture =
        QIcon::fromTheme(QStringLiteral("dialog-information"),
                         QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    setWindowIcon(picture);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Picture1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    // Black text goes with the white background, or a dark theme's light text would be hard to
    // read on it.
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);
    panel->setAutoFillBackground(true);
    place(panel, 120, 120, 3735, 2715);

    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("PictureImage"));
    image->setPixmap(picture.pixmap(px(480), px(480)));
    place(image, 30, 120, 480, 480);

    auto* heading = new QLabel(tr("No Currently Saved Profiles !!"), panel);
    heading->setObjectName(QStringLiteral("Label1"));
    QPalette red = white;
    red.setColor(QPalette::WindowText, Qt::red);
    heading->setPalette(red);
    // The heading ends at 540 + 2655 = 3195 of the panel's 3735 twips, which leaves about 540 to
    // grow into.
    place(heading, 540, 180, 2655, 255);
    // A larger system font must not cut the heading off inside the panel.
    if (heading->sizeHint().width() > heading->width())
        heading->resize(std::min(heading->sizeHint().width(), panel->width() - heading->x()),
                        heading->height());

    auto* tip = new QLabel(message, panel);
    tip->setObjectName(QStringLiteral("lblTipText"));
    tip->setWordWrap(true);
    tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tip->setAutoFillBackground(true);
    place(tip, 180, 945, 3255, 1410);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    place(ok, 4080, 120, 1215, 375);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdNextTip"));
    place(cancel, 4080, 600, 1215, 375);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
