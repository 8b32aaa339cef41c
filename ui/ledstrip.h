#pragma once
// The running LED strip of the working panels (AutoSync, the plug-in
// analysis): each tick of their 50 ms timer draws the LED picture a little
// further right on a transparent strip, and starts over at the left once it
// has run out of the strip.

#include <QPixmap>

class QLabel;

// The LED picture the strips run.
QPixmap ledStripImage();

// Shows step's strip in the label and returns the step to draw next.
int drawLedStrip(QLabel *label, const QPixmap &led, int step);
