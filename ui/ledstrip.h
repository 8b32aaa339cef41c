#pragma once
// The running LED strip of the working panels (AutoSync, the plug-in
// analysis): each tick of their 50 ms timer draws the LED picture a little
// further right on a transparent strip, and starts over at the left once it
// has run out of the strip.
//
// The strip runs under the panel's message, which lies above it. Dark
// letters on the lit LEDs would hardly read, so the strip leaves the
// message's letters and a one-pixel ring around them unlit: the letters
// stand whole on the panel's own ground while the LEDs pass between them.

#include <QPixmap>

class CText;
class QLabel;

// The LED picture the strips run.
QPixmap ledStripImage();

// Shows step's strip in the label, kept off the letters of message (none
// when it is null or hidden), and returns the step to draw next.
int drawLedStrip(QLabel *label, const QPixmap &led, int step, CText *message);
