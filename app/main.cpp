#include <QApplication>
#include <QLabel>

// Stand-in entry until the main window exists: it shows which bank file it
// was asked to open so the run command can be tried end to end.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QLabel label(args.size() > 1
                     ? QStringLiteral("TARV3/TARV5 Remote Editor\n\nBank file: %1").arg(args.at(1))
                     : QStringLiteral("TARV3/TARV5 Remote Editor"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(420, 160);
    label.show();
    return app.exec() == 0 ? 0 : 1;
}
