/*
 * Builds a message box on the stack and runs it modally, with version strings compiled in and the
 * licence read from a resource. ShowAboutBox fills the box and asks licenceText for its details.
 * That helper registers the resource before it opens the file, an order it needs to find the file
 * at all.
 */
#include "ui/AboutBox.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStyle>

// The licence lives in the GUI library, a static library: the linker keeps
// its resource only when something names it.
static void initLicenceResource()
{
    // The macro declares a function, which inside a namespace would be taken for a member of it;
    // hence this wrapper at file scope.
    Q_INIT_RESOURCE(licence);
}

namespace {

// The licence as LICENSE holds it, built into the program.
QString licenceText()
{
    initLicenceResource();
    QFile file(QStringLiteral(":/LICENSE"));
    // With an empty text the message box gets no details button.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

void ShowAboutBox(QWidget* parent)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QApplication::translate("AboutBox", "About Velmora Backup"));
    // Without a parent the application's icon is used; a null icon gives way to the style's
    // information picture.
    const QIcon icon = parent ? parent->windowIcon() : QApplication::windowIcon();
    box.setIconPixmap(icon.isNull()
                          ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48)
                          : icon.pixmap(48));
    box.setTextFormat(Qt::RichText);
    box.setText(QApplication::translate("AboutBox", "<h3>Velmora Backup</h3><p>Version %1</p>")
                    .arg(QStringLiteral(VELMORA_VERSION)));
    // Put into rich text as link and caption, so it is escaped below: an & would otherwise be read
    // as markup.
    const QString homepage = QStringLiteral(VELMORA_HOMEPAGE);
    box.setInformativeText(
        QApplication::translate("AboutBox", "Keeps pairs of folders in step, in both directions.<br><br>"
                                            "Built with Qt %1, running on Qt %2.")
            .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())) +
        QStringLiteral("<br><br>") +
        QApplication::translate("AboutBox", "Copyright (c) 2026 The Velmora Backup authors<br>"
                                            "Free software under the MIT licence, without any warranty: "
                                            "its text is under Show Details.") +
        QStringLiteral("<br><br>") +
        QApplication::translate("AboutBox", "Source code: <a href=\"%1\">%1</a><br>"
                                            "Manual: Help Contents (F1) in the Help menu, and "
                                            "<tt>man velmora</tt> in a terminal.")
            .arg(homepage.toHtmlEscaped()));
    box.setDetailedText(licenceText());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
