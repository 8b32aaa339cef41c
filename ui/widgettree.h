#pragma once
// Operations on a whole window's tree, used by the main window, the pages
// and every overlay once their form is built.

class MemControllerFactory;
class QObject;
class QWidget;

// The forms give the editor's two fonts in points; on screen they are
// bitmap-like fonts of exactly that many pixels, never antialiased. A widget
// with a font of its own gets the pixel size; one without takes its
// parent's font as it is.
void fixFonts(QWidget *root);

// Hands the factory to every bound control and notifier under root (root
// included) and binds it; notifiers, which are no widgets, are reached as
// children too.
void attachMemProxies(MemControllerFactory *factory, QObject *root);

// Moves every bound control and notifier under root (root included) to
// another bank, template or knob.
void setBankIndexInTree(QObject *root, int value);
void setTemplateIndexInTree(QObject *root, int value);
void setKnobIndexInTree(QObject *root, int value);

// Installs filter as event filter on root and every widget under it, so
// the main window sees every key of every window (and swallows Tab).
void installKeyFilter(QObject *filter, QWidget *root);
