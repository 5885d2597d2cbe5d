// Stands in for a program of the gate's command table while bash runs generated commands: it notes
// how it was started and does nothing else, but for "git config", which it hands on to the real git
// once noted (the settings it writes are what later runs of git read). Installed under each
// program's name, so the program is the name of the file it runs from; argv[0] stays as bash
// passed it.
//
// One record: the argument count in decimal, then the file run and every argument, then the count
// of environment entries and each entry (git reads its configuration from there too), then the
// working folder, each ended by a NUL (none can hold one). Then the count of files that follow
// and, for each, its path, its size in decimal (both ended by a NUL) and its bytes: for git, the
// configuration files it reads as it starts (the user's and the repository's), as they are at
// that moment. Written in one write() to a file opened for appending, so records of programs
// running at once (a pipeline) never mix. Linked statically and never sanitized: the test starts it
// thousands of times.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kFileCap = 64 * 1024;

bool readFile(const std::string& path, std::string* out)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t n;
    while (out->size() < kFileCap && (n = read(fd, buffer, sizeof buffer)) > 0)
        out->append(buffer, size_t(n));
    close(fd);
    if (out->size() > kFileCap)
        out->resize(kFileCap);
    return true;
}

std::string joined(const std::string& folder, const char* path)
{
    if (path[0] == '/')
        return path;
    return folder + "/" + path;
}

std::string parentOf(const std::string& folder)
{
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

// The words of git's own options before its subcommand, and where the subcommand stands; the
// folder it works in after its -C options, and the repository --git-dir names.
size_t gitOptions(int argc, char** argv, std::string* folder, std::string* gitDir)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char* w = argv[i];
        const bool next = i + 1 < argc;
        if (!std::strcmp(w, "-C") && next) {
            *folder = joined(*folder, argv[++i]);
        } else if (!std::strncmp(w, "--git-dir=", 10)) {
            *gitDir = joined(*folder, w + 10);
        } else if (!std::strcmp(w, "--git-dir") && next) {
            *gitDir = joined(*folder, argv[++i]);
        } else if ((!std::strcmp(w, "-c") || !std::strcmp(w, "--work-tree") ||
                    !std::strcmp(w, "--namespace") || !std::strcmp(w, "--config-env") ||
                    !std::strcmp(w, "--exec-path")) &&
                   next) {
            ++i;
        }
    }
    return size_t(i);
}

} // namespace

int main(int argc, char** argv)
{
    const char* log = std::getenv("VUSK_JUDGE_LOG");
    if (!log || !*log)
        return 0;
    char exe[4096];
    ssize_t exeSize = readlink("/proc/self/exe", exe, sizeof exe);
    if (exeSize < 0)
        exeSize = 0;
    std::string record = std::to_string(argc);
    record += '\0';
    record.append(exe, size_t(exeSize));
    record += '\0';
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    int envc = 0;
    for (char** e = environ; e && *e; ++e)
        ++envc;
    record += std::to_string(envc);
    record += '\0';
    for (int i = 0; i < envc; ++i) {
        record += environ[i];
        record += '\0';
    }
    char cwd[4096];
    const std::string folder = getcwd(cwd, sizeof cwd) ? cwd : "/";
    record += folder;
    record += '\0';

    const std::string self(exe, size_t(exeSize));
    const std::string name = self.substr(self.find_last_of('/') + 1);
    const bool git = name == "git" || name.rfind("git-", 0) == 0;
    std::string gitFolder = folder, gitDir;
    size_t subcommand = git ? gitOptions(argc, argv, &gitFolder, &gitDir) : 0;
    std::string files;
    int fileCount = 0;
    const auto addFile = [&](const std::string& path) {
        std::string content;
        if (!readFile(path, &content))
            return;
        files += path;
        files += '\0';
        files += std::to_string(content.size());
        files += '\0';
        files += content;
        ++fileCount;
    };
    if (git) {
        // The user's files, in the order git reads them (the later one wins), then the
        // repository's: the one --git-dir or GIT_DIR names, else the first ".git" from the folder up.
        const char* home = std::getenv("HOME");
        const char* global = std::getenv("GIT_CONFIG_GLOBAL");
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        if (global && *global) {
            addFile(global);
        } else if (home) {
            addFile(xdg && *xdg ? std::string(xdg) + "/git/config"
                                : std::string(home) + "/.config/git/config");
            addFile(std::string(home) + "/.gitconfig");
        }
        const char* envDir = std::getenv("GIT_DIR");
        if (gitDir.empty() && envDir && *envDir)
            gitDir = joined(folder, envDir);
        if (!gitDir.empty()) {
            addFile(gitDir + "/config");
        } else {
            for (std::string d = gitFolder;; d = parentOf(d)) {
                if (access((d + "/.git/config").c_str(), F_OK) == 0) {
                    addFile(d + "/.git/config");
                    break;
                }
                if (d == "/")
                    break;
            }
        }
    }
    record += std::to_string(fileCount);
    record += '\0';
    record += files;

    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 3;
    const ssize_t written = write(fd, record.data(), record.size());
    close(fd);
    // A short record would read as another one: the run's exit status says so.
    if (written != ssize_t(record.size()))
        return 3;

    // "git config" writes the settings later runs read: the real git does it, but never to the
    // machine's own file nor through an editor.
    if (name == "git" && subcommand < size_t(argc) && !std::strcmp(argv[subcommand], "config")) {
        for (int i = int(subcommand) + 1; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--system") || !std::strcmp(argv[i], "-e") ||
                !std::strcmp(argv[i], "--edit"))
                return 0;
        }
        argv[0] = const_cast<char*>("git");
        execv("/usr/bin/git", argv);
    }
    return 0;
}
