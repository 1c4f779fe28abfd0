// PNG encodings handed to a deferring sink and done later must give the
// bytes PNGCompress writes in place, and settings libpng refuses must keep
// failing in the call.
#include "Filters/PngDeferral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::ChunkSource;

// Collects written bytes; takes every encoding offered (when taking) and
// writes its file right after the bytes before it, at the end.
class DeferSink : public PngDeferringSink {
public:
    // The answer TakesPng gives is fixed for the sink's whole life, so one object stands either
    // for a sink that defers or for one that declines.
    explicit DeferSink(bool take) : PngDeferringSink(16), m_take(take) {}
    const char* GetName() const override { return "DeferSink"; }
    void Flush() override {
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    // Moves the bytes between mp_buf_begin and mp_begin into m_bytes and rewinds. After the rewind
    // a second call appends nothing, and the returned size offers the whole buffer for writing
    // again.
    UInt64 Process() override {
        m_bytes.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    bool TakesPng(UInt64 row_bytes) override {
        // Recorded before the answer, so a test can see that the offer was made even when it was
        // declined.
        m_offered = row_bytes;
        return m_take;
    }
    void DeferPng(PngRows rows) override {
        // The buffered bytes must reach m_bytes first, because its size becomes the place of the
        // file. After the text "before" that place is 6; without the flush the image would land
        // too early.
        Flush();
        m_jobs.emplace_back(m_bytes.size(), std::move(rows));
    }
    // The bytes with every taken file encoded into its place.
    std::string Resolved() const {
        std::string out;
        std::size_t at = 0;
        // Jobs stand in the order they were taken and m_bytes only grows, so the offsets never
        // fall and each gap is copied once.
        for (const auto& [offset, rows] : m_jobs) {
            out.append(m_bytes, at, offset - at);
            at = offset;
            MemoryFilter memory(64, false);
            FilterWriter writer(&memory);
            PNGCompressRows(writer, rows);
            writer.Flush();
            out.append(reinterpret_cast<const char*>(memory.GetBuffer()), memory.Count());
        }
        out.append(m_bytes, at, std::string::npos);
        return out;
    }
    std::size_t Taken() const { return m_jobs.size(); }
    UInt64 m_offered = 0;

private:
    bool m_take;
    std::string m_bytes;
    // Each offset counts bytes of m_bytes alone; the encoded files are not in there, so earlier
    // images do not shift later offsets.
    std::vector<std::pair<std::size_t, PngRows>> m_jobs;
};

// One image and how it reaches the encoder. bytes_per_row may differ from the packed row: 13
// one-bit pixels pack into 2 bytes, yet that case hands over 4 per row, 28 for its 7 rows.
struct Case {
    const char* what;
    UInt32 width, height;
    UInt64 bytes_per_row;
    int kind, bits;
    int entries;       // palette entries (palette kind)
    UInt64 delivered;  // bytes the reader has (rows short at the end)
    UInt64 window;     // reader window
    bool deferrable;
};

// The i / 13 term makes the pattern drift, so it does not simply repeat every 256 bytes and a
// misplaced row shows up. Equal lengths give equal bytes, which lets two runs be compared.
std::string Samples(UInt64 n) {
    std::string s(static_cast<std::size_t>(n), '\0');
    for (UInt64 i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + i / 13) & 0xFF);
    return s;
}

// Runs one call into the sink; the message of a failure, else empty.
std::string WriteOne(const Case& c, Filter& sink) {
    ChunkSource source(Samples(c.delivered), c.window);
    FilterReader reader(&source);
    FilterWriter writer(&sink);
    // These tables and the source end with this call, while Resolved encodes afterwards, so rows
    // that were taken must not point into them.
    std::vector<unsigned char> palette(768), trns(256);
    for (int i = 0; i < 768; ++i) palette[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 5);
    for (int i = 0; i < 256; ++i) trns[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i);
    try {
        writer.WriteString("before");
        PNGCompress(writer, reader, c.height, c.width, c.bytes_per_row, c.kind, 96, c.bits,
                    c.kind == 4 ? palette.data() : nullptr, c.kind == 4 ? trns.data() : nullptr, c.entries, -1);
        writer.WriteString("after");
        writer.Flush();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return std::string();
}

TEST(PngDeferralTest, DeferredFilesEqualTheFilesWrittenInPlace) {
    // The short delivery has 100 of 180 bytes: three rows of 30 and 10 bytes of the fourth.
    // Two-bit samples can index four palette entries, so five are too many.
    const Case cases[] = {
        {"gray 1-bit, one pixel", 1, 1, 1, 0, 1, 0, 1, 1, true},
        {"gray 1-bit, odd width, padded rows", 13, 7, 4, 0, 1, 0, 28, 3, true},
        {"gray 2-bit and 4-bit widths", 5, 3, 2, 0, 4, 0, 6, 64, true},
        {"gray 16-bit", 3, 2, 6, 0, 16, 0, 12, 5, true},
        {"gray+alpha 8-bit", 9, 4, 18, 1, 8, 0, 72, 7, true},
        {"RGB 8-bit, odd width", 33, 17, 99, 2, 8, 0, 99 * 17, 100, true},
        {"RGBA 16-bit", 4, 3, 32, 3, 16, 0, 96, 1000, true},
        {"palette 4-bit, 16 entries", 7, 5, 4, 4, 4, 16, 20, 2, true},
        {"palette 8-bit, 256 entries", 300, 2, 300, 4, 8, 256, 600, 4096, true},
        {"rows delivered short keep the last row's tail", 10, 6, 30, 2, 8, 0, 100, 7, true},
        {"nothing delivered", 8, 3, 8, 0, 8, 0, 0, 8, true},
        {"row bytes below the packed row", 6, 2, 3, 2, 8, 0, 6, 8, true},
        {"palette with too many entries for its depth", 4, 4, 2, 4, 2, 5, 8, 8, false},
        {"palette without entries", 4, 4, 4, 4, 8, 0, 16, 8, false},
        {"RGB at 4 bits", 4, 4, 8, 2, 4, 0, 32, 8, false},
        {"gray at 3 bits", 4, 4, 2, 0, 3, 0, 8, 8, false},
        {"no rows", 4, 0, 4, 0, 8, 0, 0, 8, false},
        {"no columns", 0, 4, 1, 0, 8, 0, 4, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::StringSink direct(16);
        const std::string direct_error = WriteOne(c, direct);
        DeferSink deferred(true);
        const std::string deferred_error = WriteOne(c, deferred);
        EXPECT_EQ(deferred_error, direct_error);
        EXPECT_EQ(deferred.Taken(), c.deferrable ? 1u : 0u);
        // After a failure just the messages are compared. A case marked as not deferrable may fail
        // or be written in place, as long as both sinks agree.
        if (direct_error.empty()) {
            EXPECT_EQ(deferred.Resolved(), direct.m_out);
        }
        if (c.deferrable) {
            EXPECT_TRUE(direct_error.empty());
        }
    }
}

TEST(PngDeferralTest, ASinkThatDeclinesGetsTheFileInPlace) {
    const Case c{"RGB", 16, 16, 48, 2, 8, 0, 48 * 16, 64, true};
    testing::StringSink direct(16);
    ASSERT_EQ(WriteOne(c, direct), "");
    DeferSink declining(false);
    ASSERT_EQ(WriteOne(c, declining), "");
    EXPECT_EQ(declining.Taken(), 0u);
    // The offer is the size of all rows together, 48 * 16 = 768, not of one row.
    EXPECT_EQ(declining.m_offered, 48u * 16u);
    EXPECT_EQ(declining.Resolved(), direct.m_out);
}

}  // namespace
}  // namespace kzr::Filters
