// Prints, for its own arguments, the argument list the editor's reading
// gives without an application object, then the list the application
// object gives, one line each, the entries separated by a unit separator
// (0x1f). A start that the platform refuses ends as the editor's would.

#include "app/applicationarguments.h"
#include "app/capplication.h"

#include <cstdio>

namespace {

void print(const QStringList &list)
{
    const QByteArray line = list.join(QChar(0x1f)).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    print(applicationArguments(argc, argv));
    int count = argc;
    CApplication app(count, argv);
    print(CApplication::arguments());
    std::fflush(stdout);
    return 0;
}
