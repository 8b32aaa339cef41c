/*
 * Holds the one dialog provider the editor uses. instance returns the installed provider when one
 * is set, and otherwise a function-local QtUiDialogs. QtUiDialogs passes each call on to
 * QFileDialog's or QMessageBox's static functions, except question, which builds its own box.
 */
#include "ui/uidialogs.h"

namespace {

// Only the pointer is stored, so whoever installs a provider keeps it alive until it installs null
// again.
UiDialogs *g_installed = nullptr;

} // namespace

UiDialogs::~UiDialogs() = default;

UiDialogs *UiDialogs::instance()
{
    // Built on the first call and kept for the program's life, so falling back to it never needs a
    // new object.
    static QtUiDialogs qtDialogs;
    return g_installed ? g_installed : &qtDialogs;
}

void UiDialogs::setInstance(UiDialogs *dialogs) { g_installed = dialogs; }

QString QtUiDialogs::getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                     const QString &filter, QFileDialog::Options options)
{
    // The nullptr is the selected-filter out parameter, which is not read here.
    return QFileDialog::getOpenFileName(parent, caption, folder, filter, nullptr, options);
}

QString QtUiDialogs::getSaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                     const QString &filter, QFileDialog::Options options)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter, nullptr, options);
}

QMessageBox::StandardButton QtUiDialogs::critical(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::critical(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QtUiDialogs::warning(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::warning(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QtUiDialogs::question(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    // The fixed-size hint keeps the box from being resized on Windows.
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setDefaultButton(defaultButton);
    // Focus is requested before exec, so the box holds it once it opens.
    box.setFocus(Qt::OtherFocusReason);
    const int answer = box.exec();
    // For standard buttons, exec returns the clicked button's StandardButton value, so the cast
    // gives it back.
    return QMessageBox::StandardButton(answer);
}
