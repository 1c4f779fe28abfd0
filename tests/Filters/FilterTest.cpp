/*
 * Checks the base behaviour that filters share: when BufFilter calls Process, how windows and
 * counts move, who owns an attached filter, and what the defaults throw. An input filter fills its
 * window when it is asked for data and has none left, while an output filter offers its whole
 * buffer and passes bytes on at a flush. Filters form a chain in which each one owns the next, and
 * Tracked makes the destructions countable.
 */
#include "Filters/Filter.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::ChunkSource;
using testing::StringSink;

// Counts its destructions through a shared counter.
class Tracked : public ChunkSource {
public:
    // The base gets no data and a window of 4. A null `attached` leaves the filter alone;
    // otherwise ownership moves into the chain.
    Tracked(int* deaths, FilterPtr attached = nullptr) : ChunkSource("", 4), m_deaths(deaths) {
        if (attached) AttachFilter(std::move(attached));
    }
    // The counter must outlive the filter, so the tests declare it before any Tracked object.
    ~Tracked() override { ++*m_deaths; }
    const char* GetName() const override { return "FlateDecode"; }

private:
    int* m_deaths;
};

TEST(BufFilter, InputDecodesOnFirstBeginAndAgainAtTheEnd) {
    ChunkSource s("abcdef", 4);
    EXPECT_EQ(s.m_process_calls, 0);  // not at construction
    EXPECT_EQ(s.Size(), 4u);
    EXPECT_EQ(s.m_process_calls, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Begin()), 4), "abcd");
    s.Consume(4);
    EXPECT_EQ(s.Size(), 2u);
    s.Consume(2);
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Size(), 0u);  // every later call asks Process again
    // Two calls delivered "abcd" and "ef", and each of the two Size calls at the end made one
    // more.
    EXPECT_EQ(s.m_process_calls, 4);
    EXPECT_EQ(s.Count(), 6u);
    // SetCount returns the count it replaces and leaves the new one in place.
    EXPECT_EQ(s.SetCount(5), 6u);
    EXPECT_EQ(s.Count(), 5u);
}

TEST(BufFilter, OutputOffersItsWholeBufferWithoutProcess) {
    StringSink sink(8);
    EXPECT_EQ(sink.Size(), 8u);
    EXPECT_EQ(sink.m_process_calls, 0);
    std::memcpy(sink.Begin(), "xyz", 3);
    // On an output filter Consume marks bytes as written, which is why the count rises.
    sink.Consume(3);
    EXPECT_EQ(sink.Count(), 3u);
    EXPECT_TRUE(sink.m_out.empty());  // nothing reaches the sink before a flush
    sink.Flush();
    EXPECT_EQ(sink.m_out, "xyz");
}

TEST(Filter, AttachReleaseAndSourceOfAChain) {
    int deaths = 0;
    auto* third = new Tracked(&deaths);
    auto* second = new Tracked(&deaths, FilterPtr(third));
    Tracked head(&deaths, FilterPtr(second));
    // The chain is head, second, third; the source is its last member, and a filter with nothing
    // attached is its own source.
    EXPECT_EQ(head.GetSourceFilter(), third);
    EXPECT_EQ(third->GetSourceFilter(), third);

    head.AttachFilter(FilterPtr(second));  // the one already attached: nothing destroyed
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(head.GetAttachedFilter(), second);

    FilterPtr released = second->ReleaseAttachedFilter();
    EXPECT_EQ(released.get(), third);
    EXPECT_EQ(second->GetAttachedFilter(), nullptr);
    head.AttachFilter(std::move(released));  // replaces `second`, which dies alone
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(head.GetSourceFilter(), third);
}

TEST(Filter, DefaultsThrowTheirMessages) {
    ChunkSource s("", 4);
    // Runs a call and returns the message it threw, so that each check fits on one line; "no
    // throw" matches none of the expected texts.
    auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetConditionalExpression(), "false");
            return e.GetMessage();
        }
        return "no throw";
    };
    EXPECT_EQ(message([&] { s.Seek(0, e_begin); }), "Seek is not supported by this filter");
    EXPECT_EQ(message([&] { s.Tell(); }), "Tell is not supported by this filter");
    EXPECT_EQ(message([&] { s.Truncate(0); }), "Truncate() is not supported by this filter");
    EXPECT_EQ(message([&] { s.SetReadMode(true); }), "Not supported call");
    int deaths = 0;
    Tracked flate(&deaths);
    EXPECT_EQ(message([&] { flate.CreateInputIterator(); }),
              "CreateInputIterator() is not supported by this filter (\"FlateDecode\")");
    // FileSize fails with the iterator's message, not one of its own.
    EXPECT_EQ(message([&] { flate.FileSize(); }),
              "CreateInputIterator() is not supported by this filter (\"FlateDecode\")");
    // A filter that cannot seek gives size 0 here, where the calls above throw.
    EXPECT_EQ(GetSeekableSize(s), 0);
    EXPECT_FALSE(s.CanSeek());
    EXPECT_STREQ(s.GetDecodeName(), "ChunkSource");
}

// Shows where the window starts.
struct WindowSource : ChunkSource {
    using ChunkSource::ChunkSource;
    unsigned char* Window() const { return mp_begin; }
};

TEST(BufFilter, ExternalBufferKeepsTheWindowOffset) {
    unsigned char big[32] = {}, small[4] = {};
    WindowSource a("0123456789abcdef", 16);
    a.Size();
    a.Consume(10);
    // The 10 bytes consumed carry over as an offset into the new buffer, and the last argument
    // becomes the number of bytes available.
    a.SetExternalBuffer(big, sizeof big, 5);
    EXPECT_EQ(a.Window(), big + 10);
    EXPECT_EQ(a.Size(), 5u);

    WindowSource b("0123456789ab", 12);
    b.Size();
    b.Consume(10);
    // The offset of 10 does not fit 4 bytes, so the window starts at the buffer's end.
    b.SetExternalBuffer(small, sizeof small, 0);  // clipped to the shorter buffer
    EXPECT_EQ(b.Window(), small + 4);
}

}  // namespace
}  // namespace kzr::Filters
