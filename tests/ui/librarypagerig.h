#pragma once
// The library page as the editor shows it: the template page's rig (the
// real main window on a desk of its own, with the host chosen), then the
// library opened as the template page's Library button opens it.
//
//   LibraryPageRig rig(Host::Fixture);
//   rig.open(7);                        // the library on template 7
//   rig.importFile(path);               // the file button, path chosen

#include "templatepagerig.h"

#include "remotemem/bankfixture.h"

#include "ui/editorlibrary.h"

#include "widgets/flashframe.h"

#include <QFile>
#include <QScrollBar>

struct LibraryPageRig : TemplatePageRig {
    explicit LibraryPageRig(Host host = Host::None)
        : TemplatePageRig(host)
    {
        library = window->libraryPage();
    }

    // The template page on the template, then its Library button.
    void open(int templateNumber = 0)
    {
        page->btnTemplateNumber->setValue(templateNumber);
        page->btnLibrary->click();
        QCOMPARE(window->currentPage(), 1);
        QVERIFY(library->isVisible());
    }

    // The file button with the file chosen in its dialog.
    void importFile(const QString &fileName)
    {
        dialogs().fileAnswers << fileName;
        library->btnFileOpen->click();
    }

    // A bank file whose stored bank is filled from the seed.
    QString writeBankFile(const QString &name, int seed)
    {
        RemoteMemAPI source;
        fillBank(source, 1, seed);
        fillBank(source, 0, seed + 1);
        QFile file(path(name));
        QString error;
        if (!source.writeEditorFile(1, file, &error))
            qWarning("%s", qPrintable(error));
        return path(name);
    }

    int value(const MemAddress &address) const
    {
        const auto v = api()->getValue(address);
        return v ? v->value() : -1;
    }
    int libraryEditFlag() const { return value(MemAddress(MemAddress::LibraryEditFlag)); }
    int fileEditFlag() const { return value(MemAddress(MemAddress::FileEditFlag)); }
    QString templateName(int bank, int t) const { return api()->getString(MemAddress(bank, t, MemAddress::TemplateName)); }

    // The outlines flashing over the page now.
    QList<QRect> flashes() const
    {
        QList<QRect> rects;
        for (FlashFrame *frame : library->findChildren<FlashFrame *>(Qt::FindDirectChildrenOnly)) {
            if (frame->isVisible())
                rects << frame->geometry();
        }
        return rects;
    }
    // The outline of a row of the library list, in the page's coordinates.
    QRect rowFlash(int row) const
    {
        return library->listTemplate->rowRect(row).translated(library->listTemplate->pos()).adjusted(-1, -1, 1, 1);
    }

    EditorLibrary *library = nullptr;
};
