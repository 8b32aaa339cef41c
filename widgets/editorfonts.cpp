#include "editorfonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>

bool loadEditorFonts()
{
    // Font database ids of the two files; -1 until a file has been loaded.
    static int ids[] = {-1, -1};
    static const char *const files[] = {":/fonts/ZorvikKQW8.ttf", ":/fonts/ZorvikKQW10.ttf"};
    bool all = true;
    for (int i = 0; i < 2; ++i) {
        if (ids[i] < 0)
            ids[i] = QFontDatabase::addApplicationFont(QString::fromLatin1(files[i]));
        all = all && ids[i] >= 0;
    }
    return all;
}

QFont withoutAntialiasing(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
    return font;
}
