// Draws the editor's images from the asset table into a folder, one PNG per
// image:
//   make_images --fonts <folder with ZorvikKQW8.ttf and ZorvikKQW10.ttf> <output folder>
// The labels are drawn in the editor's own fonts, loaded from the given
// files, so the pictures do not depend on the fonts of the machine.

#include "assettable.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace {

bool loadFont(const QString &file, const QString &family)
{
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) {
        std::fprintf(stderr, "make_images: %s does not hold the family \"%s\"\n",
                     qPrintable(file), qPrintable(family));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    QString fonts;
    if (args.size() == 3 && args[0] == QLatin1String("--fonts")) {
        fonts = args[1];
        args = args.mid(2);
    }
    if (fonts.isEmpty() || args.size() != 1) {
        std::fprintf(stderr, "usage: make_images --fonts <font folder> <output folder>\n");
        return 2;
    }
    if (!loadFont(QDir(fonts).filePath(QStringLiteral("ZorvikKQW8.ttf")), assets::smallFontFamily())
        || !loadFont(QDir(fonts).filePath(QStringLiteral("ZorvikKQW10.ttf")), assets::largeFontFamily()))
        return 1;

    const QDir out(args[0]);
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_images: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    for (const assets::AssetSpec &spec : assets::assetTable()) {
        const QString path = out.filePath(spec.fileName());
        if (!assets::renderAsset(spec).save(path, "PNG")) {
            std::fprintf(stderr, "make_images: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
