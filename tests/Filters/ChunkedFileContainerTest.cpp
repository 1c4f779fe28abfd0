/*
 * Builds container packages as byte strings in memory, opens a ChunkedFileContainer over each and
 * checks what lookups return or which error is reported. BuildPackage supplies well-formed
 * packages, while RawPackage, FlipBit and WithLength supply hand-made or damaged ones. Damage to
 * sections, names or chunk offsets is expected to throw from the constructor; an item offset past
 * its chunk, or a chunk that decodes too large, is expected to throw only from FindItem. Stored
 * items are views into the package itself, so each package string has to outlive its container.
 */
#include "Filters/ChunkedFileContainer.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkedFileTestUtil.h"
#include "FilterTestUtil.h"

namespace kzr::Filters {
namespace {

using testing::BuildPackage;
using testing::CatchReport;
using testing::EncodeChunk;
using testing::ItemTable;
using testing::PackChunk;
using testing::PackRecord;
using testing::Pattern;
using testing::RawPackage;
using testing::Scramble;
using testing::Section;

// Points into the string's own storage without copying, so the string must stay alive and
// unchanged while the pointer is used.
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string Item(ChunkedFileContainer& c, const char* name) {
    const auto view = c.FindItem(StringRef(name));
    if (!view.first) return "<none>";
    return std::string(reinterpret_cast<const char*>(view.first), view.second);
}

// The label becomes part of the generated test's name, so it must be unique and hold only letters,
// digits and underscores.
struct KindCase {
    const char* label;
    unsigned char kind;
};
class ChunkKinds : public ::testing::TestWithParam<KindCase> {};

// Two chunks of the same kind; names that are prefixes of each other and a
// name table whose length is not a multiple of 4 (its tail stays plain).
TEST_P(ChunkKinds, EveryItemReadsBack) {
    const unsigned char kind = GetParam().kind;
    const std::string big = Pattern(70000, 3);
    // The names start at 0, 6, 16, 20 and 24 and take 29 bytes with their zeros. Scrambling covers
    // the first 28, leaving the last zero plain.
    const std::string package = BuildPackage({
        PackChunk{kind, {{"Arial", "regular"}, {"ArialBold", "bold face"}, {"Ari", ""}}},
        PackChunk{kind, {{"Big", big}, {"Zapf", "dingbats"}}},
    });
    ChunkedFileContainer c(Bytes(package), package.size());
    EXPECT_EQ(c.GetChunkCount(), 2u);
    EXPECT_EQ(Item(c, "Arial"), "regular");
    EXPECT_EQ(Item(c, "ArialBold"), "bold face");
    EXPECT_EQ(Item(c, "Big"), big);
    EXPECT_EQ(Item(c, "Zapf"), "dingbats");
    EXPECT_EQ(c.FindItem(StringRef("Ari")).second, 0u);
    // Names match whole and by case: a prefix, one character too few or too many, or another case
    // finds nothing.
    for (const char* missing : {"", "A", "Arial ", "ArialBol", "Zapfx", "zapf"}) {
        const auto view = c.FindItem(StringRef(missing));
        EXPECT_EQ(view.first, nullptr) << missing;
        EXPECT_EQ(view.second, 0u) << missing;
    }
}

// EncodeChunk writes the data unchanged behind kind byte 9, and the container is expected to hand
// it back just as unchanged.
INSTANTIATE_TEST_SUITE_P(All, ChunkKinds,
                         ::testing::Values(KindCase{"stored", 0}, KindCase{"flate", 1}, KindCase{"lzma", 2},
                                           KindCase{"brotli", 3}, KindCase{"unknown_copied", 9}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ChunkedFileContainer, StoredChunksAreReadInPlaceCompressedOnesOnce) {
    const std::string package = BuildPackage({
        PackChunk{ChunkedFileContainer::e_stored, {{"plain", "in place"}}},
        PackChunk{ChunkedFileContainer::e_flate, {{"packed", "decoded once"}, {"other", "same chunk"}}},
    });
    ChunkedFileContainer c(Bytes(package), package.size());
    const auto plain = c.FindItem(StringRef("plain"));
    EXPECT_GE(plain.first, Bytes(package));
    EXPECT_LT(plain.first, Bytes(package) + package.size());
    EXPECT_EQ(c.GetDecodedChunkCount(), 0u);

    const auto first = c.FindItem(StringRef("packed"));
    const auto again = c.FindItem(StringRef("packed"));
    const auto other = c.FindItem(StringRef("other"));
    EXPECT_EQ(c.GetDecodedChunkCount(), 1u);
    // Comparing the pairs compares addresses as well as lengths, so the second lookup must return
    // the same decoded buffer, not an equal copy.
    EXPECT_EQ(first, again);
    // BuildPackage puts items back to back: "decoded once" is 12 bytes, so "other" starts 12 bytes
    // after "packed" in the same buffer.
    EXPECT_EQ(other.first, first.first + first.second);
}

// Records written by hand over one chunk "0123456789" (stored) and names
// "a\0b\0".
struct RecordCase {
    const char* label;
    std::vector<PackRecord> records;
    const char* name;
    std::string expected;
};
class Records : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Records, LookUp) {
    const RecordCase& rc = GetParam();
    // The 7 extra bytes are less than one 16-byte record. The names need an explicit length
    // because a plain literal would end at its first zero.
    const std::string package = RawPackage(ItemTable(rc.records) + "partial" /* a trailing part-record is ignored */,
                                           Scramble(std::string("a\0b\0", 4)), EncodeChunk(0, "0123456789"));
    ChunkedFileContainer c(Bytes(package), package.size());
    EXPECT_EQ(Item(c, rc.name), rc.expected);
}

// Record fields are name, chunk and item offset, then length; name offset 0 is "a" and 2 is "b".
// In "cut", offset 6 of 10 leaves 4 bytes, "6789". In "end", offset 10 equals the chunk's size and
// gives an empty item, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Records,
    ::testing::Values(
        // The later of two records with one name wins.
        RecordCase{"dup", {{0, 0, 0, 3}, {2, 0, 5, 2}, {0, 0, 7, 3}}, "a", "789"},
        // An item whose length runs past its chunk is cut at the chunk's end.
        RecordCase{"cut", {{0, 0, 6, 1000}}, "a", "6789"},
        RecordCase{"end", {{0, 0, 10, 5}, {2, 0, 0, 1}}, "a", ""},
        RecordCase{"second", {{0, 0, 0, 1}, {2, 0, 1, 4}}, "b", "1234"}),
    [](const auto& info) { return std::string(info.param.label); });

// Damaged packages: each is refused with a report instead of being read
// past its buffer.
struct DamageCase {
    const char* label;
    std::string package;
    const char* message;
};

// The package is 48 bytes: an item section of 24 (length, one 16-byte record, CRC), then a name
// and a chunk section of 12 each, both with two padding bytes.
std::string Good() { return BuildPackage({PackChunk{0, {{"a", "x"}}}}); }

std::string FlipBit(std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x10);
    return s;
}

// Overwrites the first section's length, low byte first as PutUInt32LE writes it; the data and CRC
// stay as they were.
std::string WithLength(std::string s, UInt32 length) {
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return s;
}

const char* const kNames = "a\0";  // two bytes

std::vector<DamageCase> DamageCases() {
    const std::string good = Good();
    const std::string items = ItemTable({{0, 0, 0, 1}});
    // Scramble changes only whole groups of 4 bytes, so this two-byte table stays plain.
    const std::string names = Scramble(std::string(kNames, 2));
    const std::string chunk = EncodeChunk(0, "x");
    // In the good package, offset 4 is the first record byte, 20 the first CRC byte and 48 - 7 =
    // 41 the "x" after its kind byte. The name and chunk offsets of 2 equal the size of their
    // areas, the first value out of range.
    return {
        {"empty", "", "chunked data too short for a section length"},
        {"short_length", "\x10\0", "chunked data too short for a section length"},
        {"crc_items", FlipBit(good, 4), "CRC check failed, bad chunked data"},
        {"crc_value", FlipBit(good, 4 + 16), "CRC check failed, bad chunked data"},
        {"crc_chunks", FlipBit(good, good.size() - 7) /* the data byte "x" */, "CRC check failed, bad chunked data"},
        {"length_past_end", WithLength(good, 0xFFFFFFF0u), "section length runs past the end of the chunked data"},
        {"length_just_past", WithLength(good, static_cast<UInt32>(good.size())),
         "section length runs past the end of the chunked data"},
        {"two_sections", Section(items) + Section(names), "chunked data too short for a section length"},
        {"trailing", good + "junk", "unexpected data: compressed chunks not in correct format"},
        {"name_offset", RawPackage(ItemTable({{2, 0, 0, 1}}), names, chunk), "item name offset outside the name table"},
        {"name_unterminated", RawPackage(items, Scramble("abc"), chunk), "item name without its terminating zero"},
        {"chunk_offset", RawPackage(ItemTable({{0, 2, 0, 1}}), names, chunk),
         "item chunk offset outside the chunk area"},
        {"empty_area", RawPackage(items, names, ""), "item chunk offset outside the chunk area"},
    };
}

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsRefused) {
    const DamageCase& dc = GetParam();
    const auto report = CatchReport([&] { ChunkedFileContainer c(Bytes(dc.package), dc.package.size()); });
    EXPECT_TRUE(report.thrown);
    EXPECT_EQ(report.message, dc.message);
}

INSTANTIATE_TEST_SUITE_P(Packages, Damaged, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ChunkedFileContainer, CrcReportNamesItsCheck) {
    const std::string bad = FlipBit(Good(), 4);
    const auto report = CatchReport([&] { ChunkedFileContainer c(Bytes(bad), bad.size()); });
    // The report carries the text of the failed check and the function's name, so renaming either
    // in the container means changing these strings too.
    EXPECT_EQ(report.condition, "crc_check == expected_crc");
    EXPECT_EQ(report.function, "ReadBufferPlusCRC");
    const std::string trailing = Good() + "x";
    const auto trail = CatchReport([&] { ChunkedFileContainer c(Bytes(trailing), trailing.size()); });
    EXPECT_EQ(trail.condition, "pair.second.empty()");
    EXPECT_EQ(trail.function, "ChunkedFileContainer");
}

// Faults found only when the chunk is decoded: the container opens, the
// lookup is refused, nothing is written past the decoded bytes.
TEST(ChunkedFileContainer, LookupsRefusedAtDecode) {
    const std::string names = Scramble(std::string("a\0b\0", 4));
    // The limit is the furthest end of the chunk's items: 4 + 6 = 10 in "decodes_larger". Decoding
    // to less is accepted: in "item_beyond_decoded" the record reaches 12, the 10 bytes are
    // decoded and kept, and then offset 11 is refused.
    struct Case {
        const char* label;
        std::string package;
        const char* name;
        const char* message;
        UInt32 decoded;  // chunks kept in the cache afterwards
    } cases[] = {
        {"item_beyond_decoded", RawPackage(ItemTable({{0, 0, 11, 1}}), names, EncodeChunk(1, "0123456789")), "a",
         "item offset beyond the end of its chunk", 1},
        {"item_beyond_stored", RawPackage(ItemTable({{0, 0, 11, 0}}), names, EncodeChunk(0, "0123456789")), "a",
         "item offset beyond the end of its chunk", 0},
        // Items reach 10 bytes; the chunk inflates to 5000.
        {"decodes_larger", RawPackage(ItemTable({{0, 0, 0, 4}, {2, 0, 4, 6}}), names, EncodeChunk(1, Pattern(5000))),
         "b", "chunk decodes to more bytes than its items reach (10)", 0},
        {"lzma_larger", RawPackage(ItemTable({{0, 0, 0, 1}}), names, EncodeChunk(2, "xy")), "a",
         "chunk decodes to more bytes than its items reach (1)", 0},
    };
    for (const Case& tc : cases) {
        // Constructed outside CatchReport, so an error while opening cannot pass for the refused
        // lookup.
        ChunkedFileContainer c(Bytes(tc.package), tc.package.size());
        const auto report = CatchReport([&] { c.FindItem(StringRef(tc.name)); });
        EXPECT_TRUE(report.thrown) << tc.label;
        EXPECT_EQ(report.message, tc.message) << tc.label;
        EXPECT_EQ(c.GetDecodedChunkCount(), tc.decoded) << tc.label;
    }
}

TEST(ChunkedFileContainer, SharedWithAMutexDecodesEachChunkOnce) {
    std::vector<PackChunk> chunks;
    for (int i = 0; i < 4; ++i) {
        // The kinds run 1, 2, 3, 1, and each item has its own pattern seed.
        chunks.push_back(PackChunk{static_cast<unsigned char>(1 + i % 3),
                                   {{"item" + std::to_string(i), Pattern(20000, static_cast<unsigned>(i))}}});
    }
    const std::string package = BuildPackage(chunks);
    std::mutex mutex;
    // The container gets only a pointer to the mutex, which is declared first and so destroyed
    // after it.
    ChunkedFileContainer c(Bytes(package), package.size(), &mutex);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is never resized, so the counters
    // need no lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Threads t and t + 4 ask for the same items in the same order, so lookups of a
                // chunk not yet decoded can coincide.
                const int i = (t + round) % 4;
                const std::string name = "item" + std::to_string(i);
                if (Item(c, name.c_str()) != Pattern(20000, static_cast<unsigned>(i))) ++failures[t];
            }
        });
    }
    // The joins must come before the counters are read and before the locals captured by reference
    // go away.
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    // 160 lookups over four compressed chunks must leave exactly four decoded.
    EXPECT_EQ(c.GetDecodedChunkCount(), 4u);
}

}  // namespace
}  // namespace kzr::Filters
