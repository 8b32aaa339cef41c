/*
 * Walks object trees for three jobs: fixing the forms' fonts, binding MemProxy objects and moving
 * them to another address, and installing the main window's event filter. forEachObject visits
 * every QObject depth-first, parent before children. fixFonts and installKeyFilter recurse through
 * widget children only.
 */
#include "ui/widgettree.h"

#include "widgets/memproxy.h"

#include <QFont>
#include <QWidget>

namespace {

const QString kSmallFont = QStringLiteral("Zorvik KQW 8");
const QString kLargeFont = QStringLiteral("Zorvik KQW 10");

template <typename Visit>
void forEachObject(QObject *root, Visit visit)
{
    if (!root)
        return;
    // The parent is visited before its children are listed, so children that its binding adds are
    // walked too.
    visit(root);
    // A copy: binding a control may add children to it.
    const QObjectList children = root->children();
    for (QObject *child : children)
        forEachObject(child, visit);
}

void setAddressIndexInTree(QObject *root, int value, int level)
{
    forEachObject(root, [&](QObject *object) {
        // The level picks what moves: 0 is the bank, 1 the template and 2 the knob, as the three
        // wrappers below pass.
        if (auto *proxy = dynamic_cast<MemProxy *>(object))
            proxy->setAddressIndex(value, level);
    });
}

} // namespace

void fixFonts(QWidget *root)
{
    if (!root)
        return;
    // Qt sets WA_SetFont only on widgets whose font was set explicitly. NoAntialias is applied to
    // such a font, but the font is set back only for the two known families.
    if (root->testAttribute(Qt::WA_SetFont)) {
        QFont font = root->font();
        font.setStyleHint(QFont::AnyStyle, QFont::NoAntialias);
        if (font.family() == kSmallFont) {
            font.setPixelSize(8);
            root->setFont(font);
        } else if (font.family() == kLargeFont) {
            font.setPixelSize(10);
            root->setFont(font);
        }
    } else if (QWidget *parent = root->parentWidget(); parent && parent->testAttribute(Qt::WA_SetFont)) {
        // Copying the parent's font sets WA_SetFont on this widget, so its own children then copy
        // from it in turn. The parent has already been fixed by the top-down recursion.
        root->setFont(parent->font());
    }
    // A copy of the list, so setFont cannot change the list while the loop runs over it.
    const QObjectList children = root->children();
    for (QObject *child : children) {
        if (child->isWidgetType())
            fixFonts(static_cast<QWidget *>(child));
    }
}

void attachMemProxies(MemControllerFactory *factory, QObject *root)
{
    forEachObject(root, [&](QObject *object) {
        if (auto *proxy = dynamic_cast<MemProxy *>(object)) {
            proxy->setFactory(factory);
            proxy->attach();
        }
    });
}

void setBankIndexInTree(QObject *root, int value) { setAddressIndexInTree(root, value, 0); }

void setTemplateIndexInTree(QObject *root, int value) { setAddressIndexInTree(root, value, 1); }

void setKnobIndexInTree(QObject *root, int value) { setAddressIndexInTree(root, value, 2); }

void installKeyFilter(QObject *filter, QWidget *root)
{
    if (!root)
        return;
    // The filter goes on the root before its children, so the whole tree below it is covered by
    // the time the call returns.
    root->installEventFilter(filter);
    const QObjectList children = root->children();
    for (QObject *child : children) {
        if (child->isWidgetType())
            installKeyFilter(filter, static_cast<QWidget *>(child));
    }
}
