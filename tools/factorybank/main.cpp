// Writes the factory bank file "BankPreset1.Q7E" with the editor's own
// writer: the 50 factory templates as the stored bank and as the edit
// buffer, current template 0.
//
//   factorybank <output file>
//
// The result is committed under resources/ and copied beside the editor at
// build time; rebuild it with the "factorybank_update" target after changing
// factorybankcontent.cpp.

#include "factorybankcontent.h"

#include "remotemem/remotememapi.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: factorybank <output file>\n");
        return 2;
    }
    RemoteMemAPI memory;
    fillFactoryTemplates(memory, 1);
    fillFactoryTemplates(memory, 0);
    QFile file(QString::fromLocal8Bit(argv[1]));
    QString error;
    if (!memory.writeEditorFile(1, file, &error)) {
        std::fprintf(stderr, "factorybank: %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    return 0;
}
