#pragma once
// A helper program run beside a test (a loopback server, say): its standard
// output is read line by line, its input and errors go to /dev/null, and it
// is ended with SIGTERM and waited for when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kzr::support {

class ChildProcess {
public:
    // argv[0] is looked up on PATH.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads output up to a line holding `marker` (an empty marker: the next
    // line) and answers that line, without its end; at the end of the
    // output, what was read of the last line.
    std::string ReadLineWith(const std::string& marker);

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

}  // namespace kzr::support
