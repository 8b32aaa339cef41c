#pragma once
// The overlay that tells the user the keyboard's ports could not be
// opened, naming the device; the rest of its message is its picture. OK
// closes it, Escape at once.

#include "ui/editoroverlap.h"

#include "ui_portopenerror.h"

#include <QString>

class PortOpenError : public EditorOverlap, public Ui::PortOpenError
{
    Q_OBJECT

public:
    PortOpenError(EditorMainWindow *mainWindow, const QString &deviceName);
};
