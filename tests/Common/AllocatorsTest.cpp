/*
 * Tests the allocator classes and the helpers built on them: reallocation, the failure report,
 * string copies and a deleter for shared pointers. RecordingAllocator supplies only the raw
 * allocate and release steps and logs them, so the tests see what the code of BasicAllocator above
 * it asks for and gives back. The AlignedNew64 tests use the process-wide new handler instead, and
 * one of them may run in a child process, because the address sanitizer would otherwise stop the
 * program.
 */
#include "Common/Allocators.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/AlignedNew.h"
#include "Common/Exception.h"
#include "Common/SlabPool.h"
#include "Common/StringRef.h"
#include "Support/ExceptionText.h"

namespace kzr {
namespace {

// Malloc underneath, with every call recorded; can be told to fail.
class RecordingAllocator : public BasicAllocator {
public:
    // The size is logged before the outcome is decided, so a refused request is counted too. For
    // size 0 one byte is taken, because malloc(0) may return null, which would look like a
    // failure.
    void* DoAllocate(std::size_t size) override {
        sizes.push_back(size);
        return fail ? nullptr : std::malloc(size == 0 ? 1 : size);
    }
    void DoDeallocate(void* address) override {
        released.push_back(address);
        std::free(address);
    }
    // Notes the site and passes the call on to the base class, through which the block still
    // reaches DoDeallocate. The file name is copied into a string and does not depend on the
    // caller's pointer.
    void Deallocate(void* address, const char* file, int line) override {
        release_file = file;
        release_line = line;
        BasicAllocator::Deallocate(address, file, line);
    }

    // Can be switched in the middle of a test, so that a first block succeeds and the next one
    // fails.
    bool fail = false;
    std::vector<std::size_t> sizes;
    // These addresses are already freed and serve only for comparison.
    std::vector<void*> released;
    std::string release_file;
    int release_line = 0;
};

TEST(Mallocator, InstanceIsOneObjectAndKeepsContentsThroughRealloc) {
    Mallocator& m = Mallocator::Instance();
    EXPECT_EQ(&m, &Mallocator::Instance());

    auto* p = static_cast<unsigned char*>(m.Allocate(64, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i);
    // The old pointer is invalid after a successful call, so p is overwritten at once; only the
    // first 64 bytes have defined contents.
    p = static_cast<unsigned char*>(m.Reallocate(p, 64, 4096, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], i);
    m.Deallocate(p, __FILE__, __LINE__);
}

TEST(AlignedAllocator, BlocksAre16ByteAligned) {
    AlignedAllocator<16u> a;
    for (std::size_t size : {1u, 15u, 16u, 17u, 100u, 4099u}) {
        void* p = a.Allocate(size, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
        // Writing the whole block lets the address sanitizer report one that is too short.
        std::memset(p, 0xAB, size);
        a.Deallocate(p, __FILE__, __LINE__);
    }
}

TEST(AlignedNew64, BlocksAre64ByteAlignedAndZeroGetsOneByte) {
    for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 4099u}) {
        void* p = AlignedNew64(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << size;
        // A request for 0 bytes still has to give one byte that can be written.
        std::memset(p, 0xAB, size == 0 ? 1 : size);
        // The block goes back through std::free, so AlignedNew64 must return a pointer that free
        // accepts and not one moved forward inside a larger block.
        std::free(p);
    }
}

// Global because a new handler is a plain function without arguments; a test has to reset it
// before it counts.
int g_new_handler_calls = 0;

// Lets go of itself on its third call, as a handler with nothing more to
// free does.
void GiveUpOnTheThirdCall() {
    // Without this step a loop that retries while a handler is installed would not end, since the
    // allocation keeps failing.
    if (++g_new_handler_calls == 3) std::set_new_handler(nullptr);
}

[[noreturn]] void ThrowFromHandler() { throw std::runtime_error("handler"); }

// The sanitizer's allocator stops the program on a size it cannot serve
// rather than failing the call, unless told otherwise when the program
// starts: there the case runs in a copy of this program started so.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFailingSizesAbort = true;
#else
constexpr bool kFailingSizesAbort = false;
#endif
// Set in the child's environment, it tells the test body to run the case itself and not to start
// yet another child.
constexpr char kFailingSizesChild[] = "KZR_ALIGNED_NEW_FAILING_SIZES";

// Runs this one case in a copy of the program whose allocator fails the
// call; its exit status (0 when the case passed).
int RunRetryCaseInChild() {
    // This link names the running program on Linux, whatever path or working directory it was
    // started with.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    std::string asan = "allocator_may_return_null=1";
    for (char** e = environ; *e; ++e) {
        const std::string item(*e);
        // The child runs the one case whole, whatever shard this run is.
        if (item.rfind("GTEST_", 0) == 0) continue;
        // 13 is the length of "ASAN_OPTIONS=". The user's options stay in front and the added one
        // comes last, where it overrides an earlier setting of the same name; "x=1" becomes
        // "x=1:allocator_may_return_null=1".
        if (item.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan = item.substr(13) + ":" + asan;
            continue;
        }
        env.push_back(item);
    }
    env.push_back("ASAN_OPTIONS=" + asan);
    env.push_back(std::string(kFailingSizesChild) + "=1");
    // Has to follow the name of the test below: a filter that matches nothing runs no test, and
    // the child would then prove nothing.
    const std::string filter = "--gtest_filter=AlignedNew64.RetriesThroughTheNewHandlerWhileOneIsInstalled";
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    // The pointers are taken only once env is complete, because a later push_back could move the
    // strings and leave them dangling.
    for (std::string& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal gives 128 plus the signal number, such as 134 for SIGABRT, so a
    // crash cannot pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AlignedNew64, RetriesThroughTheNewHandlerWhileOneIsInstalled) {
    if (kFailingSizesAbort && !std::getenv(kFailingSizesChild)) {
        EXPECT_EQ(RunRetryCaseInChild(), 0) << "the case failed in the program started to fail allocations";
        return;
    }
    // A multiple of 64 just below the end of the range: rounding it up to the alignment cannot
    // wrap around to a small size, and no allocator can serve it.
    const std::size_t too_big = SIZE_MAX - 63;
    const std::new_handler before = std::set_new_handler(nullptr);
    // With no handler installed the first failure has to throw right away.
    EXPECT_THROW(AlignedNew64(too_big), std::bad_alloc);
    g_new_handler_calls = 0;
    std::set_new_handler(&GiveUpOnTheThirdCall);
    EXPECT_THROW(AlignedNew64(too_big), std::bad_alloc);
    // Three failed tries call the handler three times; the third call removes it, and the next
    // look finds none and throws.
    EXPECT_EQ(g_new_handler_calls, 3);
    // What the handler throws comes out as it is.
    std::set_new_handler(&ThrowFromHandler);
    EXPECT_THROW(AlignedNew64(too_big), std::runtime_error);
    // The handler belongs to the whole process, so the earlier one is put back for the tests that
    // follow.
    std::set_new_handler(before);
}

struct ReallocCase {
    std::size_t old_size;
    std::size_t new_size;
};

class DefaultReallocate : public ::testing::TestWithParam<ReallocCase> {};

// The copy covers the smaller size only; under the address sanitizer a copy
// of the old size into a smaller block would be reported.
TEST_P(DefaultReallocate, CopiesTheSmallerSizeAndReleasesTheOldBlock) {
    const ReallocCase c = GetParam();
    RecordingAllocator a;
    auto* old_block = static_cast<unsigned char*>(a.Allocate(c.old_size, __FILE__, __LINE__));
    // The pattern starts at 1, and with sizes up to 100 no byte is 0, so cleared memory cannot
    // pass for copied contents.
    for (std::size_t i = 0; i < c.old_size; ++i) old_block[i] = static_cast<unsigned char>(i + 1);

    auto* block = static_cast<unsigned char*>(
        a.Reallocate(old_block, c.old_size, c.new_size, __FILE__, __LINE__));
    // One entry for the original block and one for the new: the replacement is asked for once, at
    // exactly the new size.
    ASSERT_EQ(a.sizes.size(), 2u);
    EXPECT_EQ(a.sizes[1], c.new_size);
    ASSERT_EQ(a.released.size(), 1u);
    EXPECT_EQ(a.released[0], old_block);
    // When either size is 0 nothing is compared, and the case only checks the calls.
    const std::size_t kept = c.old_size < c.new_size ? c.old_size : c.new_size;
    for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(block[i], static_cast<unsigned char>(i + 1));
    a.Deallocate(block, __FILE__, __LINE__);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DefaultReallocate,
                         ::testing::Values(ReallocCase{100, 10},   // shrink
                                           ReallocCase{10, 100},   // grow
                                           ReallocCase{32, 32},    // same
                                           ReallocCase{0, 16},     // from an empty block
                                           ReallocCase{16, 0}));   // to an empty block

TEST(DefaultReallocate, FailureReportsAndKeepsTheOldBlock) {
    RecordingAllocator a;
    auto* old_block = static_cast<unsigned char*>(a.Allocate(8, __FILE__, __LINE__));
    // Copies the seven letters and the closing zero, which the string comparison after the failure
    // relies on.
    std::memcpy(old_block, "abcdefg", 8);
    a.fail = true;
    try {
        a.Reallocate(old_block, 8, 1000, __FILE__, __LINE__);
        FAIL() << "no throw";
    } catch (const Common::BadAllocException& e) {
        EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
        EXPECT_EQ(e.GetCode(), 1000);
    }
    // After a failed Reallocate the caller still owns the old block, which is why it is released
    // by hand at the end.
    EXPECT_TRUE(a.released.empty());
    EXPECT_STREQ(reinterpret_cast<char*>(old_block), "abcdefg");
    a.Deallocate(old_block, __FILE__, __LINE__);
}

// The shared allocation-failure report: the site's texts as given, the size
// as the code while it fits in 32 bits (as its bit pattern), -1 beyond.
TEST(ReportBadAlloc, CarriesTheSiteAndTheSizeAsCode) {
    struct Case {
        std::uint64_t size;
        int code;
    };
    // 0xFFFFFFFF has the bit pattern of -1, so it gives the same code as a size beyond 32 bits.
    const Case cases[] = {{0, 0}, {1000, 1000}, {0x80000000u, INT32_MIN}, {0xFFFFFFFFu, -1}, {0x100000000u, -1}};
    for (const Case& c : cases) {
        const support::ExceptionReport r =
            support::CatchReport([&] { ReportBadAlloc({"block != 0", 42, "src/Common/Here.cpp", "Grow"}, c.size); });
        EXPECT_EQ(r.type, "BadAllocException");
        EXPECT_EQ(r.condition, "block != 0");
        EXPECT_EQ(r.line, 42);
        // The site was given with its folders; only the last part of the path is reported.
        EXPECT_EQ(r.file, "Here.cpp");
        EXPECT_EQ(r.function, "Grow");
        EXPECT_EQ(r.message, "Bad Allocation");
        EXPECT_EQ(r.code, c.code) << c.size;
    }
}

TEST(AllocateStringCopy, CopiesWithAZeroByteBehind) {
    SlabAllocator slabs(4096);
    // Nine characters and the zero byte make 10, rounded up to 16. The other 16 in the expected
    // offset lie in front of the first allocation.
    const std::string text("font name");
    const StringRef copy = AllocateStringCopy(StringRef(text), slabs);
    EXPECT_NE(copy.data(), text.data());
    EXPECT_EQ(copy.size(), text.size());
    EXPECT_EQ(std::string(copy.data(), copy.size()), text);
    // The zero byte lies outside the reported size, so the view itself still ends with the text.
    EXPECT_EQ(copy.data()[copy.size()], '\0');
    // One allocation of length + 1 bytes (rounded to 8 by the slab).
    EXPECT_EQ(slabs.GetCurrentSlab()->m_free_offset, 16u + 16u);
}

TEST(AllocateStringCopy, EmptyViewAllocatesNothing) {
    RecordingAllocator a;
    const StringRef copy = AllocateStringCopy(StringRef(), a);
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(a.sizes.empty());
}

TEST(AllocateStringCopy, AllocatorWithoutMemoryIsReported) {
    RecordingAllocator a;
    a.fail = true;
    EXPECT_THROW(AllocateStringCopy(StringRef("abc"), a), Common::BadAllocException);
    // The refused request is logged as well: three characters and the zero byte.
    ASSERT_EQ(a.sizes.size(), 1u);
    EXPECT_EQ(a.sizes[0], 4u);
}

// Counts destructor calls in an int outside the object, which has to outlive it.
struct Tracked {
    explicit Tracked(int* destroyed) : m_destroyed(destroyed) {}
    ~Tracked() { ++*m_destroyed; }
    int* m_destroyed;
};

TEST(CustomAllocDeleter, DestroysAndGivesBackNamingTheReleasingSite) {
    RecordingAllocator a;
    int destroyed = 0;
    void* place = a.Allocate(sizeof(Tracked), __FILE__, __LINE__);
    // The deleter's site is the line where it is constructed, so the shared_ptr line has to follow
    // directly; even a comment in between would make the number wrong.
    const int line = __LINE__ + 1;
    std::shared_ptr<Tracked> p(new (place) Tracked(&destroyed), CustomAllocDeleter<Tracked>(&a));
    std::shared_ptr<Tracked> q = p;
    // q still shares the object, so nothing may be destroyed until it lets go too.
    p.reset();
    EXPECT_EQ(destroyed, 0);
    q.reset();
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(a.released.size(), 1u);
    // The object was built in place at the start of the block, so the address given back has to be
    // the one that was allocated.
    EXPECT_EQ(a.released[0], place);
    EXPECT_NE(a.release_file.find("AllocatorsTest.cpp"), std::string::npos);
    EXPECT_EQ(a.release_line, line);
}

}  // namespace
}  // namespace kzr
