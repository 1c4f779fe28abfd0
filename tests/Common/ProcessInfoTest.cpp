/*
 * Checks process queries, the log hook, the table of shared objects and the platform facts. Start
 * times from the process stat file are compared with an independent reading in Python, using a
 * child whose name is meant to confuse a parser. The log handler, the object table and the SIMD
 * limit are process-wide, so tests that change them have to undo or replace that state before they
 * end.
 */
#include "Common/ProcessInfo.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <csignal>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/PlatformInfo.h"
#include "Common/ProcessIdentity.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr {
namespace {

TEST(ProcessInfoTest, RunningProcessIsRunningAndHasAStartTime) {
    EXPECT_TRUE(IsProcessRunning(static_cast<Int32>(getpid())));
    EXPECT_GT(GetProcessStartTicks(static_cast<Int32>(getpid())), 0u);
    // A parent started no later than its child.
    EXPECT_LE(GetProcessStartTicks(static_cast<Int32>(getppid())),
              GetProcessStartTicks(static_cast<Int32>(getpid())));
}

TEST(ProcessInfoTest, IdsOfNoProcessAreNotRunning) {
    // Zero and negative values name no single process, and INT_MAX lies above any id that Linux
    // hands out.
    for (Int32 id : {0, -1, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(IsProcessRunning(id)) << id;
        EXPECT_EQ(GetProcessStartTicks(id), 0u) << id;
    }
}

TEST(ProcessInfoTest, ReapedChildIsNoLongerRunning) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, so it neither flushes copied output buffers nor runs the test
    // program's exit handlers.
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is reaped, an ended child still occupies its id; only after this call has the
    // process gone.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(IsProcessRunning(static_cast<Int32>(child)));
}

TEST(ProcessInfoTest, CommandNameWithSpacesAndParenthesesDoesNotShiftTheFields) {
    const UInt64 before = GetProcessStartTicks(static_cast<Int32>(getpid()));
    // The kernel writes at most 16 bytes, terminator included, so the array always holds a
    // terminated name.
    char old_name[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, old_name), 0);
    // The name appears in brackets within the stat line, so counting words from the start, or from
    // the first ")", would land on a wrong field.
    ASSERT_EQ(prctl(PR_SET_NAME, "a) b (c) d e f"), 0);
    const UInt64 during = GetProcessStartTicks(static_cast<Int32>(getpid()));
    // The old name is restored before the check, so a failure does not leave the odd one in place.
    prctl(PR_SET_NAME, old_name);
    EXPECT_EQ(during, before);
}

// Python reads the same stat files its own way: field 22 counted after the
// last ")", for this process, its parent, process 1, a child whose command
// name holds ") " and an id that no process has.
TEST(ProcessInfoTest, StartTicksAreThoseThatPythonReads) {
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "x) y 1 2 3");
        // The byte is sent after the renaming, so once the parent has read it the child's name is
        // known to be set.
        const char byte = 1;
        (void)!write(ready[1], &byte, 1);
        // Keeps the child alive, with its stat file readable, until the parent kills it.
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    const std::vector<Int32> ids = {static_cast<Int32>(getpid()), static_cast<Int32>(getppid()), 1,
                                    static_cast<Int32>(child), INT_MAX};
    // After the last ")" and a space the first word is field 3, so field 22 has index 19. An id
    // without a stat file prints 0, matching what GetProcessStartTicks gives for it.
    std::vector<std::string> argv = {support::Python(), "-c",
                                     "import sys\n"
                                     "for pid in sys.argv[1:]:\n"
                                     "    try:\n"
                                     "        data = open('/proc/%s/stat' % pid, 'rb').read()\n"
                                     "    except OSError:\n"
                                     "        print(0)\n"
                                     "        continue\n"
                                     "    print(int(data[data.rindex(b')') + 2:].split()[19]))\n"};
    for (Int32 id : ids) argv.push_back(std::to_string(id));
    const support::CommandResult r = support::RunCommand(argv);
    std::vector<UInt64> ours;
    for (Int32 id : ids) ours.push_back(GetProcessStartTicks(id));
    // Both readings are finished by now, and they needed the child alive. It is killed and reaped
    // before the first check of the result, so a failing assertion leaves no process behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(r.ran && r.status == 0) << r.output;

    std::istringstream lines(r.output);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        unsigned long long expected = 0;
        ASSERT_TRUE(lines >> expected) << r.output;
        EXPECT_EQ(ours[i], expected) << ids[i];
    }
    // Index 3 is the child. Without this check two readings that both failed with 0 would count as
    // equal.
    EXPECT_NE(ours[3], 0u);
}

}  // namespace
}  // namespace kzr

namespace kzr {
namespace {

// Records what the hook delivers and how many calls are inside at the same time. With m_throw set
// it throws after counting, so a test can tell that the call arrived even though it failed.
class CountingHandler : public LogHandler {
public:
    const char* RefCountedClassName() const override { return "CountingHandler"; }
    void Log(UInt32 level, StringRef message, StringRef detail) override {
        const int inside = ++m_inside;
        // A second thread entering before the first has left would raise this to 2.
        if (inside > m_most_inside) m_most_inside = inside;
        m_last_level = level;
        m_last_message = message.ToString();
        m_detail_empty = detail.empty();
        ++m_calls;
        // Lowered before the throw, so a failing call does not leave the counter raised.
        --m_inside;
        if (m_throw) throw std::runtime_error("handler failed");
    }
    std::atomic<int> m_inside{0};
    int m_most_inside = 0;
    std::atomic<int> m_calls{0};
    UInt32 m_last_level = 0;
    std::string m_last_message;
    bool m_detail_empty = false;
    bool m_throw = false;
};

TEST(LogHookTest, MessagesReachTheInstalledHandlerOnlyAndItsExceptionsStayThere) {
    LogMessage(4, StringRef("nobody listens"));  // no handler: nothing happens

    auto* handler = new CountingHandler;
    // This reference keeps the handler and its counters readable after the hook has let go of it.
    // With the hook's own reference the count is 2.
    handler->AddRef();  // the test's own reference
    SetLogHandler(handler);
    EXPECT_EQ(handler->GetRefCount(), 2);
    LogMessage(4, StringRef("XRef reference loop"));
    EXPECT_EQ(handler->m_calls.load(), 1);
    EXPECT_EQ(handler->m_last_level, 4u);
    EXPECT_EQ(handler->m_last_message, "XRef reference loop");
    EXPECT_TRUE(handler->m_detail_empty);

    handler->m_throw = true;
    // The exception ends inside LogMessage, while the raised call count shows that the handler did
    // run.
    EXPECT_NO_THROW(LogMessage(1, StringRef("again")));
    EXPECT_EQ(handler->m_calls.load(), 2);

    SetLogHandler(nullptr);  // the hook's reference goes
    EXPECT_EQ(handler->GetRefCount(), 1);
    LogMessage(1, StringRef("after"));
    EXPECT_EQ(handler->m_calls.load(), 2);
    handler->Release();
}

TEST(LogHookTest, ConcurrentMessagesNeverRunTheHandlerTwiceAtOnce) {
    auto* handler = new CountingHandler;
    handler->AddRef();
    SetLogHandler(handler);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) LogMessage(2, StringRef("m"));
        });
    }
    for (auto& thread : threads) thread.join();
    SetLogHandler(nullptr);
    // All 4000 messages arrive: overlapping callers wait their turn and none is dropped.
    EXPECT_EQ(handler->m_calls.load(), 8 * 500);
    EXPECT_EQ(handler->m_most_inside, 1);
    handler->Release();
}

TEST(SharedObjectTableTest, InitReplacesTheTableAndReleasesItsReferences) {
    auto object = std::make_shared<int>(7);
    // A weak pointer watches the object without keeping it alive, so it expires when the table
    // gives up its reference.
    std::weak_ptr<int> watch = object;
    InitSharedObjectTable(4);
    // Moving leaves the table as the only owner; a copy kept here would hide whether the table
    // releases it.
    AddSharedObject(1, std::move(object));
    EXPECT_EQ(GetSharedObjectTableSize(), 1u);
    EXPECT_EQ(GetSharedObjectTableCapacity(), 4u);
    EXPECT_FALSE(watch.expired());

    InitSharedObjectTable(0);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(GetSharedObjectTableSize(), 0u);
    EXPECT_EQ(GetSharedObjectTableCapacity(), 0u);

    // The largest 64-bit count cannot be allocated, and the request has to fail with this
    // exception without disturbing the present table.
    EXPECT_THROW(InitSharedObjectTable(~UInt64{0}), StorageCapacityException);
    EXPECT_EQ(GetSharedObjectTableCapacity(), 0u);  // the table in place stays
}

TEST(PlatformFactsTest, LinuxOnX86_64WithSse2) {
    EXPECT_EQ(Common::GetPlatformCode(), 6);
    EXPECT_STREQ(Common::GetPlatformName(), "Linux");
#if defined(__x86_64__)
    EXPECT_EQ(Common::GetArchitectureCode(), 2);
    EXPECT_STREQ(Common::GetArchitectureName(), "AMD64");
    // The level stands for facts of the processor: leaf 1 reports SSE2 in
    // bit 26 of d, SSSE3 and SSE4.1 in bits 9 and 19 of c; leaf 7 AVX2 in
    // bit 5 of b; leaf 0 the highest leaf and a 12-letter vendor name.
    const Common::CpuIdRegisters leaf0 = Common::CpuId(0, 0);
    EXPECT_GE(leaf0.a, 1u);
    EXPECT_NE(leaf0.b | leaf0.c | leaf0.d, 0u);
    const Common::CpuIdRegisters leaf1 = Common::CpuId(1, 0);
    EXPECT_NE(leaf1.d & (1u << 26), 0u);
    const int level = Common::GetSimdLevel();
    EXPECT_EQ(level, Common::GetDetectedSimdLevel());
    EXPECT_GE(level, 1);
    EXPECT_LE(level, 3);
    // Level 2 needs both bits: a processor with SSSE3 but not SSE4.1 stays at level 1.
    EXPECT_EQ(level >= 2, (leaf1.c & (1u << 9)) != 0 && (leaf1.c & (1u << 19)) != 0);
    // This is checked in one direction only: level 3 implies the AVX2 bit, but the bit alone is
    // not required to give level 3.
    if (level == 3) {
        EXPECT_NE(Common::CpuId(7, 0).b & (1u << 5), 0u);
    }
#endif
}

TEST(PlatformFactsTest, TheLimitCapsTheLevelUntilLifted) {
    const int detected = Common::GetDetectedSimdLevel();
    // The smaller of limit and detected level applies. With a detected level of 2 the five limits
    // give 0, 1, 2, 2 and 2, so a high limit cannot raise the level.
    for (int limit : {0, 1, 2, 3, 7}) {
        Common::SetSimdLevelLimit(limit);
        EXPECT_EQ(Common::GetSimdLevel(), std::min(limit, detected)) << limit;
        EXPECT_EQ(Common::GetDetectedSimdLevel(), detected) << limit;
    }
    // A negative limit lifts the cap. Left in place, the cap would reach later tests, as it
    // applies to the whole process.
    Common::SetSimdLevelLimit(-1);
    EXPECT_EQ(Common::GetSimdLevel(), detected);
}

TEST(ProcessStartTest, StartTimeIsTheIdentitysAndNoLaterThanNow) {
    const Int64 start = GetProcessStartTime();
    EXPECT_GT(start, 1600000000);
    EXPECT_LE(start, static_cast<Int64>(std::time(nullptr)));
    // The time in the identity text and the one returned here have to be the same value, not two
    // readings of the clock that could differ by a second.
    EXPECT_EQ(GetProcessInstanceId(), std::to_string(getpid()) + "-" + std::to_string(start));
}

}  // namespace
}  // namespace kzr
