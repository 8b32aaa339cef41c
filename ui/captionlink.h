#pragma once
// The words beside a control that the page shows only in some states (the
// host's controls, hidden without a host) cannot be part of the page's
// background, which shows only what every state makes true. They are small
// text widgets of the form instead, each linked here to the control it
// names, so that it comes and goes with it, whichever step of the page shows
// or hides the control.

#include <initializer_list>

class QWidget;

// Shows caption exactly while at least one of controls is shown (not
// hidden, whatever its parent does), from now on: it follows every explicit
// show and hide of them. The caption is part of the picture: clicks and the
// focus go where they would go on the background under it. The link lives
// as long as the caption.
void linkCaption(QWidget *caption, std::initializer_list<QWidget *> controls);
