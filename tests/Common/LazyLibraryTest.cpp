// A library opened at first use: its functions bound once, from any number
// of threads, and every way it can fail to open or bind, with the reason.
#include "Common/LazyLibrary.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::Common {
namespace {

// zlib is on every machine the program runs on.
struct ZlibTable {
    // The pointer types must match zlib's own declarations, since the calls go through them.
    const char* (*version)();
    unsigned long (*crc)(unsigned long, const unsigned char*, unsigned);
};

// The count is never reset, so another test that got as far as running BindZlib would upset the
// expected 1.
std::atomic<int> g_binds{0};

bool BindZlib(const LibrarySymbols& symbol, ZlibTable& t, std::string&) {
    ++g_binds;
    // The lookups stop at the first one that fails, and the binder then returns false without
    // giving a reason of its own.
    return symbol("zlibVersion", t.version) && symbol("crc32", t.crc);
}

// The first lookup succeeds and the second fails, so the table is half filled when the binder
// gives up. Get must return null and not that table.
bool BindMissingFunction(const LibrarySymbols& symbol, ZlibTable& t, std::string&) {
    return symbol("zlibVersion", t.version) && symbol("kzr_no_such_function", t.crc);
}

// Text set here becomes the reported reason, in place of the general one about a lacking function.
bool BindWithReason(const LibrarySymbols&, ZlibTable&, std::string& failure) {
    failure = "the library refused to start";
    return false;
}

TEST(LazyLibraryTest, BindsOnceFromManyThreadsAndTheFunctionsWork) {
    LazyLibrary<ZlibTable> library("libz.so.1", BindZlib);
    std::vector<std::thread> threads;
    std::atomic<int> bound{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // Eight threads may race to the first Get. A thread that does not do the binding must
            // still receive the finished table, not null.
            if (library.Get()) ++bound;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bound.load(), 8);
    EXPECT_EQ(g_binds.load(), 1);
    const ZlibTable* zlib = library.Get();
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(std::strncmp(zlib->version(), "1.", 2), 0);
    const unsigned char text[] = "123456789";
    // The length 9 leaves out the terminating zero of the array.
    EXPECT_EQ(zlib->crc(0, text, 9), 0xCBF43926ul);  // the CRC-32 check value
    EXPECT_TRUE(library.Failure().empty());
}

TEST(LazyLibraryTest, EachFailureGivesNullAndItsReason) {
    LazyLibrary<ZlibTable> absent("libkzr-not-installed.so.0", BindZlib);
    EXPECT_EQ(absent.Get(), nullptr);
    EXPECT_NE(absent.Failure().find("libkzr-not-installed.so.0"), std::string::npos) << absent.Failure();
    EXPECT_EQ(absent.Get(), nullptr);  // not tried again

    LazyLibrary<ZlibTable> missing("libz.so.1", BindMissingFunction);
    EXPECT_EQ(missing.Get(), nullptr);
    EXPECT_EQ(missing.Failure(), "libz.so.1 lacks a function the program calls");

    LazyLibrary<ZlibTable> refused("libz.so.1", BindWithReason);
    EXPECT_EQ(refused.Get(), nullptr);
    EXPECT_EQ(refused.Failure(), "the library refused to start");
    try {
        // Where Get returns null, Require throws, and puts the name passed to it in front of the
        // stored reason.
        refused.Require(ReportSite{"", 0, "", ""}, "The checker");
        ADD_FAILURE() << "Require gave a table";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("The checker could not start: the library refused to start"),
                  std::string::npos)
            << e.GetMessage();
    }
}

}  // namespace
}  // namespace kzr::Common
