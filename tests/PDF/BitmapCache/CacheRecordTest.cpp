/*
 * Feeds text to ParseRecordFile and checks what comes back: a status from the two header lines,
 * the entries in file order, a total summed from their sizes, a count of refused lines and a flag
 * for input past the bounds. FormatRecordFile, FormatIndexLine and EncodeEntryName are checked
 * against the parser, so what they write must read back as the same names. Everything works on
 * strings in memory, so no test here needs a folder or a file.
 */
#include "PDF/BitmapCache/CacheRecord.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::PDF {
namespace {

// A header the parser accepts: tag line, version line, then the stored total. Tests append entry
// lines to it, and the 0 in the third line does not matter because the total is summed from the
// entries.
const std::string kHead = "DT_50\n0.35\n0\n";

std::vector<std::string> Names(const ParsedRecord& r) {
    std::vector<std::string> names;
    for (const RecentlyUsedEntry& e : r.entries) names.push_back(e.name);
    return names;
}

// The stored total says 999999, but the result must be 4096 + 22000 = 26096.
TEST(CacheRecord, EntryLineGivesNameNumbersAndSumsSizesIgnoringStoredTotal) {
    const ParsedRecord r = ParseRecordFile("DT_50\n0.35\n999999\npage1 10 20 30 4096\nb 0 0 0 22000\n");
    ASSERT_EQ(r.status, RecordStatus::e_read);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].name, "page1");
    EXPECT_EQ(r.entries[0].reserved[0], 10u);
    EXPECT_EQ(r.entries[0].reserved[1], 20u);
    EXPECT_EQ(r.entries[0].reserved[2], 30u);
    EXPECT_EQ(r.entries[0].size, 4096u);
    EXPECT_EQ(r.total, 4096u + 22000u);
    EXPECT_EQ(r.skipped_lines, 0u);
}

TEST(CacheRecord, WrittenRecordReadsBackInOrder) {
    std::vector<RecentlyUsedEntry> entries(2);
    entries[0].name = "a";
    entries[0].size = 30000;
    entries[1].name = "b";
    entries[1].reserved[2] = 7;
    entries[1].size = 22000;
    const std::string text = FormatRecordFile(entries, 52000);
    EXPECT_EQ(text, "DT_50\n0.35\n52000\na 0 0 0 30000\nb 0 0 7 22000\n");
    const ParsedRecord r = ParseRecordFile(text);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.entries[1].reserved[2], 7u);
    EXPECT_EQ(r.total, 52000u);
}

struct HeaderCase {
    const char* why;
    std::string bytes;
    RecordStatus status;
};

// The tag is looked at first and must end with a line feed: "DT_50" alone is another tag, while
// "DT_50\n" passes that step and fails on the missing version. The third line may be absent, which
// leaves a readable record without entries.
TEST(CacheRecord, HeaderDecidesWhetherTheFileIsOursAndOfThisVersion) {
    const HeaderCase cases[] = {
        {"another version wipes", "DT_50\n0.34\n0\na 0 0 0 1\n", RecordStatus::e_other_version},
        {"no second line", "DT_50\n", RecordStatus::e_other_version},
        {"another tag is not ours", "DT_51\n0.35\n0\na 0 0 0 1\n", RecordStatus::e_other_tag},
        {"empty file", "", RecordStatus::e_other_tag},
        {"tag without line feed", "DT_50", RecordStatus::e_other_tag},
        {"tag with carriage return", "DT_50\r\n0.35\r\n", RecordStatus::e_other_tag},
        {"header only", "DT_50\n0.35\n", RecordStatus::e_read},
    };
    for (const HeaderCase& c : cases) {
        const ParsedRecord r = ParseRecordFile(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.why;
        EXPECT_TRUE(r.entries.empty()) << c.why;
    }
}

struct LineCase {
    const char* why;
    std::string line;  // without its line feed
};

// Every line here is refused; the good line after it is still read.
TEST(CacheRecord, MalformedEntryLinesAreSkipped) {
    const LineCase cases[] = {
        {"parent folder", ".. 0 0 0 5"},
        {"hidden or relative name", ".x 0 0 0 5"},
        {"absolute path", "/etc/passwd 0 0 0 5"},
        {"path inside", "sub/x 0 0 0 5"},
        {"control byte in the name", "a\x01" "b 0 0 0 5"},
        {"DEL in the name", "a\x7F 0 0 0 5"},
        {"name too long", std::string(kMaxEntryNameBytes + 1, 'n') + " 0 0 0 5"},
        {"line too long", "n 0 0 0 5" + std::string(kMaxRecordLineBytes, ' ')},
        {"three numbers", "a 0 0 5"},
        {"five numbers", "a 0 0 0 5 6"},
        {"sign", "a 0 0 0 -5"},
        {"plus sign", "a 0 0 0 +5"},
        {"size past 32 bits", "a 0 0 0 4294967296"},
        {"eleven digits", "a 0 0 0 00000000005"},
        {"hex", "a 0 0 0 0x10"},
        {"letters after the number", "a 0 0 0 5k"},
        {"carriage return", "a 0 0 0 5\r"},
        {"empty line", ""},
        {"blanks only", "   "},
        {"name only", "a"},
        {"zero byte", std::string("a\0 0 0 0 5", 10)},
    };
    for (const LineCase& c : cases) {
        // Exactly one skipped line shows that the bad line was counted, even an empty one, and
        // that it did not swallow the line feed in front of "good".
        const ParsedRecord r = ParseRecordFile(kHead + c.line + "\ngood 1 2 3 40\n");
        EXPECT_EQ(Names(r), std::vector<std::string>{"good"}) << c.why;
        EXPECT_EQ(r.total, 40u) << c.why;
        EXPECT_EQ(r.skipped_lines, 1u) << c.why;
    }
}

// The largest 32-bit number fits in a field, while the sum 4294967295 + 1 + 2 = 4294967298 does
// not fit in 32 bits. Tabs and runs of blanks separate fields, and dots are refused only at the
// start of a name.
TEST(CacheRecord, BoundaryValuesAreAccepted) {
    const std::string longest(kMaxEntryNameBytes, 'n');
    const ParsedRecord r =
        ParseRecordFile(kHead + longest + " 4294967295 0 0 4294967295\nt\t0  0 0\t1\nd.o.t 0 0 0 0\n%2Fx 0 0 0 2\n");
    EXPECT_EQ(Names(r), (std::vector<std::string>{longest, "t", "d.o.t", "%2Fx"}));
    EXPECT_EQ(r.total, UInt64{4294967295u} + 1u + 2u);  // summed in 64 bits
}

// The first line for a name wins, so a keeps 10 and the total is 10 + 20 = 30. The repeated line
// counts as skipped.
TEST(CacheRecord, LaterDuplicateOfANameIsDropped) {
    const ParsedRecord r = ParseRecordFile(kHead + "a 0 0 0 10\nb 0 0 0 20\na 0 0 0 30\n");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.entries[0].size, 10u);
    EXPECT_EQ(r.total, 30u);
    EXPECT_EQ(r.skipped_lines, 1u);
}

// A line cut off in the middle can still look whole: "b 0 0 0 2" might be the start of a size of
// 20. Only the line feed proves that it is complete.
TEST(CacheRecord, LastLineWithoutLineFeedEndsTheList) {
    const ParsedRecord r = ParseRecordFile(kHead + "a 0 0 0 10\nb 0 0 0 2");
    EXPECT_EQ(Names(r), std::vector<std::string>{"a"});
    EXPECT_EQ(r.total, 10u);
}

TEST(CacheRecord, EntryCountAndFileSizeAreBounded) {
    std::string many = kHead;
    for (UInt32 i = 0; i < kMaxRecordEntries + 5; ++i) many += "e" + std::to_string(i) + " 0 0 0 1\n";
    const ParsedRecord r = ParseRecordFile(many);
    EXPECT_EQ(r.entries.size(), kMaxRecordEntries);
    EXPECT_TRUE(r.cut);

    // Past the byte bound nothing is looked at: the entry out there is lost.
    std::string big = kHead + "a 0 0 0 1\n";
    // The filler alone is as long as the byte bound, so "late" starts beyond it whatever the
    // header takes up.
    big += std::string(kMaxRecordFileBytes, '\n');
    big += "late 0 0 0 1\n";
    const ParsedRecord b = ParseRecordFile(big);
    EXPECT_EQ(Names(b), std::vector<std::string>{"a"});
    EXPECT_TRUE(b.cut);
}

TEST(CacheRecord, NamesAreEncodedIntoPlainFileNames) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"page1", "page1"},
        {"/docs/u/a b.pdf", "%2Fdocs%2Fu%2Fa%20b.pdf"},
        {"..", "%2E."},
        {".x", "%2Ex"},
        {"100%", "100%25"},
        {"line\nbreak", "line%0Abreak"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const std::string encoded = EncodeEntryName(c.in);
        EXPECT_EQ(encoded, c.out);
        EXPECT_TRUE(EntryNameIsPlain(encoded)) << c.in;
        RecentlyUsedEntry e;
        e.name = encoded;
        e.size = 3;
        // The name must survive a round trip unchanged. FormatIndexLine has to end its line with a
        // line feed, since the parser drops an unfinished last line.
        EXPECT_EQ(Names(ParseRecordFile(kHead + FormatIndexLine(e))), std::vector<std::string>{encoded});
    }
}

}  // namespace
}  // namespace kzr::PDF
