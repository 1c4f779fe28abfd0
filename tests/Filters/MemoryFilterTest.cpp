/*
 * Exercises MemoryFilter as a growing output buffer, as a read-only input and in the switch
 * between the two, then ChainedFilter, which reads several filters as one. A typical test writes
 * through a FilterWriter, calls SetAsInputFilter, which restarts at offset 0, and reads everything
 * back. The mode changes what the same calls mean: for output, Size is the room left in the buffer
 * and seeking past the data is allowed, while for input, Size is the data left and the data length
 * is the limit.
 */
#include "Filters/MemoryFilter.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Filters/ChainedFilter.h"
#include "Filters/FilterWriter.h"
#include "FilterTestUtil.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::ReadAll;

// The step of 7 shares no factor with 26, so the letters run through the whole alphabet before
// repeating: a, h, o, v, c and so on. Different salts give shifted sequences, which makes bytes
// from two sources distinguishable.
std::string Pattern(std::size_t n, int salt = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + salt) % 26);
    return s;
}

// Each call uses a fresh writer, so the bytes land at the filter's current position. Tests rely on
// this when they Seek between two calls.
void Write(Filter& f, const std::string& bytes) {
    FilterWriter w(&f);
    w.WriteBuffer(bytes.data(), bytes.size());
    w.Commit();
}

// An input memory filter holding `bytes`, filled the way creators do.
MemoryFilter InputOf(const std::string& bytes) {
    MemoryFilter f(bytes.size(), true);
    if (!bytes.empty()) std::memcpy(f.GetBuffer(), bytes.data(), bytes.size());
    // The returned copy shares the buffer of the local filter, so the bytes outlive it, and
    // reading starts at 0.
    return MemoryFilter(f);
}

TEST(MemoryFilter, SmallOutputGetsTheMinimumBuffer) {
    MemoryFilter f(10, false);
    EXPECT_STREQ(f.GetName(), "MemoryFilter");
    // Ten bytes were asked for but 64 are offered; FileSize stays 0 because room in the buffer is
    // not data.
    EXPECT_EQ(f.Size(), 64u);
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_TRUE(f.CanSeek());
    EXPECT_TRUE(f.CanSwitchReadMode());
    EXPECT_TRUE(f.GetFilePath().Empty());  // the shared empty path of filters
    EXPECT_EQ(&f.GetFilePath(), &f.CreateInputIterator()->GetFilePath());
}

TEST(MemoryFilter, WritesGrowThenReadBackExactly) {
    MemoryFilter f(64, false);
    const std::string data = Pattern(100);
    Write(f, data);
    EXPECT_EQ(f.Count(), 100u);
    EXPECT_EQ(f.Tell(), 100);
    EXPECT_EQ(f.FileSize(), 100);
    // 128 - 100 leaves 28 bytes of room.
    EXPECT_EQ(f.Size(), 28u);  // the buffer doubled to 128
    f.SetAsInputFilter();
    EXPECT_EQ(ReadAll(f), data);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.FileSize(), 100);
    EXPECT_EQ(f.Count(), 100u);
}

TEST(MemoryFilter, InputShowsOnlyTheCreatorsBytes) {
    MemoryFilter f(10, true);
    std::memcpy(f.GetBuffer(), "0123456789", 10);
    // The buffer may be larger than what was asked for, but reading must end after the 10 bytes
    // the creator announced.
    EXPECT_EQ(ReadAll(f), "0123456789");
    EXPECT_EQ(f.FileSize(), 10);
    MemoryFilter empty(0, true);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.CreateInputIterator()->Size(), 0u);
}

TEST(MemoryFilter, OutputSeekPastTheEndGrowsOnTheNextWrite) {
    MemoryFilter f(64, false);
    Write(f, "head");
    // The seek moves the position without adding data. After the one-byte write the data length is
    // 5001, and 6024 - 5001 leaves 1023 bytes of room. The skipped bytes 4 to 4999 must read as
    // zero.
    f.Seek(5000, e_begin);
    EXPECT_EQ(f.Tell(), 5000);
    EXPECT_EQ(f.Size(), 1024u);  // the write that follows grows the buffer to 6024
    Write(f, "x");
    EXPECT_EQ(f.FileSize(), 5001);
    EXPECT_EQ(f.Tell(), 5001);
    EXPECT_EQ(f.Size(), 1023u);
    f.SetAsInputFilter();
    const std::string all = ReadAll(f);
    EXPECT_EQ(all, "head" + std::string(4996, '\0') + "x");
}

TEST(MemoryFilter, GapBehindAnOutputSeekReadsAsZero) {
    MemoryFilter f(64, false);
    Write(f, Pattern(40));
    // Truncating leaves old letters in the buffer behind offset 10. They must be cleared when the
    // write at 30 turns bytes 10 to 29 into data again.
    f.Truncate(10);
    f.Seek(30, e_begin);  // inside the buffer, behind the data
    Write(f, "z");
    f.SetAsInputFilter();
    EXPECT_EQ(ReadAll(f), Pattern(10) + std::string(20, '\0') + "z");
}

// One seek on a filter holding 20 bytes. An input starts at position 0 and an output at 20, where
// its writing stopped; tell is the position expected afterwards, which for a refused seek is the
// starting one.
struct SeekCase {
    const char* what;
    bool input;
    Int64 offset;
    int origin;
    const char* failed;  // condition of the refusal, or null
    Int64 tell;
};

// The condition strings show which bound refused the seek. An unknown origin is refused at the
// lower bound in both modes, and offsets that would overflow are refused on the side they point
// to. For output, e_end counts from the data, not from the buffer: 20 + 2 gives 22.
const SeekCase kSeekCases[] = {
    {"input: to the data length", true, 20, e_begin, nullptr, 20},
    {"input: one past the data", true, 21, e_begin, "new_pos<=mp_buf_end", 0},
    {"input: back from the end", true, -5, e_end, nullptr, 15},
    {"input: before the start", true, -1, e_begin, "mp_buf_begin<=new_pos", 0},
    {"input: unknown origin", true, 0, 7, "mp_buf_begin<=new_pos", 0},
    {"input: wrapping offset", true, LLONG_MAX, e_end, "new_pos<=mp_buf_end", 0},
    {"output: past the buffer", false, 100000, e_begin, nullptr, 100000},
    {"output: end is the data length", false, 2, e_end, nullptr, 22},
    {"output: relative to the write position", false, -4, e_cur, nullptr, 16},
    {"output: before the start", false, -21, e_end, "mp_buf_begin<=new_pos", 20},
    {"output: unknown origin", false, 0, -1, "mp_buf_begin<=new_pos", 20},
    {"output: wrapping offset", false, LLONG_MIN, e_cur, "mp_buf_begin<=new_pos", 20},
};

TEST(MemoryFilter, SeekTable) {
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.what);
        MemoryFilter f(0, false);
        Write(f, Pattern(20));
        if (c.input) f.SetAsInputFilter();
        const auto r = CatchReport([&] { f.Seek(c.offset, c.origin); });
        EXPECT_EQ(r.thrown, c.failed != nullptr);
        if (c.failed) {
            EXPECT_EQ(r.message, "File seek failed");
            EXPECT_EQ(r.condition, c.failed);
        }
        EXPECT_EQ(f.Tell(), c.tell);
    }
}

TEST(MemoryFilter, OverwriteKeepsTheLongestDataLength) {
    MemoryFilter f(64, false);
    Write(f, "abcdefgh");
    f.Seek(2, e_begin);
    Write(f, "XY");
    // Writing two bytes at offset 2 leaves the position at 4, but the data still reaches to 8; the
    // length must not shrink to the position.
    EXPECT_EQ(f.Count(), 8u);
    EXPECT_EQ(f.Tell(), 4);
    f.SetAsInputFilter();
    EXPECT_EQ(ReadAll(f), "abXYefgh");
}

TEST(MemoryFilter, TruncateKeepsThePosition) {
    MemoryFilter f(64, false);
    Write(f, Pattern(100));
    // When data is cut, the result is the smaller of position and new length: 40 with the position
    // at 100, and 4 below with the position at 4. Tell is left alone even where it now lies behind
    // the data.
    EXPECT_EQ(f.Truncate(40), 40);
    EXPECT_EQ(f.Count(), 40u);
    EXPECT_EQ(f.Tell(), 100);
    f.Seek(4, e_begin);
    EXPECT_EQ(f.Truncate(20), 4);  // the position reached, not the size
    EXPECT_EQ(f.Count(), 20u);
    f.Seek(100, e_begin);
    EXPECT_EQ(f.Truncate(40), 40);  // larger than the data: extends it
    EXPECT_EQ(f.Truncate(300), 300);  // extending: zero bytes become data
    EXPECT_EQ(f.FileSize(), 300);
    EXPECT_EQ(f.Tell(), 100);
    f.SetAsInputFilter();
    // Bytes 20 to 39 held letters before the second cut, so extending has to zero them and not
    // just move the end.
    EXPECT_EQ(ReadAll(f), Pattern(20) + std::string(280, '\0'));

    const auto r = CatchReport([&] { f.Truncate(5); });
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.message, "Truncate cannot be applied to read-only filters");
    EXPECT_EQ(r.condition, "!m_is_input");
}

TEST(MemoryFilter, IteratorsOfOutputCopyAndOfInputShare) {
    MemoryFilter f(64, false);
    Write(f, "first");
    // An iterator of an output filter takes a copy, since later writes change the data; it must
    // not see the second write. Once the filter is an input, iterators can point into its own
    // buffer.
    FilterPtr snapshot = f.CreateInputIterator();
    Write(f, "-second");
    EXPECT_EQ(ReadAll(*snapshot), "first");
    f.SetAsInputFilter();
    FilterPtr shared = f.CreateInputIterator();
    EXPECT_STREQ(shared->GetName(), "ExtSharedBufInputFilter");
    EXPECT_EQ(shared->Begin(), f.GetBuffer());
    EXPECT_EQ(ReadAll(*shared), "first-second");
    // Reading through the iterator has not moved the filter's position.
    EXPECT_EQ(f.Tell(), 0);
    // The iterator keeps the bytes after the filter is gone.
    FilterPtr survivor = f.CreateInputIterator();
    MemoryFilter* copy = new MemoryFilter(f);
    FilterPtr from_copy = copy->CreateInputIterator();
    delete copy;
    EXPECT_EQ(ReadAll(*from_copy), "first-second");
}

TEST(MemoryFilter, StreamLengthCapsWindowsAndIterators) {
    MemoryFilter f = InputOf(Pattern(50));
    f.SetStreamLength(5);
    EXPECT_EQ(ReadAll(f), Pattern(5));
    // The iterator takes over the limit of 5, unlike one made from a MappedFile, which ignores its
    // source's stream length.
    EXPECT_EQ(ReadAll(*f.CreateInputIterator()), Pattern(5));
    // A seek makes data readable again although the 5 bytes were used up; 45 to 49 are the last 5
    // of the 50.
    f.Seek(45, e_begin);
    EXPECT_EQ(ReadAll(f), Pattern(50).substr(45));
}

TEST(MemoryFilter, ReadModeSwitchRestartsAtZero) {
    MemoryFilter f(64, false);
    Write(f, "written");
    f.SetReadMode(true);
    EXPECT_EQ(ReadAll(f), "written");
    // Going back to writing discards the old data as well as the position, so nothing of the first
    // text may show up in the second.
    f.SetReadMode(false);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.Count(), 0u);
    Write(f, "again, and longer than before");
    f.SetReadMode(true);
    EXPECT_EQ(ReadAll(f), "again, and longer than before");

    MemoryFilter none(0, false);
    none.SetAsInputFilter();
    EXPECT_EQ(none.Size(), 0u);
    none.SetReadMode(false);  // a zero-length buffer still grows
    Write(none, Pattern(300));
    none.SetAsInputFilter();
    EXPECT_EQ(ReadAll(none), Pattern(300));
}

TEST(MemoryFilter, CopyReadsTheSameBytesFromTheStart) {
    MemoryFilter f = InputOf("shared bytes");
    EXPECT_EQ(ReadAll(f, 7), "shared ");
    MemoryFilter g(f);
    // The two filters share the bytes but not the position: g starts at 0 although f has read 7,
    // and f then continues where it stopped.
    EXPECT_EQ(g.GetBuffer(), f.GetBuffer());
    EXPECT_EQ(ReadAll(g), "shared bytes");
    EXPECT_EQ(ReadAll(f), "bytes");
}

TEST(MemoryFilter, JP2Signature) {
    // The explicit length is needed because the text begins with zero bytes; without it the string
    // would end at the first one and be empty.
    const std::string jp2("\0\0\0\x0CjP  \r\n\x87\n", 12);
    EXPECT_TRUE(InputOf(jp2).HasJP2Signature());
    EXPECT_FALSE(InputOf(jp2.substr(0, 7)).HasJP2Signature());
    EXPECT_FALSE(InputOf(Pattern(12)).HasJP2Signature());
}

TEST(ChainedFilter, ReadsTheFiltersInTurn) {
    MemoryFilter a = InputOf(Pattern(3000, 1));
    MemoryFilter b = InputOf(Pattern(10, 2));
    MemoryFilter empty = InputOf("");
    // An empty filter and a null entry stand before and between the others, and both must be
    // skipped without ending the chain.
    Filter* parts[] = {&empty, &a, nullptr, &b};
    ChainedFilter chained(parts, 4);
    EXPECT_STREQ(chained.GetName(), "ChainedFilter");
    EXPECT_EQ(chained.Size(), 2048u);
    std::string all(reinterpret_cast<const char*>(chained.Begin()), 2048);
    chained.Consume(2048);
    // The window joins two filters: 952 bytes remain of the first 3000, and the 10 of the next one
    // follow them.
    EXPECT_EQ(chained.Size(), 962u);
    all.append(reinterpret_cast<const char*>(chained.Begin()), 962);
    chained.Consume(962);
    EXPECT_EQ(chained.Size(), 0u);
    EXPECT_EQ(chained.Size(), 0u);
    EXPECT_EQ(all, Pattern(3000, 1) + Pattern(10, 2));
    EXPECT_EQ(chained.Count(), 3010u);

    // A null array is accepted whatever the count says, and reads as empty.
    ChainedFilter nothing(nullptr, 3);
    EXPECT_EQ(nothing.Size(), 0u);
}

}  // namespace
}  // namespace kzr::Filters
