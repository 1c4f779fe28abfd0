#pragma once
// A call run in a forked child, for third-party decoders that can crash,
// abort or loop on damaged input: such a fault costs the one call, never the
// process. The child writes its result to a pipe; the parent reads it with
// every size given by the caller, under a wall-clock deadline, and reaps the
// child on every path (no zombies). A crash, a non-zero exit, a missed
// deadline or a result that ends early or runs long is reported as
// kzr::Common::Exception with the caller's message. Linux only.
//
// The child leaves with _exit only: no exception, no report, no atexit
// handler, no leak check crosses back. Its stdout and stderr go to
// /dev/null, its CPU time (and, without sanitizers, its address space) is
// capped, and a sanitizer report in it ends it like a crash.
#include <functional>
#include <string>
#include <type_traits>

#include "Common/Types.h"

namespace kzr::Img {

struct IsolationLimits {
    // RLIMIT_CPU of the child: a decode spinning on a damaged file ends.
    int cpu_seconds = 30;
    // Deadline of the whole call in the parent, for a child that waits
    // without spending CPU time.
    int wall_seconds = 60;
    // Address space the child may add to what it has at fork; not applied
    // under sanitizers, whose shadow memory an address-space cap breaks.
    UInt64 extra_address_space = UInt64(3) << 30;
};

class IsolatedCall {
public:
    // The child's end of the pipe.
    class Writer {
    public:
        explicit Writer(int fd) : m_fd(fd) {}
        // False when the parent has gone away: the child should stop.
        bool Put(const void* data, UInt64 size);
        template <class T>
        bool Put(const T& value) {
            static_assert(std::is_trivially_copyable<T>::value, "plain values only");
            return Put(&value, sizeof value);
        }

    private:
        int m_fd;
    };

    // Returns the child's exit status (0 for a finished call).
    using Work = std::function<int(Writer&)>;

    // Forks and runs `work` in the child. `failure` opens every report.
    IsolatedCall(const Work& work, std::string failure, const IsolationLimits& limits = {});
    // Kills and reaps a child still running.
    ~IsolatedCall();
    IsolatedCall(const IsolatedCall&) = delete;
    IsolatedCall& operator=(const IsolatedCall&) = delete;

    // Exactly `size` bytes of the result, or a report.
    void Read(void* to, UInt64 size);
    template <class T>
    T Get() {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        T value;
        Read(&value, sizeof value);
        return value;
    }
    // The result must end here and the child exit with status 0. A caller
    // that refuses what it read simply reports: the destructor ends the
    // child.
    void Finish();
    // Reports a result that breaks what the caller expects (a field out of
    // range), after ending the child.
    [[noreturn]] void Malformed(const std::string& why) { Fail(why); }

    int Pid() const { return m_pid; }

private:
    [[noreturn]] void Fail(const std::string& why);
    [[noreturn]] void EndedEarly();
    // Waits for the child (killing it first, or at the deadline); returns
    // its wait status.
    int Reap(bool kill_first);
    int MillisecondsLeft() const;

    std::string m_failure;
    int m_pid = -1;
    int m_fd = -1;
    long long m_deadline_ms = 0;
    int m_wall_seconds = 0;
};

}  // namespace kzr::Img
