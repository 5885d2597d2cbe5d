// Stands in for a program of the gate's command table while bash runs generated commands: it notes
// how it was started and does nothing else. Installed under each program's name, so the program is
// the name of the file it runs from; argv[0] stays as bash passed it.
//
// One record: the argument count in decimal, then the file run and every argument, then the count
// of environment entries and each entry (git reads its configuration from there too), each ended
// by a NUL (none can hold one). Written in one write() to a file opened for appending, so records
// of programs running at once (a pipeline) never mix. Plain C calls only and linked statically:
// the test starts it thousands of times.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    const char* log = std::getenv("VUSK_JUDGE_LOG");
    if (!log || !*log)
        return 0;
    char exe[4096];
    ssize_t exeSize = readlink("/proc/self/exe", exe, sizeof exe);
    if (exeSize < 0)
        exeSize = 0;
    size_t size = 64 + size_t(exeSize);
    for (int i = 0; i < argc; ++i)
        size += std::strlen(argv[i]) + 1;
    int envc = 0;
    for (char** e = environ; e && *e; ++e, ++envc)
        size += std::strlen(*e) + 1;
    char* record = static_cast<char*>(std::malloc(size));
    if (!record)
        return 3;
    size_t at = size_t(std::snprintf(record, 32, "%d", argc)) + 1;
    std::memcpy(record + at, exe, size_t(exeSize));
    at += size_t(exeSize);
    record[at++] = '\0';
    for (int i = 0; i < argc; ++i) {
        const size_t n = std::strlen(argv[i]) + 1;
        std::memcpy(record + at, argv[i], n);
        at += n;
    }
    at += size_t(std::snprintf(record + at, 32, "%d", envc)) + 1;
    for (int i = 0; i < envc; ++i) {
        const size_t n = std::strlen(environ[i]) + 1;
        std::memcpy(record + at, environ[i], n);
        at += n;
    }
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 3;
    const ssize_t written = write(fd, record, at);
    close(fd);
    // A short record would read as another one: the run's exit status says so.
    return written == ssize_t(at) ? 0 : 3;
}
