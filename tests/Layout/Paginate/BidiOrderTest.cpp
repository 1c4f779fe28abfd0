// Visual order of a line against the Unicode conformance data
// (BidiCharacterTest.txt of the unicode-data package), the cases the line
// builder relies on, and the line's record that puts its runs into visual
// order.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/BidiLineCollector.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/BidiOrder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// Encodes code points as UTF-16 and records for each unit the index of its character. U+1F600
// becomes D83D DE00, and both units map to the same index. The map is appended to, not cleared, so
// a caller reusing one must empty it first.
UString BidiOrderText(const std::vector<UInt32>& code_points, std::vector<Int32>& unit_to_char) {
    std::vector<Unicode> units;
    for (size_t c = 0; c < code_points.size(); ++c) {
        const UInt32 cp = code_points[c];
        if (cp > 0xFFFF) {
            units.push_back(Unicode(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(Unicode(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            unit_to_char.push_back(Int32(c));
            unit_to_char.push_back(Int32(c));
        } else {
            units.push_back(Unicode(cp));
            unit_to_char.push_back(Int32(c));
        }
    }
    return UString(units.data(), int(units.size()));
}

// VisualOrder returns indices of UTF-16 units from left to right, so an unchanged line gives 0, 1,
// 2 and so on.
TEST(BidiOrderTest, LineCases) {
    BidiWrap bidi;
    std::vector<Int32> map;
    // Latin only at level 0: nothing to reorder.
    const auto latin = VisualOrder(bidi, BidiOrderText({'a', 'b', ' ', 'c'}, map), 0);
    EXPECT_EQ(latin, (std::vector<Int32>{0, 1, 2, 3}));
    EXPECT_FALSE(NeedsReordering(latin));
    // A Hebrew word is reversed, at either paragraph level.
    map.clear();
    const UString hebrew = BidiOrderText({0x05D0, 0x05D1, 0x05D2}, map);
    EXPECT_EQ(VisualOrder(bidi, hebrew, 0), (std::vector<Int32>{2, 1, 0}));
    EXPECT_EQ(VisualOrder(bidi, hebrew, 1), (std::vector<Int32>{2, 1, 0}));
    EXPECT_TRUE(NeedsReordering(VisualOrder(bidi, hebrew, 0)));
    // Runs of spaces are collapsed for the analysis but every unit comes back once.
    map.clear();
    const auto spaced = VisualOrder(bidi, BidiOrderText({0x05D0, ' ', ' ', ' ', 0x05D1, 'x'}, map), 0);
    // The two Hebrew letters and the three spaces between them form one right-to-left run, units 0
    // to 4, which is reversed as a whole; the Latin letter stays behind it.
    EXPECT_EQ(spaced, (std::vector<Int32>{4, 3, 2, 1, 0, 5}));
    EXPECT_TRUE(VisualOrder(bidi, UString(), 1).empty());
}

struct BidiOrderSample {
    std::vector<UInt32> code_points;
    bool rtl = false;
    std::vector<Int32> expected;  // the conformance data's order
};

// Lines of the conformance data with a forced direction, no removed
// characters (level x) and no paragraph separators, which the other tool
// would treat as line ends.
std::vector<BidiOrderSample> BidiOrderSamples(const std::string& path, size_t wanted) {
    std::vector<BidiOrderSample> samples;
    std::ifstream in(path);
    std::string line;
    while (samples.size() < wanted && std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
        // The size is tested first, so the fields read after it are sure to exist. Direction 2
        // leaves the paragraph level to the text and is passed over, since fribidi is run with a
        // fixed direction.
        if (fields.size() < 5 || fields[1] == "2" || fields[3].find('x') != std::string::npos) continue;
        BidiOrderSample sample;
        sample.rtl = fields[1] == "1";
        std::stringstream hex(fields[0]);
        bool usable = true;
        for (std::string h; hex >> h;) {
            const UInt32 cp = UInt32(std::stoul(h, nullptr, 16));
            if (cp == 0x0A || cp == 0x0D || (cp >= 0x1C && cp <= 0x1E) || cp == 0x85 || cp == 0x2029) usable = false;
            sample.code_points.push_back(cp);
        }
        std::stringstream order(fields[4]);
        for (std::string o; order >> o;) sample.expected.push_back(std::stoi(o));
        if (usable) samples.push_back(std::move(sample));
    }
    return samples;
}

// What the bidi engine answers on its own where both the conformance data and fribidi say otherwise: a
// combining mark (U+0300 to U+036F) right after a bracket keeps its own level instead of the bracket's, and
// brackets nested deeper than the 63 of the pairing stack are still paired.
bool BidiOrderEngineCase(const std::vector<UInt32>& code_points) {
    // Openers are counted over the whole line and closers are not subtracted. The count is thus an
    // upper bound of the nesting depth: 64 brackets opened one after another qualify as well as 64
    // nested ones.
    size_t openers = 0;
    for (size_t i = 0; i < code_points.size(); ++i) {
        const UInt32 c = code_points[i];
        if (c == '(' || c == '[' || c == '{') ++openers;
        const bool bracket = c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
        if (bracket && i + 1 < code_points.size() && code_points[i + 1] >= 0x300 && code_points[i + 1] <= 0x36F)
            return true;
    }
    return openers > 63;
}

// 1,000 lines in each direction, ordered as fribidi orders them (its
// visual-to-logical map, without padding). Where they differ, either the
// conformance data agrees with us (fribidi keeps a combining mark after its
// base, which the data does not), or the line is one of the bidi engine's
// own cases above; any other difference fails.
TEST(BidiOrderTest, AsFribidiOrdersThem) {
    const std::string data = "/usr/share/unicode/BidiCharacterTest.txt";
    if (!std::ifstream(data)) KZR_SKIP_MISSING("unicode-data (" + data + ")");
    if (!support::HaveTool("fribidi")) KZR_SKIP_MISSING("libfribidi-bin (fribidi)");
    const std::vector<BidiOrderSample> samples = BidiOrderSamples(data, 20000);
    BidiWrap bidi;
    size_t compared = 0;
    size_t equal = 0;
    size_t fribidi_differs = 0;  // we follow the conformance data where fribidi does not
    size_t engine_cases = 0;
    std::string first_failure;
    for (const bool rtl : {false, true}) {
        std::string input;
        std::vector<const BidiOrderSample*> chosen;
        for (const BidiOrderSample& s : samples) {
            // Samples keep the order of the data file, and each direction takes the first 1,000
            // that fit. The assertion below fails if the 20,000 lines read do not hold that many.
            if (s.rtl != rtl || chosen.size() == 1000) continue;
            chosen.push_back(&s);
            std::vector<Int32> unused;
            // One sample makes one input line, so that output line i answers chosen[i]. The count
            // of output lines is asserted before they are paired, since one extra line would shift
            // every later comparison.
            input += BidiOrderText(s.code_points, unused).ToStdStringUtf8();
            input += '\n';
        }
        ASSERT_EQ(chosen.size(), 1000u);
        const std::string path = ::testing::TempDir() + "bidi-order-" + (rtl ? "rtl" : "ltr") + ".txt";
        std::ofstream(path, std::ios::binary) << input;
        // The output is to hold nothing but index lists: --vtol prints the map, --novisual leaves
        // out the reordered text, and --nobreak keeps a long line whole. Error output is dropped
        // so that a message cannot pass for a line.
        const support::CommandResult run = support::RunCommand(
            {"fribidi", "--nopad", "--nobreak", rtl ? "--rtl" : "--ltr", "--vtol", "--novisual", path},
            support::ErrorOutput::e_discard);
        ASSERT_TRUE(run.ran && run.status == 0) << run.output;
        const std::vector<std::string> lines = support::OutputLines(run.output);
        ASSERT_EQ(lines.size(), chosen.size());
        for (size_t i = 0; i < chosen.size(); ++i) {
            std::vector<Int32> theirs;
            std::stringstream order(lines[i]);
            for (std::string o; order >> o;) theirs.push_back(std::stoi(o));
            std::vector<Int32> map;
            const UString text = BidiOrderText(chosen[i]->code_points, map);
            // One BidiWrap serves all lines, so its embedding state is emptied before each of
            // them.
            bidi.SetEmbeddingStack(UStringRef());
            std::vector<Int32> ours;
            // Our order counts UTF-16 units, fribidi's counts characters. Neighbouring units of
            // one character are merged: with a surrogate pair in front, units 2, 0, 1 map to 1, 0,
            // 0 and become 1, 0.
            for (const Int32 unit : VisualOrder(bidi, text, rtl ? 1 : 0)) {
                if (ours.empty() || ours.back() != map[size_t(unit)]) ours.push_back(map[size_t(unit)]);
            }
            ++compared;
            // The branches are tried in turn and each line is counted at most once, so the three
            // counts add up to `compared` just when no difference is left unexplained. Just the
            // first such difference is kept for the message.
            if (ours == theirs) ++equal;
            else if (ours == chosen[i]->expected) ++fribidi_differs;
            else if (BidiOrderEngineCase(chosen[i]->code_points)) ++engine_cases;
            else {
                std::ostringstream m;
                for (const UInt32 cp : chosen[i]->code_points) m << std::hex << cp << ' ';
                m << "; ours:";
                for (const Int32 v : ours) m << ' ' << std::dec << v;
                m << "; fribidi: " << lines[i];
                if (first_failure.empty()) first_failure = m.str();
            }
        }
    }
    std::cerr << "visual order as fribidi: " << equal << " of " << compared << "; where not, as the conformance data: "
              << fribidi_differs << "; the bidi engine's own cases: " << engine_cases << "\n";
    EXPECT_EQ(equal + fribidi_differs + engine_cases, compared) << "first difference: " << first_failure;
    // Explained differences are limited too: of 2,000 lines at least 1,990 have to match fribidi
    // itself, so a change that moved many lines into the other two groups would still fail.
    EXPECT_GE(double(equal), 0.995 * double(compared));
}

// Field 4 lists the characters that keep a level, in visual order.
TEST(BidiOrderTest, ConformanceData) {
    std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
    if (!in) KZR_SKIP_MISSING("unicode-data (/usr/share/unicode/BidiCharacterTest.txt)");
    BidiWrap bidi;
    UInt64 total = 0;
    UInt64 passed = 0;
    std::string first_failure;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
        // getline yields no empty field after a final semicolon, so a line whose visual order is
        // empty has four fields and is skipped here.
        if (fields.size() < 5) continue;
        std::vector<UInt32> cps;
        std::stringstream hex(fields[0]);
        for (std::string h; hex >> h;) cps.push_back(UInt32(std::stoul(h, nullptr, 16)));
        // An x in the level field marks a character that the algorithm removes. It has no place in
        // the expected order, but VisualOrder still returns its units, so they are filtered out
        // below.
        std::vector<bool> kept;
        std::stringstream levels(fields[3]);
        for (std::string l; levels >> l;) kept.push_back(l != "x");
        std::vector<Int32> expected;
        std::stringstream order(fields[4]);
        for (std::string o; order >> o;) expected.push_back(std::stoi(o));
        const int direction = std::stoi(fields[1]);
        // 0xFE is ICU's UBIDI_DEFAULT_LTR: the level comes from the first strong character and is
        // 0 if there is none.
        const UBiDiLevel level = direction == 0 ? 0 : direction == 1 ? 1 : 0xFE;

        std::vector<Int32> map;
        const UString text = BidiOrderText(cps, map);
        // Every test line is a paragraph of its own: nothing carried over.
        bidi.SetEmbeddingStack(UStringRef());
        std::vector<Int32> got;
        // No character has index -1, so the first one is never taken for a repeat.
        Int32 last_char = -1;
        for (const Int32 unit : VisualOrder(bidi, text, level)) {
            const Int32 c = map[size_t(unit)];
            // Drops the second unit of a surrogate pair and the removed characters. With the
            // middle one of three characters removed, the visual order 0, 1, 2 gives 0, 2.
            if (c == last_char || c >= Int32(kept.size()) || !kept[size_t(c)]) continue;
            got.push_back(c);
            last_char = c;
        }
        ++total;
        if (got == expected) ++passed;
        else if (first_failure.empty()) first_failure = line;
    }
    // Guards against a cut-off data file, which could pass with a few easy lines, and keeps the
    // division below from having a zero divisor.
    ASSERT_GT(total, 90000u);
    const double share = double(passed) / double(total);
    RecordProperty("bidi_order_share", std::to_string(share));
    std::cerr << "visual order as the conformance data: " << passed << " of " << total << " (" << share * 100
              << " %)\n";
    if (!first_failure.empty()) std::cerr << "first difference: " << first_failure << "\n";
    EXPECT_GE(share, 0.999) << "first difference: " << first_failure;
}

class LineBidiRecordTest : public ::testing::Test {
protected:
    // The pools have to be in place before a test makes its first element, since Make is given the
    // context built on this core.
    LineBidiRecordTest() { m_core.m_pools = &m_pools; }

    // One entry of the line: a text run over `utf8` with one record of the given direction.
    void AddText(const std::string& utf8, bool rtl) {
        auto* run = static_cast<MutableTextRun*>(MutableTextRun::Make(m_context, nullptr, nullptr));
        ASSERT_NE(run, nullptr);
        run->SetText(utf8, false);
        BidiParagraphEntry& entry = m_line.CurrentEntry();
        const UInt32 at = UInt32(entry.m_text.size());
        entry.m_elements.push_back(run);
        const std::vector<UInt32> ends = Utf16UnitEnds(utf8);
        const UString text = UString::FromStdStringUtf8(utf8);
        // Utf16UnitEnds starts with a 0, so unit i ends at ends[i + 1]. The offsets go on from the
        // last one in the entry, which must therefore hold one already: after a last offset of 2,
        // a two-byte letter and an ASCII letter add 4 and 5.
        const UInt32 base = entry.m_bytes.back();
        for (Int32 i = 0; i < text.GetLength(); ++i) {
            entry.m_text.push_back(UInt16(text.CGetBuffer()[i]));
            entry.m_bytes.push_back(base + ends[size_t(i) + 1]);
        }
        entry.m_marks.push_back({UInt8(rtl ? 1 : 0), at});
        // The run covers the units just added and names its element by index, so it has to be
        // built after the element and the text were appended.
        entry.m_runs.push_back({at, UInt32(entry.m_text.size()) - at, UInt32(entry.m_elements.size() - 1), 0,
                                UInt8(rtl ? 1 : 0)});
    }

    // Lists the chain in order, with "<" before a reversed run. Another type of element becomes
    // "?", and the type is checked before the cast to a text run.
    static std::vector<std::string> Pieces(const iConstElement* head) {
        std::vector<std::string> pieces;
        for (const iConstElement* e = head; e; e = e->Next()) {
            if (e->GetTypeId() != TypeId::kMutableTextRun) {
                pieces.emplace_back("?");
                continue;
            }
            const auto* piece = static_cast<const MutableTextRun*>(e);
            pieces.emplace_back(std::string(piece->Reversed() ? "<" : "") + std::string(piece->Text()));
        }
        return pieces;
    }

    // Members are built in this order and destroyed in reverse: the context refers to the core and
    // the core points to the pools, so each outlives what depends on it.
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
    BidiLineCollector m_line;
};

// A null result means that the line stays as it was laid. The record is not marked done, yet the
// collected entries are used up, so the collector is empty for the next line.
TEST_F(LineBidiRecordTest, LeftToRightLineIsLeftAlone) {
    LineBidiRecord record;
    AddText("plain text and more", false);
    EXPECT_EQ(record.ReorderLine(m_context, 0, m_line), nullptr);
    EXPECT_FALSE(record.IsDone());
    EXPECT_TRUE(record.RightToLeftRuns().empty());
    EXPECT_TRUE(m_line.Entries().empty());
}

// The whole text is added as one left-to-right run, so the cut before the Hebrew word comes from
// the analysis and not from the given direction. The reversed piece keeps its bytes in logical
// order; just its flag tells that it runs the other way.
TEST_F(LineBidiRecordTest, HebrewTextIsCutAtItsVisualRunsOnce) {
    LineBidiRecord record;
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    AddText("abc " + hebrew, false);
    // ReorderLine copies this position from the pagination state into the record, where it can be
    // read after the line is done.
    m_core.m_pagination_state.m_skip_target_position = 77;
    iMutableElement* head = record.ReorderLine(m_context, 0, m_line);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Pieces(head), (std::vector<std::string>{"abc ", "<" + hebrew}));
    EXPECT_TRUE(record.IsDone());
    EXPECT_EQ(record.RightToLeftRuns(), std::vector<UInt8>{1});
    EXPECT_EQ(record.SkipPosition(), 77);
    // The line is ordered already.
    AddText(hebrew, true);
    EXPECT_EQ(record.ReorderLine(m_context, 0, m_line), nullptr);
    record.Reset();
    // No text is added between these two calls: the refused call left the entry in the collector,
    // so after Reset the same entry is ordered.
    EXPECT_NE(record.ReorderLine(m_context, 0, m_line), nullptr);
}

// At level 1 a line counts as reordered as soon as it has an element, even one without text; at
// level 0 a plain line gives null. The element comes back as the head itself, not as a copy.
TEST_F(LineBidiRecordTest, RightToLeftParagraphIsOrderedEvenWithoutText) {
    LineBidiRecord record;
    NullElement* element = NullElement::Make(m_context, nullptr, nullptr);
    ASSERT_NE(element, nullptr);
    m_line.CurrentEntry().m_elements.push_back(element);
    EXPECT_EQ(record.ReorderLine(m_context, 1, m_line), element);
    EXPECT_TRUE(record.IsDone());
}

// CurrentEntry creates an entry, but with no element in it. Even at level 1 there is then no head
// to return, and the line stays open for a later call.
TEST_F(LineBidiRecordTest, ALineWithoutOutputIsNotDone) {
    LineBidiRecord record;
    m_line.CurrentEntry();
    EXPECT_EQ(record.ReorderLine(m_context, 1, m_line), nullptr);
    EXPECT_FALSE(record.IsDone());
}

// A right-to-left line of two ranges is laid again from its left end: the second range's text first,
// each range's text reordered by itself.
TEST_F(LineBidiRecordTest, TheRangesOfARightToLeftLineComeFromTheLast) {
    LineBidiRecord record;
    const std::string first = "\xD7\xA9\xD7\x9C", second = "\xD7\x95\xD7\x9D";
    // The ranges are collected in reading order but numbered from the far end: the first text gets
    // 1, the second 0. The output follows the numbers, so range 0 heads the chain.
    m_line.StartRangeRecord(1);
    AddText(first, true);
    m_line.StartRangeRecord(0);
    AddText(second, true);
    iMutableElement* head = record.ReorderLine(m_context, 1, m_line);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Pieces(head), (std::vector<std::string>{"<" + second, "<" + first}));
    ASSERT_EQ(m_line.RangeOrders().size(), 2u);
    EXPECT_EQ(m_line.RangeOrders()[0].m_range, 0u);
    EXPECT_EQ(m_line.RangeOrders()[1].m_range, 1u);
    // StartsLaterRange marks the element where the chain passes into another range. The head does
    // not count, as no range comes before it.
    EXPECT_FALSE(m_line.StartsLaterRange(head));
    EXPECT_TRUE(m_line.StartsLaterRange(head->NextElement()));
    ASSERT_NE(m_line.RunsOfRange(1), nullptr);
    EXPECT_EQ(m_line.RunsOfRange(1)->size(), 1u);
}

TEST(LineBidiUnitsTest, ByteEndsOfUtf16Units) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<UInt32> want;
    };
    // Each list starts with 0 and then gives the byte offset at which each UTF-16 unit ends. Both
    // halves of a surrogate pair end at 4, so neither offset falls inside the four-byte sequence.
    // Bytes that do not decode count as one unit each, which keeps the later offsets right.
    const std::vector<Case> cases = {
        {"ASCII", "ab", {0, 1, 2}},
        {"two-byte", "\xD7\xA9" "a", {0, 2, 3}},
        {"beyond the basic plane: two units", "\xF0\x9F\x98\x80", {0, 4, 4}},
        {"a stray continuation byte is one unit", "\x80" "a", {0, 1, 2}},
        {"a cut sequence at the end", "a\xE2\x82", {0, 1, 2, 3}},
        {"empty", "", {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16UnitEnds(c.text), c.want) << c.name;
}

}  // namespace
}  // namespace kzr::Layout
