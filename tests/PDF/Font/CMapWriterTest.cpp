// The ToUnicode and code -> CID CMap writers: the exact text of the fixed
// parts, code spaces of codes of several lengths, entries that cannot be
// written, the refused code maps, and the programs read back through our
// CMap reader.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../Support/ExceptionText.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/CMapWriter.h"

namespace kzr::PDF::Fnt {
namespace {

// Texts by code; a code that is absent has no mapping. `fallback` codes
// answer "no mapping" with the private-use stand-in, as fonts do.
class TableSource : public iUnicodeSource {
public:
    // A code mapped to an empty vector differs from an absent one: it answers true with a count of
    // 0.
    std::map<UInt32, std::vector<Unicode>> texts;
    std::vector<UInt32> fallback;

    // The count is the full length of the text even when it exceeds `cap`, while the copy stops at
    // `cap`. A caller can therefore tell that the text did not fit and must not read `*count`
    // units from its buffer without checking.
    bool MapToUnicode(UInt32 code, Unicode* out, Int32 cap, Int32* count) override {
        auto it = texts.find(code);
        if (it == texts.end()) {
            *count = 1;
            // Both kinds of unmapped code answer false, and the unit in `out[0]` tells them apart:
            // code 0x48 in `fallback` gives U+E048, other codes give U+FFFD.
            const bool stand_in = std::find(fallback.begin(), fallback.end(), code) != fallback.end();
            out[0] = stand_in ? static_cast<Unicode>(0xE000 + code) : 0xFFFD;
            return false;
        }
        *count = static_cast<Int32>(it->second.size());
        for (Int32 i = 0; i < *count && i < cap; ++i) out[i] = it->second[i];
        return true;
    }
};

// The result holds UTF-16 units, so a character above U+FFFF takes two elements, high surrogate
// first.
std::vector<Unicode> Units(std::u16string text) { return {text.begin(), text.end()}; }

// The filter is built over the bytes of `program`, so the callers keep the string alive for as
// long as they use the map.
std::unique_ptr<CMapStm> Read(const std::string& program) {
    return std::make_unique<CMapStm>(
        "Written", std::make_unique<Filters::ExtBufInputFilter>(
                       reinterpret_cast<const unsigned char*>(program.data()), program.size()));
}

// An empty result means either that the map has no entry for the code or that the entry is empty.
// The count can exceed the buffer, hence the clamp to 300 before the units are copied out.
std::vector<Unicode> TextOf(const CMapStm& cmap, UInt32 code) {
    Unicode units[300];
    Int32 count = 0;
    if (!cmap.CodeToUnicode(code, units, 300, count)) return {};
    return {units, units + std::min(count, 300)};
}

// The constant stops in the middle of the /CMapName line. Both writers go on with " def" and the
// CMap type, but they differ after that: one newline before the code space in a ToUnicode map, a
// blank line in a CID map.
const char kHeader[] =
    "/CIDInit /ProcSet findresource begin\n\n12 dict begin\n\nbegincmap\n\n/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Vantrel) def\n  /Ordering (Identity) def\n  /Supplement 0 def\nend def\n\n/CMapName /Generic";
const char kTrailer[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n\n%%EndResource\n%%EOF\n";

// The source has no text for code 0 and would answer U+FFFD, so the <0000> in the expected text
// comes from the writer itself. The program stays well formed, with one code space range and one
// mapping.
TEST(ToUnicodeCMapWriterTest, AnEmptyMapIsOneMappingOfCodeZero) {
    TableSource source;
    bool long_codes = false;
    const std::string text = BuildToUnicodeCMapText({}, source, long_codes);
    EXPECT_EQ(text, std::string(kHeader) +
                        " def\n/CMapType 2 def\n1 begincodespacerange\n<00> <00>\nendcodespacerange\n\n"
                        "1 beginbfchar\n<00> <0000>\nendbfchar\n\n" + kTrailer);
    EXPECT_FALSE(long_codes);
    EXPECT_EQ(TextOf(*Read(text), 0), std::vector<Unicode>{0});
}

// Each row: the code space written for a code map. Runs of one length get
// the bytewise least and greatest ends; a run is cut where its range would
// cover the leading bytes of a code of another length.
struct CodeSpaceCase {
    const char* what;
    // Maps a code to its length in bytes. A code of length 4 is given as a code point and written
    // as its surrogate pair, so its key here differs from the bytes in the program.
    CodeLengthMap codes;
    const char* codespace;
    // True as soon as a code takes three or four bytes; one-byte and two-byte codes leave it
    // false.
    bool long_codes;
};

// Ranges are compared byte by byte. For 8140, 8150 and 8241 the lead bytes run from 81 to 82 and
// the second bytes from 40 to 50, giving <8140> <8250>; ending at 8241 would allow second bytes 40
// to 41 and lose 8150. In the last row, <20> <90> would take in 81, the lead byte of 8140, so the
// one-byte run is cut in two. U+1F600 is 0xF600 past 0x10000: its high part 0x3D gives D83D, its
// low part 0x200 gives DE00.
const CodeSpaceCase kCodeSpaceCases[] = {
    {"one run per length", {{0x41, 1}, {0x42, 1}, {0x3042, 2}},
     "2 begincodespacerange\n<41> <42>\n<3042> <3042>\nendcodespacerange", false},
    {"a supplementary code point as its surrogate pair", {{0x41, 1}, {0x1F600, 4}},
     "2 begincodespacerange\n<41> <41>\n<D83DDE00> <D83DDE00>\nendcodespacerange", true},
    {"three-byte codes set the flag", {{0x10203, 3}}, "1 begincodespacerange\n<010203> <010203>\nendcodespacerange",
     true},
    {"low bytes that wrap widen the range", {{0x8140, 2}, {0x8150, 2}, {0x8241, 2}},
     "1 begincodespacerange\n<8140> <8250>\nendcodespacerange", false},
    {"a one-byte run would cover the lead byte of a two-byte code", {{0x20, 1}, {0x90, 1}, {0x8140, 2}},
     "3 begincodespacerange\n<20> <20>\n<90> <90>\n<8140> <8140>\nendcodespacerange", false},
};

class ToUnicodeCodeSpaceTest : public ::testing::TestWithParam<CodeSpaceCase> {};

TEST_P(ToUnicodeCodeSpaceTest, WritesRangesThatCoverEveryCodeAndNoOther) {
    const CodeSpaceCase& c = GetParam();
    TableSource source;
    // Giving all the codes the same text means that none is left out for want of a mapping, so a
    // failed look-up below points at the code space or the code's bytes.
    for (const auto& entry : c.codes) source.texts[entry.first] = Units(u"x");
    bool long_codes = false;
    const std::string text = BuildToUnicodeCMapText(c.codes, source, long_codes);
    EXPECT_NE(text.find(c.codespace), std::string::npos) << text;
    EXPECT_EQ(long_codes, c.long_codes);
    // Read back at each code's own length: the reader's Unicode look-up
    // takes values above 0xFFFF for code points, which 3-byte codes are not.
    const auto cmap = Read(text);
    for (const auto& [code, length] : c.codes) {
        UInt32 key = code;
        // The key of a four-byte code is its surrogate pair read as one number. For 0x1F600 the
        // high part 0x3D is shifted to the upper half and the low part 0x200 added, which makes
        // 0xD83DDE00.
        if (length == 4) key = 0xD800DC00u + ((code - 0x10000) >> 10 << 16) + ((code - 0x10000) & 0x3FF);
        CMapStm::Value value;
        EXPECT_TRUE(cmap->FindAt(length, key, value)) << std::hex << code;
        EXPECT_EQ(value, CMapStm::Value{'x'}) << std::hex << code;
    }
}

// The names use the row's index because the descriptions contain spaces, which gtest does not
// accept in a test name.
INSTANTIATE_TEST_SUITE_P(Cases, ToUnicodeCodeSpaceTest, ::testing::ValuesIn(kCodeSpaceCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Of the nine codes four are written: 0x41, 0x42, 0x43 and 0x48. The other five are dropped one by
// one without giving up the whole map, and there are fewer warnings than dropped codes, so a code
// can be missing from the program without a warning of its own.
TEST(ToUnicodeCMapWriterTest, EntriesKeepTheFontsTextOrLeaveTheCodeOut) {
    TableSource source;
    source.texts[0x41] = Units(u"A");
    source.texts[0x42] = Units(u"\U0001F600");                           // a surrogate pair
    source.texts[0x43] = Units(u"fifteen units!!");                       // longer than ten units
    source.texts[0x44] = {0xD800, 0x0041};                                // a lone high surrogate
    source.texts[0x45] = {0xDC00};                                        // a lone low surrogate
    // 300 units take 600 bytes, which is over the limit; the text is dropped whole, not cut to
    // fit.
    source.texts[0x46] = std::vector<Unicode>(300, 'a');                  // beyond a destination's 512 bytes
    source.texts[0x47] = {};                                              // mapped to nothing
    source.fallback = {0x48};                                             // the private-use stand-in
    CodeLengthMap codes;
    for (UInt32 c = 0x41; c <= 0x49; ++c) codes[c] = 1;
    Common::WarningCapture warnings;
    bool long_codes = false;
    const std::string text = BuildToUnicodeCMapText(codes, source, long_codes);
    EXPECT_EQ(warnings.Count(), 3u);

    // The range ends at 49 although that code has no entry: the code space follows the code map,
    // not the entries that survive.
    EXPECT_NE(text.find("1 begincodespacerange\n<41> <49>\n"), std::string::npos);
    EXPECT_NE(text.find("4 beginbfchar\n<41> <0041>\n<42> <D83DDE00>\n"), std::string::npos) << text;
    // The source returned false for 0x48, yet its unit is written. The writer thus looks at the
    // unit as well as the result, and leaves out 0x49 with its U+FFFD.
    EXPECT_NE(text.find("<48> <E048>\nendbfchar"), std::string::npos) << text;
    const auto cmap = Read(text);
    EXPECT_EQ(TextOf(*cmap, 0x42), Units(u"\U0001F600"));
    EXPECT_EQ(TextOf(*cmap, 0x43), Units(u"fifteen units!!"));
    for (UInt32 left_out : {0x44u, 0x45u, 0x46u, 0x47u, 0x49u}) EXPECT_TRUE(TextOf(*cmap, left_out).empty());
}

// Each row: a code map that cannot be written and what the refusal says.
struct RefusedCase {
    const char* what;
    CodeLengthMap codes;
    const char* message;
};

// The last two rows are prefix clashes. After reading byte 81 a reader could not tell a complete
// one-byte code from the start of 8140. U+1F600 is written as D83D DE00, so the two-byte code D83D
// is its first half; the clash shows only once the code point has been turned into bytes.
const RefusedCase kRefusedCases[] = {
    {"length 0", {{0x41, 0}}, "Invalid code length 0 for code 0x41"},
    {"length 5", {{0x41, 5}}, "Invalid code length 5 for code 0x41"},
    {"a value wider than its length", {{0x1234, 1}}, "Code 0x1234 does not fit in 1 bytes"},
    {"a 4-byte code of the basic plane", {{0x41, 4}}, "A 4-byte code must be a code point above U+FFFF: 0x41"},
    {"a 4-byte code above U+10FFFF", {{0x110000, 4}}, "UTF32 codepoint is out of range"},
    {"a code that leads a longer one", {{0x81, 1}, {0x8140, 2}},
     "Codes of several lengths overlap: a 1-byte code and the leading bytes of another code are alike"},
    {"a two-byte code that leads a surrogate pair", {{0xD83D, 2}, {0x1F600, 4}},
     "Codes of several lengths overlap: a 2-byte code and the leading bytes of another code are alike"},
};

class ToUnicodeRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// The source can stay empty because the refusal depends on the code map alone. The flag stays
// false even in the rows with four-byte codes, which would set it if the map were written.
TEST_P(ToUnicodeRefusedTest, IsRefusedBeforeAnythingIsWritten) {
    TableSource source;
    bool long_codes = false;
    EXPECT_EQ(support::MessageOf([&] { BuildToUnicodeCMapText(GetParam().codes, source, long_codes); }),
              GetParam().message);
    EXPECT_FALSE(long_codes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToUnicodeRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A code's index in the list is its CID. Index 0 is a placeholder that is not written, so U+4E00
// at index 1 becomes "<4E00> 1". The 150 two-byte codes make blocks of 100 and 50; the four-byte
// codes start a new block at index 151 although the second block still has room.
TEST(CIDCMapWriterTest, BlocksOfAHundredSplitWhereCodesLeaveTheBasicPlane) {
    CodeToCIDList list;
    list.codes.push_back(0);
    for (UInt32 c = 0; c < 150; ++c) list.codes.push_back(0x4E00 + c);
    list.first_above_bmp = static_cast<Int32>(list.codes.size());
    for (UInt32 c = 0; c < 30; ++c) list.codes.push_back(0x1F600 + c);
    const std::string text = BuildCIDCMapText(list);

    EXPECT_EQ(text.substr(0, std::string(kHeader).size()), kHeader);
    // The two-byte space is split around D800 to DFFF, because those values begin or end the
    // four-byte codes of the middle range.
    EXPECT_NE(text.find(" def\n/CMapType 2 def\n\n3 begincodespacerange\n<0000> <D7FF>\n<D800DC00> <DBFFDFFF>\n"
                        "<E000> <FFFF>\nendcodespacerange\n\n100 begincidchar\n<4E00> 1\n"),
              std::string::npos);
    // 0x4E63 is 0x4E00 + 99 and so has CID 100, the last entry of a full block; 0x4E64 opens the
    // next one.
    EXPECT_NE(text.find("<4E63> 100\nendcidchar\n\n50 begincidchar\n<4E64> 101\n"), std::string::npos);
    EXPECT_NE(text.find("<4E95> 150\nendcidchar\n\n30 begincidchar\n<D83DDE00> 151\n"), std::string::npos);
    EXPECT_NE(text.find("<D83DDE1D> 180\nendcidchar\n\n" + std::string(kTrailer)), std::string::npos);

    const auto cmap = Read(text);
    for (std::size_t cid = 1; cid < list.codes.size(); ++cid) {
        const UInt32 code = list.codes[cid];
        UInt8 bytes[4];
        int n = 2;
        if (code <= 0xFFFF) {
            bytes[0] = code >> 8, bytes[1] = code & 0xFF;
        } else {
            const UInt32 hi = 0xD800 + ((code - 0x10000) >> 10), lo = 0xDC00 + ((code - 0x10000) & 0x3FF);
            // Codes are read as big-endian UTF-16, so the high surrogate goes first and both
            // halves have their upper byte first.
            bytes[0] = hi >> 8, bytes[1] = hi & 0xFF, bytes[2] = lo >> 8, bytes[3] = lo & 0xFF;
            n = 4;
        }
        UInt32 read_code = 0;
        Int32 read_cid = 0;
        // The return value is the number of bytes used. A pair taken for two separate two-byte
        // codes would give 2 here, not 4.
        EXPECT_EQ(cmap->ReadCode(bytes, n, read_code, read_cid), n);
        EXPECT_EQ(read_cid, static_cast<Int32>(cid)) << std::hex << code;
    }
}

TEST(CIDCMapWriterTest, RefusesCodesNoReaderWouldReach) {
    CodeToCIDList surrogate{{0, 0x41, 0xD800}, -1};
    EXPECT_EQ(support::MessageOf([&] { BuildCIDCMapText(surrogate); }),
              "Code 0xD800 is a surrogate and has no place in the UTF-16 code space");
    CodeToCIDList beyond{{0, 0x110000}, 1};
    EXPECT_EQ(support::MessageOf([&] { BuildCIDCMapText(beyond); }), "UTF32 codepoint is out of range");
    // CID 65535 is the last a 16-bit CID holds.
    CodeToCIDList full;
    // The first 0xD800 codes stand for themselves and the rest move above the basic plane, which
    // avoids the surrogates: 0xD7FF stays, 0xD800 becomes 0x1E000 and 0xFFFF becomes 0x207FF. That
    // makes 65536 distinct codes with CIDs 0 to 65535.
    for (UInt32 c = 0; c < 0x10000; ++c) full.codes.push_back(c < 0xD800 ? c : c + 0x800 + 0x10000);
    EXPECT_EQ(support::MessageOf([&] { BuildCIDCMapText(full); }), "");
    // The extra code sits at index 65536, and the message reports that index, not the list's
    // length of 65537.
    full.codes.push_back(0x10FFFF);
    EXPECT_EQ(support::MessageOf([&] { BuildCIDCMapText(full); }), "Too many codes for 16-bit CIDs: 65536");
}

// Other bytes become # and two upper-case hex digits. The # itself must be escaped as #23, or a
// name containing "#20" would read the same as an escaped space.
TEST(CMapNameEscapeTest, NoByteCanEndTheNameOrAddAnOperator) {
    EXPECT_EQ(EscapeCMapName("Dejavu-Sans_Bold"), "Dejavu-Sans_Bold");
    EXPECT_EQ(EscapeCMapName("a b/c(d)<e>[f]{g}%h#i"), "a#20b#2Fc#28d#29#3Ce#3E#5Bf#5D#7Bg#7D#25h#23i");
    // The explicit length passes exactly four bytes. 0xC3 and 0xA9 are escaped separately, byte by
    // byte, though together they form one UTF-8 character.
    EXPECT_EQ(EscapeCMapName(StringRef("\n\x7F\xC3\xA9", 4)), "#0A#7F#C3#A9");
}

}  // namespace
}  // namespace kzr::PDF::Fnt
