/*
 * Spawns a tool, drains its output through a pipe and then collects its exit status. RunCaseChecks
 * builds on that: it splits the output into lines and matches them to the cases by position.
 * HaveTool follows the same lookup rules as the spawn, so a test can find out beforehand whether a
 * run would start.
 */
#include "Support/Command.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kzr::support {

namespace {

constexpr std::size_t kMaxOutput = std::size_t{64} << 20;

bool IsExecutableFile(const std::string& path) {
    // The file type is checked as well, because a directory on the path also passes the X_OK test.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// posix_spawn, not fork: a sanitizer build's address space is too large to
// copy for every run.
CommandResult RunCommand(const std::vector<std::string>& argv, ErrorOutput errors) {
    CommandResult result;
    if (argv.empty()) return result;
    // The spawn call takes pointers to non-const characters, so it gets a private copy that lives
    // until the call is over.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& arg : copy) args.push_back(arg.data());
    args.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made for descriptors
    // 1 and 2 do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (errors == ErrorOutput::e_keep) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return result;
    }
    result.ran = true;
    char buffer[4096];
    // The end of the output comes once all write ends are closed, which is why the parent closed
    // its own above. Waiting comes after reading, since a child blocked on a full pipe would never
    // exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Read on past the cap, so that a talkative tool does not block.
        if (result.output.size() < kMaxOutput) result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::vector<std::string> OutputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\n', at);
        // "a\nb" and "a\nb\n" both give two lines, and "\n" gives one empty line.
        lines.push_back(output.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

std::vector<std::string> RunCaseChecks(const std::vector<std::string>& argv, std::size_t cases) {
    const CommandResult r = RunCommand(argv);
    std::vector<std::string> lines = OutputLines(r.output);
    // With another number of lines there is no telling which line belongs to which case, so all of
    // them get the whole output.
    if (r.status != 0 || lines.size() != cases) {
        const std::string whole = "status " + std::to_string(r.status) + ": " + r.output;
        return std::vector<std::string>(cases, whole);
    }
    for (std::string& line : lines) {
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, " ok") == 0) line.clear();
    }
    return lines;
}

bool HaveTool(const std::string& name) {
    if (name.empty()) return false;
    // A name with a slash is a path and is not searched for.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name);
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty element in PATH stands for the current directory.
        if (dir.empty()) dir = ".";
        if (IsExecutableFile(dir + "/" + name)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace kzr::support
