// A stand-in for the external plug-in analyser, for tests and benchmarks
// only. It takes the analyser's three arguments (plug-in file, result text,
// exchange structure file), never reads its standard input, and does what
// the "plug-in" file tells it, one command a line:
//
//   exit <code>        end with this exit code (default 0)
//   sleep <ms>         wait this long first
//   crash              die by a signal instead of exiting
//   spawn <file>       first of all, start a child that hangs until it is
//                      killed (as a plug-in's helper process might; it
//                      stays in the stand-in's process group) and write
//                      its pid to the file
//   result <n>         the next n bytes are written to the result text
//   structure <n>      the next n bytes are written to the structure file
//
// Sections are copied byte for byte. Lines starting with "#" are skipped.
// When STANDIN_ANALYSER_LOG names a file, each run appends to it a line
// "start <pid> <ms>" when it begins and, when it gets to its end, a line
//   run <pid> <start ms> <end ms> <result existed> <structure existed> <args...>
// (fields separated by tabs; times of the monotonic clock; "existed" is 1
// when the exchange file was there when the run began).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

bool exists(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

void appendLog(const std::string &line)
{
    const char *log = std::getenv("STANDIN_ANALYSER_LOG");
    if (!log || !*log)
        return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    // One write, so lines of runs never interleave.
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

bool writeFile(const char *path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

struct Script {
    int exitCode = 0;
    long sleepMs = 0;
    bool crash = false;
    std::string spawnPidFile;
    bool hasResult = false;
    bool hasStructure = false;
    std::string result;
    std::string structure;
};

Script readScript(const char *path)
{
    Script script;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "exit") {
            words >> script.exitCode;
        } else if (command == "sleep") {
            words >> script.sleepMs;
        } else if (command == "crash") {
            script.crash = true;
        } else if (command == "spawn") {
            std::getline(words >> std::ws, script.spawnPidFile);
        } else if (command == "result" || command == "structure") {
            std::size_t length = 0;
            words >> length;
            const std::string bytes = pos <= text.size() ? text.substr(pos, length) : std::string();
            pos += length;
            if (pos < text.size() && text[pos] == '\n')
                ++pos;
            if (command == "result") {
                script.hasResult = true;
                script.result = bytes;
            } else {
                script.hasStructure = true;
                script.structure = bytes;
            }
        }
    }
    return script;
}

// A child that does nothing but wait to be killed. Its pid reaches the file
// whole: written beside it and renamed into place.
void spawnHangingChild(const std::string &pidFile)
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    if (child < 0)
        return;
    const std::string temporary = pidFile + ".part";
    if (writeFile(temporary.c_str(), std::to_string(child) + "\n"))
        rename(temporary.c_str(), pidFile.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const double start = nowMs();
    appendLog("start\t" + std::to_string(getpid()) + "\t" + std::to_string(start) + "\n");
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <plug-in> <result text> <structure file>\n", argv[0]);
        return 100;
    }
    const bool resultExisted = exists(argv[2]);
    const bool structureExisted = exists(argv[3]);

    const Script script = readScript(argv[1]);
    if (!script.spawnPidFile.empty())
        spawnHangingChild(script.spawnPidFile);
    if (script.sleepMs > 0) {
        timespec pause{script.sleepMs / 1000, (script.sleepMs % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    if (script.hasResult)
        writeFile(argv[2], script.result);
    if (script.hasStructure)
        writeFile(argv[3], script.structure);

    std::string line = "run\t" + std::to_string(getpid()) + "\t" + std::to_string(start) + "\t"
                       + std::to_string(nowMs()) + "\t" + (resultExisted ? "1" : "0") + "\t"
                       + (structureExisted ? "1" : "0");
    for (int i = 1; i < argc; ++i)
        line += std::string("\t") + argv[i];
    appendLog(line + "\n");

    if (script.crash)
        kill(getpid(), SIGKILL);
    return script.exitCode;
}
