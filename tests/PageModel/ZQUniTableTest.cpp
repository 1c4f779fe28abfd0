// The 8-bit code to Unicode table, checked against the PDF document
// encoding as pikepdf decodes it, and the expansion of character arrays.
#include "PageModel/ZQUniTable.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQGlobal.h"
#include "Support/Command.h"
#include "Support/Missing.h"

using namespace kzr::PageModel;

namespace {

// Compares the library's code table with what Python's pikepdf decodes, then tests reverse lookup,
// freeing and refilling, and the expansion of character arrays through the table. The table is
// shared by the whole process, so the fixture restarts the library before each test and shuts it
// down afterwards. Expansion reads the same table, which lets the last test swap in its own texts
// to force growth.
class ZQUniTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
    }
    void TearDown() override { zqdTerm(); }
};

// "code:HHHH" for each code that pikepdf decodes to another character, and
// "code:-" for each it leaves undefined.
constexpr const char* kPdfDocScript = R"(
import pikepdf.codec
out = []
for c in range(256):
    try:
        s = bytes([c]).decode('pdfdoc')
    except Exception:
        out.append('%d:-' % c)
        continue
    if len(s) != 1 or ord(s) != c:
        out.append('%d:%s' % (c, ''.join('%04X' % ord(x) for x in s)))
print(' '.join(out))
)";

// Joins the units as four hex digits each, up to the terminating 0: {0x02C4, 0} gives "02C4". A
// null pointer and an empty text both give "", so callers that must tell them apart test the
// pointer.
std::string Hex(const std::uint16_t* units) {
    std::string text;
    char unit[8];
    for (; units && *units; ++units) {
        std::snprintf(unit, sizeof unit, "%04X", *units);
        text += unit;
    }
    return text;
}

// The table is the PDF document encoding of codes 24 to 160, but for three
// codes that it fixes otherwise; undefined codes have no entry.
TEST_F(ZQUniTableTest, TheTableIsTheDocumentEncodingButForThreeCodes) {
    const kzr::support::CommandResult result =
        kzr::support::RunCommand({kzr::support::Python(), "-c", kPdfDocScript}, kzr::support::ErrorOutput::e_discard);
    // A missing Python or a failed import skips the test, since there is then nothing to compare
    // with.
    if (!result.ran || result.status != 0) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    std::map<int, std::string> reference;
    std::istringstream words(result.output);
    for (std::string word; words >> word;) {
        const std::size_t colon = word.find(':');
        // Splits a word such as "160:20AC" into key 160 and text "20AC".
        reference[std::stoi(word.substr(0, colon))] = word.substr(colon + 1);
    }
    // The script leaves out codes that decode to themselves, so a lost word would look like such a
    // code. The exact count rules that out before the comparison.
    ASSERT_EQ(reference.size(), 43u);

    // These win over the reference, so they are looked up first in the loop.
    const std::map<int, std::string> own = {{24, "0208"}, {26, "02C4"}, {31, "007E"}};
    std::uint16_t** table = zqGetUniTable();
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const auto fixed = own.find(code);
        const auto ref = reference.find(code);
        if (fixed != own.end()) {
            EXPECT_EQ(Hex(table[code]), fixed->second);
        } else if (ref == reference.end() || ref->second == "-") {
            // No entry covers two cases: a code that equals its Unicode value, such as 65, and one
            // the encoding leaves undefined.
            EXPECT_EQ(table[code], nullptr);
        } else {
            EXPECT_EQ(Hex(table[code]), ref->second);
        }
    }
}

TEST_F(ZQUniTableTest, ReverseLookupAndRefillingAfterFree) {
    struct Case {
        std::uint16_t unit;
        int code;
    };
    // U+007E is found at 31: code 126 has no entry of its own.
    const Case cases[] = {{0x20AC, 160}, {0x0041, -1}, {0x0152, 150}, {0x2022, 128}, {0x007E, 31}, {0x02D8, -1}};
    for (const Case& c : cases) EXPECT_EQ(zqUniTableCodeFor(c.unit), c.code) << std::hex << c.unit;

    std::string before;
    // The comma after each code keeps positions apart, so an entry that moved to another code
    // would change the string.
    for (int code = 0; code < 256; ++code) before += Hex(zqGetUniTable()[code]) + ",";
    zqUniTableFree();
    // Freeing empties the entries, but the array itself can still be read, and lookups then find
    // nothing.
    for (int code = 0; code < 256; ++code) ASSERT_EQ(zqGetUniTable()[code], nullptr);
    EXPECT_EQ(zqUniTableCodeFor(0x20AC), -1);
    ASSERT_EQ(zqUniTableInit(), 0);
    std::string after;
    for (int code = 0; code < 256; ++code) after += Hex(zqGetUniTable()[code]) + ",";
    EXPECT_EQ(after, before);
}

// The display code is one above the code, so a test can see whether expansion replaced it or
// carried it over. Glyph and startX carry the same number to identify the source entry.
ZQCharEntry Entry(std::uint16_t code, std::uint32_t glyph) {
    ZQCharEntry entry{};
    entry.code = code;
    entry.displayCode = static_cast<std::uint16_t>(code + 1);
    entry.glyph = glyph;
    entry.startX = static_cast<float>(glyph);
    entry.layout = 7;
    return entry;
}

TEST_F(ZQUniTableTest, ExpandingAnArrayReplacesTableCodesAndKeepsTheRest) {
    // Covers each path: 150 and 24 have table entries, 65, 159, 161 and 0 have none, and 0x2022
    // lies beyond the 256 codes and must not be used as an index.
    const ZQCharEntry in[] = {Entry(150, 1), Entry(65, 2), Entry(159, 3), Entry(161, 4), Entry(0x2022, 5),
                              Entry(24, 6), Entry(0, 7)};
    ZQCharArray* chars = zqCharArrayCreate(nullptr, in, 7);
    ASSERT_NE(chars, nullptr);
    ZQCharArray* out = zqCharsToUnicode(chars);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->count, 7u);
    EXPECT_EQ(out->pooled, 0);
    const ZQCharEntry* e = zqCharEntries(out);
    const std::uint16_t codes[] = {0x0152, 65, 159, 161, 0x2022, 0x0208, 0};
    // Where the table supplies a text, the display code takes the new unit too: 150 becomes 0x0152
    // in both. Elsewhere it keeps code + 1, as 65 keeps 66.
    const std::uint16_t display[] = {0x0152, 66, 160, 162, 0x2023, 0x0208, 1};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].code, codes[i]);
        EXPECT_EQ(e[i].displayCode, display[i]);
        EXPECT_EQ(e[i].glyph, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(e[i].startX, static_cast<float>(i + 1));
        EXPECT_EQ(e[i].layout, 7u);
    }
    zqCharArrayFree(out);
    zqCharArrayFree(chars);

    ZQCharArray* empty = zqCharArrayCreate(nullptr, nullptr, 0);
    // An empty array still yields a new array that must be freed; only a null input yields null.
    ZQCharArray* none = zqCharsToUnicode(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0u);
    zqCharArrayFree(none);
    zqCharArrayFree(empty);
    EXPECT_EQ(zqCharsToUnicode(nullptr), nullptr);
}

// Entries of more than one unit make the array outgrow its first room: a
// table text is swapped in for one code to show the growth without loss.
TEST_F(ZQUniTableTest, ExpansionGrowsAsOftenAsNeeded) {
    ZQCharArray* chars = zqCharArrayNew(nullptr, 1000);
    ASSERT_NE(chars, nullptr);
    // The glyph is the index of the entry, which lets the output be traced back to its source
    // after growth.
    for (std::uint64_t i = 0; i < 1000; ++i) zqCharEntries(chars)[i] = Entry(147, static_cast<std::uint32_t>(i));
    ZQCharArray* out = zqCharsToUnicode(chars);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->count, 1000u);
    for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(zqCharEntries(out)[i].code, 0xFB01);
    zqCharArrayFree(out);

    std::uint16_t** table = zqGetUniTable();
    std::uint16_t* saved = table[147];
    // Three units for one code triple the output, while the empty text for code 65 makes its entry
    // vanish.
    static std::uint16_t three[] = {0x66, 0x66, 0x69, 0};
    static std::uint16_t nothing[] = {0};
    table[147] = three;
    table[65] = nothing;
    zqCharEntries(chars)[999].code = 65;
    out = zqCharsToUnicode(chars);
    // Both entries are put back before the next ASSERT, since a failing one returns at once and
    // would leave the table pointing at this test's arrays.
    table[147] = saved;
    table[65] = nullptr;
    ASSERT_NE(out, nullptr);
    // 999 entries give three units each and the last gives none: 999 * 3 = 2997.
    ASSERT_EQ(out->count, 2997u);
    EXPECT_GE(out->capacity, 2997u);
    for (std::uint64_t i = 0; i < 2997; ++i) {
        // Unit i comes from source entry i / 3: the last, 2996, is unit 2 (0x69) of entry 998. All
        // units of one text keep the glyph of their source.
        ASSERT_EQ(zqCharEntries(out)[i].code, three[i % 3]) << i;
        ASSERT_EQ(zqCharEntries(out)[i].glyph, i / 3) << i;
    }
    zqCharArrayFree(out);
    zqCharArrayFree(chars);
}

}  // namespace
