#pragma once
// A test program's main() on two offscreen screens side by side, of
// different sizes and heights:
//
//   left  (primary) 0,0    800 x 600
//   right          800,100 640 x 480
//
// so the strip above the right screen, and all right of it, lie on no
// screen at all.
//
//   TWO_SCREENS_TEST_MAIN(TestClass)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

template <typename Test>
int execOnTwoScreens(int argc, char *argv[])
{
    QTemporaryDir config;
    const QString configPath = QDir(config.path()).filePath(QStringLiteral("screens.json"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({ "screens": [
        { "name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
        { "name": "right", "x": 800, "y": 100, "width": 640, "height": 480, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configPath));
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

#define TWO_SCREENS_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char *argv[])                                                                                  \
    {                                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                    \
        return execOnTwoScreens<TestClass>(argc, argv);                                                               \
    }
