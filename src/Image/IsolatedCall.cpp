/*
 * Runs a callback in a forked child, carries the bytes it writes back through a pipe, and turns a
 * child that breaks down into a report that opens with the caller's message. The constructor
 * leaves the parent with the pipe's read end, the child's pid and a steady-clock deadline. Read
 * and Finish poll the pipe against that one deadline, so a caller reads values in the order the
 * callback put them and calls Finish last. A positive m_pid means a child not yet reaped and a
 * non-negative m_fd an open pipe; both return to -1 once released, which tells the destructor what
 * is left to clean up.
 */
#include "Image/IsolatedCall.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Common/Exception.h"

// Present only when a sanitizer runtime is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace kzr::Img {

namespace {

// Exit statuses of a child that did not finish its work.
constexpr int kIsolatedChildThrew = 120;
constexpr int kIsolatedSanitizerDeath = 121;

long long IsolatedNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void IsolatedSleepMs(long ms) {
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep stores the time left in t, so an interrupted
    // sleep resumes instead of starting over.
    timespec t = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void IsolatedSanitizerDeath() { _exit(kIsolatedSanitizerDeath); }

// Why a child of wait status `status` did not finish its work, or nothing.
std::string IsolatedUnfinished(int status) {
    // The exit code means something only after WIFEXITED, and the two reserved codes must be
    // tested before the general non-zero case.
    if (WIFSIGNALED(status)) return "the decoder ended on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == kIsolatedSanitizerDeath) return "the decoder failed a memory check";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kIsolatedChildThrew) return "the decoder failed";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the decoder ended with status " + std::to_string(WEXITSTATUS(status));
    return {};
}

// Address space mapped now, from /proc/self/statm (pages), or 0.
UInt64 IsolatedMappedBytes() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    text[got] = 0;
    // strtoull stops at the first space, so only the leading page count is used: 2560 pages of
    // 4096 bytes give 10485760.
    return UInt64(std::strtoull(text, nullptr, 10)) * UInt64(sysconf(_SC_PAGESIZE));
}

// Everything the child does before the work. A handler the parent installed
// (a test runner's, a fuzzer's crash handler that writes an artifact) must
// not run here: the signals that mean a crash get their default action.
void PrepareIsolatedChild(const IsolationLimits& limits) {
    static const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGXCPU, SIGPIPE};
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int sig : kCrashSignals) {
        std::signal(sig, SIG_DFL);
        sigaddset(&unblock, sig);
    }
    // A forked child inherits the signal mask, so a default action alone would not take effect for
    // a signal the parent had blocked.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    // The weak symbol has a null address when no sanitizer runtime is linked, so it must be tested
    // before the call.
    const bool sanitized = __sanitizer_set_death_callback != nullptr;
    if (sanitized) __sanitizer_set_death_callback(IsolatedSanitizerDeath);

    // Decoders print; the parent's output is not theirs.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // If the parent had closed its standard descriptors, open may return 1 or 2 itself;
        // closing that would undo the redirection.
        if (null > STDERR_FILENO) close(null);
    }

    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // With 30 seconds, SIGXCPU ends the child at 30 and the hard limit kills it at 32 should the
    // signal be caught.
    const rlimit cpu = {rlim_t(limits.cpu_seconds), rlim_t(limits.cpu_seconds) + 2};
    setrlimit(RLIMIT_CPU, &cpu);
    if (!sanitized && limits.extra_address_space) {
        const UInt64 mapped = IsolatedMappedBytes();
        if (mapped) {
            // RLIMIT_AS counts the whole address space, including what was inherited at fork, so
            // the allowance is added to what is already mapped.
            const rlimit as = {rlim_t(mapped + limits.extra_address_space), rlim_t(mapped + limits.extra_address_space)};
            setrlimit(RLIMIT_AS, &as);
        }
    }
}

}  // namespace

bool IsolatedCall::Writer::Put(const void* data, UInt64 size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may accept part of a block, so the loop continues from the first unwritten byte.
        const ssize_t put = write(m_fd, p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        size -= UInt64(put);
    }
    return true;
}

IsolatedCall::IsolatedCall(const Work& work, std::string failure, const IsolationLimits& limits)
    : m_failure(std::move(failure)), m_wall_seconds(limits.wall_seconds) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        Common::Report(KZR_SITE("pipe2() == 0", "IsolatedCall"), "%s: no pipe (%s)", m_failure.c_str(),
                       std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) {
        // The close calls may overwrite errno before the report uses it.
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        Common::Report(KZR_SITE("fork() >= 0", "IsolatedCall"), "%s: no process (%s)", m_failure.c_str(),
                       std::strerror(error));
    }
    if (pid == 0) {
        close(ends[0]);
        int status = kIsolatedChildThrew;
        try {
            PrepareIsolatedChild(limits);
            Writer writer(ends[1]);
            status = work(writer);
        } catch (...) {
            status = kIsolatedChildThrew;
        }
        // The parent sees only the low 8 bits: a callback returning 256 would look finished.
        _exit(status);
    }
    // While the parent held a write end, read would never see end of file.
    close(ends[1]);
    m_pid = pid;
    m_fd = ends[0];
    m_deadline_ms = IsolatedNowMs() + 1000LL * limits.wall_seconds;
}

IsolatedCall::~IsolatedCall() {
    if (m_pid > 0) Reap(true);
    if (m_fd >= 0) close(m_fd);
}

int IsolatedCall::MillisecondsLeft() const {
    const long long left = m_deadline_ms - IsolatedNowMs();
    // poll takes a negative timeout as endless, so a passed deadline must give 0.
    return left <= 0 ? 0 : left > 1000000000 ? 1000000000 : int(left);
}

int IsolatedCall::Reap(bool kill_first) {
    if (kill_first) kill(m_pid, SIGKILL);
    // A child that closed its end is leaving: a moment's grace even when the
    // call's deadline has passed.
    const long long deadline = std::max(m_deadline_ms, IsolatedNowMs() + 1000);
    int status = 0;
    for (long pause = 1;;) {
        const pid_t got = waitpid(m_pid, &status, kill_first ? 0 : WNOHANG);
        if (got == m_pid) break;
        if (got < 0 && errno != EINTR) {
            status = 0;  // reaped elsewhere (SIGCHLD ignored): nothing to report
            break;
        }
        if (got == 0) {
            // Still running after closing its end: wait until the deadline.
            if (IsolatedNowMs() >= deadline) {
                // From here waitpid blocks, since a killed child is certain to end.
                kill(m_pid, SIGKILL);
                kill_first = true;
                continue;
            }
            IsolatedSleepMs(pause);
            // Pauses run 1, 2, 4 up to 64 ms, then stay at 50.
            pause = pause < 50 ? pause * 2 : 50;
        }
    }
    // Clearing the pid keeps a later kill from hitting an unrelated process that reuses it.
    m_pid = -1;
    return status;
}

void IsolatedCall::Fail(const std::string& why) {
    if (m_pid > 0) Reap(true);
    Common::Report(KZR_SITE("the isolated call finished", "IsolatedCall"), "%s (%s)", m_failure.c_str(), why.c_str());
}

void IsolatedCall::EndedEarly() {
    // Killing first would hide the cause behind signal 9, so the child gets time to exit with its
    // own status.
    const std::string why = IsolatedUnfinished(Reap(false));
    Fail(why.empty() ? "its result ended early" : why);
}

void IsolatedCall::Read(void* to, UInt64 size) {
    char* p = static_cast<char*>(to);
    while (size > 0) {
        if (m_fd < 0) EndedEarly();
        pollfd ready = {m_fd, POLLIN, 0};
        // The time left is computed anew each round, so a child that trickles out bytes cannot
        // extend the deadline.
        const int polled = poll(&ready, 1, MillisecondsLeft());
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) Fail("no result within " + std::to_string(m_wall_seconds) + " s");
        if (polled < 0) Fail(std::string("poll: ") + std::strerror(errno));
        const ssize_t got = read(m_fd, p, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) Fail(std::string("read: ") + std::strerror(errno));
        if (got == 0) {
            close(m_fd);
            // Cleared before the report throws, or the destructor would close the descriptor
            // again.
            m_fd = -1;
            EndedEarly();
        }
        p += got;
        size -= UInt64(got);
    }
}

void IsolatedCall::Finish() {
    if (m_fd >= 0) {
        char extra;
        for (;;) {
            pollfd ready = {m_fd, POLLIN, 0};
            const int polled = poll(&ready, 1, MillisecondsLeft());
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) Fail("no end within " + std::to_string(m_wall_seconds) + " s");
            // A one-byte probe: 0 is the expected end, while a ninth byte after an 8-byte result
            // is refused.
            const ssize_t got = read(m_fd, &extra, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got > 0) Fail("its result is longer than asked for");
            break;
        }
        close(m_fd);
        m_fd = -1;
    }
    // A complete result is not enough, as the child may still crash after its last write.
    const std::string why = IsolatedUnfinished(Reap(false));
    if (!why.empty()) Fail(why);
}

}  // namespace kzr::Img
