#pragma once
// Every file dialog and message box of the editor goes through here. The
// default shows Qt's own dialogs; a test installs a recording one that
// answers from a queue, so the windows run headless without a modal loop.
//
// Never call these with RemoteMemAPI's data lock held: a real dialog runs a
// nested event loop, and the MIDI thread would wait on the lock until the
// user answers.

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

class QWidget;

class UiDialogs
{
public:
    virtual ~UiDialogs();

    // The chosen file's path, or an empty text when the user cancelled.
    virtual QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter, QFileDialog::Options options = {}) = 0;
    virtual QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter, QFileDialog::Options options = {}) = 0;

    // The button pressed (the escape button when the box was closed).
    virtual QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    virtual QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;

    // The one in use: Qt's dialogs unless a test installed another.
    static UiDialogs *instance();
    // Installs one (not owned); none puts Qt's dialogs back.
    static void setInstance(UiDialogs *dialogs);
};

// Qt's dialogs.
class QtUiDialogs : public UiDialogs
{
public:
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                            const QString &filter, QFileDialog::Options options = {}) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                            const QString &filter, QFileDialog::Options options = {}) override;
    QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    // A fixed-size question box that takes the keyboard focus when it opens.
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
};
