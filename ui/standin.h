#pragma once
// What the panels and pages that are not built yet share while they stand
// in for the real ones: the object name, the size and the background of
// their form, so the main window lays them out, counts them and shows them
// as it will the real ones. Each real panel replaces its stand-in's files.

#include "widgets/cframe.h"

#include <QPixmap>
#include <QSize>
#include <QString>

inline constexpr QSize kOverlaySize(442, 419);
inline constexpr QSize kPageSize(442, 402);

inline void setUpStandIn(CFrame *panel, const QString &name, QSize size, const QString &background)
{
    panel->setObjectName(name);
    panel->setFixedSize(size);
    panel->setBackgroundPixmap(QPixmap(background));
}
