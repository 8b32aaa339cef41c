/*
 * Builds the port-error overlay, whose message field shows only the device name; Escape closes it
 * without a click.
 */
#include "ui/portopenerror.h"

#include "ui/editormainwindow.h"
#include "ui/widgettree.h"

PortOpenError::PortOpenError(EditorMainWindow *mainWindow, const QString &deviceName)
    : EditorOverlap(mainWindow)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtMessage->setText(deviceName);
    bindKey(QStringLiteral("Escape"), this, &QWidget::close);
}
