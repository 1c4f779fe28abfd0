// The client-callback filter: reads and seeks through the callbacks, the
// errors of a callback that fails or answers too much, and the release of
// the callbacks with the last filter over them.
#include "Filters/CWrapFilterBase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FilterTestUtil.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::Pattern;
using testing::ReadAll;

// Data behind the callbacks, with a read that can be told to misbehave.
struct ClientData {
    std::string bytes;
    Int64 forced_answer = 0;  // non-zero: read_at answers this instead
    int releases = 0;
    int reads = 0;

    CWrapCallbacks Callbacks() {
        CWrapCallbacks c;
        c.user_data = this;
        c.read_at = [](void* user, UInt64 offset, unsigned char* buffer, UInt64 size) -> Int64 {
            auto& d = *static_cast<ClientData*>(user);
            ++d.reads;
            if (d.forced_answer) return d.forced_answer;
            if (offset >= d.bytes.size()) return 0;
            const UInt64 n = std::min<UInt64>(size, d.bytes.size() - offset);
            std::memcpy(buffer, d.bytes.data() + offset, n);
            return static_cast<Int64>(n);
        };
        c.size = [](void* user) -> Int64 { return static_cast<Int64>(static_cast<ClientData*>(user)->bytes.size()); };
        c.release = [](void* user) { ++static_cast<ClientData*>(user)->releases; };
        return c;
    }
};

TEST(CWrapFilterBase, ReadsSeeksAndIteratesThroughTheCallbacks) {
    ClientData data;
    data.bytes = Pattern(3 * CWrapFilterBase::kBufferSize + 17);
    auto owned = std::make_unique<CWrapFilterBase>(data.Callbacks());
    CWrapFilterBase& f = *owned;
    EXPECT_TRUE(f.IsInputFilter());
    EXPECT_TRUE(f.CanSeek());
    EXPECT_EQ(ReadAll(f), data.bytes);
    EXPECT_EQ(f.Tell(), static_cast<Int64>(data.bytes.size()));

    f.Seek(-5, e_end);
    EXPECT_EQ(f.Tell(), static_cast<Int64>(data.bytes.size() - 5));
    EXPECT_EQ(ReadAll(f), data.bytes.substr(data.bytes.size() - 5));
    f.Seek(100, e_begin);
    ASSERT_GE(f.Size(), 10u);
    f.Consume(10);
    EXPECT_EQ(f.Tell(), 110);
    f.Seek(-10, e_cur);
    EXPECT_EQ(ReadAll(f, 4), data.bytes.substr(100, 4));
    // The end itself is a position; one past it is not, nor before 0.
    f.Seek(0, e_end);
    EXPECT_EQ(f.Size(), 0u);
    for (auto [offset, origin] : {std::pair<Int64, int>{1, e_end}, {-1, e_begin}, {-1000000, e_cur}}) {
        EXPECT_EQ(CatchReport([&, o = offset, g = origin] { f.Seek(o, g); }).message, "Seek failed");
    }

    // A stream length counts from the window's start, a full window is cut
    // to it, and what was cut is read again once allowed.
    f.Seek(50, e_begin);
    ASSERT_GT(f.Size(), 5u);
    f.SetStreamLength(5);
    EXPECT_EQ(ReadAll(f), data.bytes.substr(50, 5));
    f.SetStreamLength(200);
    EXPECT_EQ(ReadAll(f), data.bytes.substr(55, 200));
    f.Seek(0, e_begin);
    EXPECT_EQ(f.Size(), 0u);
    f.SetStreamLength(~UInt64{0});

    // An iterator starts at 0 with a position of its own.
    FilterPtr other = f.CreateInputIterator();
    f.Seek(7, e_begin);
    EXPECT_EQ(ReadAll(*other, 3), data.bytes.substr(0, 3));
    EXPECT_EQ(ReadAll(f, 3), data.bytes.substr(7, 3));
    // The callbacks are released once, with the last filter over them.
    owned.reset();
    EXPECT_EQ(data.releases, 0);
    EXPECT_EQ(ReadAll(*other, 2), data.bytes.substr(3, 2));
    other.reset();
    EXPECT_EQ(data.releases, 1);
}

TEST(CWrapFilterBase, CallbackFailuresAreErrors) {
    ClientData data;
    data.bytes = "%PDF-1.7";
    for (Int64 answer : {Int64{-1}, static_cast<Int64>(CWrapFilterBase::kBufferSize + 1)}) {
        SCOPED_TRACE(answer);
        data.forced_answer = answer;
        CWrapFilterBase f(data.Callbacks());
        EXPECT_EQ(CatchReport([&] { f.Size(); }).message, "The client filter failed to read at offset 0");
    }
    // Without a read or a size there is no filter, and nothing to release.
    data.releases = 0;
    CWrapCallbacks no_read = data.Callbacks();
    no_read.read_at = nullptr;
    CWrapCallbacks no_size = data.Callbacks();
    no_size.size = nullptr;
    for (const CWrapCallbacks& c : {no_read, no_size}) {
        EXPECT_EQ(CatchReport([&] { CWrapFilterBase f(c); }).message, "The client filter has no read callbacks");
    }
    EXPECT_EQ(data.releases, 0);
}

}  // namespace
}  // namespace kzr::Filters
