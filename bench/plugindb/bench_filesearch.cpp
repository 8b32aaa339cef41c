// CFileSearch against GNU find over one generated tree of 20,000 files in
// 2,000 folders; both must find the same files. Prints the best of several
// runs of each and their ratio.

#include "plugindb/filesearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 99; // per top folder: 20 + 20 * 99 = 2,000 folders
constexpr int kFilesPerFolder = 10;
constexpr int kRuns = 15;

// Every tenth file is a plug-in, so the search stays below its limit of 1,024
// files and walks the whole tree.
bool makeTree(const QString &root, int *files, int *plugins)
{
    *files = 0;
    *plugins = 0;
    auto fill = [&](const QString &folder) {
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const bool plugin = (*files % 20) == 0;
            const QString name = QStringLiteral("%1/file%2%3").arg(folder).arg(*files).arg(plugin ? ".dll" : ".txt");
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            ++*files;
            *plugins += plugin ? 1 : 0;
        }
        return true;
    };
    for (int top = 0; top < kTopFolders; ++top) {
        const QString topFolder = QStringLiteral("%1/vendor%2").arg(root).arg(top);
        if (!fill(topFolder))
            return false;
        for (int sub = 0; sub < kSubFolders; ++sub) {
            if (!fill(QStringLiteral("%1/sub%2").arg(topFolder).arg(sub)))
                return false;
        }
    }
    return true;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_filesearch-XXXXXX"));
    const QString root = dir.path() + QStringLiteral("/tree");
    int files = 0, plugins = 0;
    if (!dir.isValid() || !makeTree(root, &files, &plugins)) {
        std::fprintf(stderr, "cannot build the tree\n");
        return 1;
    }
    const QByteArray root8 = QFile::encodeName(root);

    double bestSearch = 1e300, bestFind = 1e300;
    QList<QByteArray> searchFound, findFound;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        CFileSearch search;
        search.addExtension("dll");
        search.search(root8, 0, true);
        const int count = search.foundCount(0);
        bestSearch = std::min(bestSearch, millisecondsSince(start));
        searchFound.clear();
        for (int i = 0; i < count; ++i) {
            QByteArray path;
            search.getFound(0, i, &path);
            searchFound.append(path);
        }

        start = std::chrono::steady_clock::now();
        QProcess find;
        find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                            QStringLiteral("-iname"), QStringLiteral("*.dll")});
        find.waitForFinished(-1);
        const QByteArray output = find.readAllStandardOutput();
        bestFind = std::min(bestFind, millisecondsSince(start));
        findFound = output.split('\n');
        findFound.removeAll(QByteArray());
    }
    std::sort(searchFound.begin(), searchFound.end());
    std::sort(findFound.begin(), findFound.end());
    if (searchFound != findFound || searchFound.size() != plugins) {
        std::fprintf(stderr, "the two found different files: %lld against %lld, %d expected\n",
                     static_cast<long long>(searchFound.size()), static_cast<long long>(findFound.size()), plugins);
        return 1;
    }

    std::printf("tree_files: %d\n", files);
    std::printf("tree_folders: %d\n", kTopFolders * (kSubFolders + 1));
    std::printf("files_found: %lld\n", static_cast<long long>(searchFound.size()));
    std::printf("filesearch_ms: %.2f\n", bestSearch);
    std::printf("find_ms: %.2f\n", bestFind);
    std::printf("filesearch_vs_find_ratio: %.3f\n", bestSearch / bestFind);
    return 0;
}
