/*
 * Spawns a program with its standard output joined to a pipe, and keeps the pid and the pipe's
 * read end. ReadLineWith draws from that end; the destructor signals the program, waits for it and
 * then closes the pipe. A failed start leaves the pid at -1, so there is nothing to signal.
 */
#include "Support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kzr::support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its own write end, which would otherwise keep the pipe from ever
    // reporting the end of the output.
    close(fds[1]);
    m_out = fds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) close(m_out);
}

std::string ChildProcess::ReadLineWith(const std::string& marker) {
    std::string line;
    char c;
    // Reads single bytes because nothing is buffered between calls: what follows the line stays in
    // the pipe for the next call.
    while (m_out >= 0 && read(m_out, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.find(marker) != std::string::npos) return line;
        line.clear();
    }
    return line;
}

}  // namespace kzr::support
