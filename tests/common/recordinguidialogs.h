#pragma once
// The windows' dialogs for tests: every file dialog and message box a
// window asks for is recorded (what kind, caption or title, folder, filter,
// text, buttons) and answered at once from a queue, so nothing modal runs.
//
//   RecordingUiDialogs dialogs;        // installs itself
//   dialogs.fileAnswers << "/tmp/a.Q7E";
//   dialogs.buttonAnswers << QMessageBox::No;
//   ... run the window ...
//   QCOMPARE(dialogs.calls.size(), 1);
//   QCOMPARE(dialogs.calls[0].text, "...");
//
// With its queue empty a file dialog answers as if cancelled (an empty
// text) and a message box with its default button, or its first button
// when it has no default.

#include "ui/uidialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class RecordingUiDialogs : public UiDialogs
{
public:
    enum class Kind { OpenFile, SaveFile, Critical, Warning, Question };

    struct Call {
        Kind kind;
        QWidget *parent = nullptr;
        QString caption; // the dialog's caption or the box's title
        QString folder;
        QString filter;
        QFileDialog::Options options;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    RecordingUiDialogs() { UiDialogs::setInstance(this); }
    ~RecordingUiDialogs() override { UiDialogs::setInstance(nullptr); }

    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                            const QString &filter, QFileDialog::Options options = {}) override
    {
        calls.append({Kind::OpenFile, parent, caption, folder, filter, options, {}, {}, QMessageBox::NoButton});
        if (onCall)
            onCall(calls.last());
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder,
                            const QString &filter, QFileDialog::Options options = {}) override
    {
        calls.append({Kind::SaveFile, parent, caption, folder, filter, options, {}, {}, QMessageBox::NoButton});
        if (onCall)
            onCall(calls.last());
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        return box(Kind::Critical, parent, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        return box(Kind::Warning, parent, title, text, buttons, defaultButton);
    }
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        return box(Kind::Question, parent, title, text, buttons, defaultButton);
    }

    // The calls of one kind, in order.
    QList<Call> callsOf(Kind kind) const
    {
        QList<Call> found;
        for (const Call &call : calls) {
            if (call.kind == kind)
                found.append(call);
        }
        return found;
    }

    QList<Call> calls;
    QStringList fileAnswers;
    QList<QMessageBox::StandardButton> buttonAnswers;
    // Runs inside each call, after it is recorded (a test looks at the
    // windows while the box "is shown").
    std::function<void(const Call &)> onCall;

private:
    QMessageBox::StandardButton box(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
    {
        calls.append({kind, parent, title, {}, {}, {}, text, buttons, defaultButton});
        if (onCall)
            onCall(calls.last());
        if (!buttonAnswers.isEmpty())
            return buttonAnswers.takeFirst();
        if (defaultButton != QMessageBox::NoButton)
            return defaultButton;
        for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (buttons.testFlag(QMessageBox::StandardButton(bit)))
                return QMessageBox::StandardButton(bit);
        }
        return QMessageBox::NoButton;
    }
};
