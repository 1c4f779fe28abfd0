#include "FontSupport/CodepointSet.h"

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace kzr {
namespace {

using Pairs = std::vector<std::pair<UInt32, UInt32>>;

Pairs RangesOf(const CodepointSet& set) {
    Pairs out;
    for (const CodepointRange& r : set) out.emplace_back(r.start, r.length);
    return out;
}

CodepointSet SetOf(const Pairs& pairs) {
    CodepointSet set;
    for (const auto& p : pairs) set.AppendRange(p.first, p.second);
    return set;
}

std::string Utf8(const std::vector<UInt32>& cps) {
    std::string out;
    char buffer[8];
    for (UInt32 cp : cps) {
        const StringRef bytes = Uni::CodePointToUTF8Ref(cp, buffer);
        out.append(bytes.data(), bytes.size());
    }
    return out;
}

struct NotationCase {
    const char* text;
    Pairs ranges;
    const char* printed;  // ToString of the parsed set
};

class CodepointSetNotationTest : public ::testing::TestWithParam<NotationCase> {};

TEST_P(CodepointSetNotationTest, ParsesAndPrints) {
    const NotationCase& c = GetParam();
    const CodepointSet set = CodepointSet::FromString(c.text);
    EXPECT_EQ(RangesOf(set), c.ranges) << c.text;
    EXPECT_EQ(set.ToString(), c.printed) << c.text;
}

const NotationCase kNotationCases[] = {
    {"U+20-7F,U+A0-100,U+131", {{0x20, 0x5F}, {0xA0, 0x60}, {0x131, 1}}, "U+20-7F,U+A0-100,U+131"},
    {"", {}, ""},
    // a start of zeros only is read after the second strip
    {"U+0", {{0, 1}}, "U+0"},
    {"U+0000-0002", {{0, 2}}, "U+0-2"},
    // an empty range is kept, and prints nothing but its place
    {"U+41-41", {{0x41, 0}}, ""},
    {"U+41-41,U+50", {{0x41, 0}, {0x50, 1}}, ",U+50"},
    // an end of zeros only fails the piece
    {"U+41-0", {{0, 0}}, ""},
    // an end before the start fails too, instead of wrapping into billions
    {"U+41-30", {{0, 0}}, ""},
    // sorted but not merged
    {"U+30-40,U+20-38", {{0x20, 0x18}, {0x30, 0x10}}, "U+20-38,U+30-40"},
    // leading, repeated and trailing commas are skipped
    {",,U+41,,U+42,", {{0x41, 1}, {0x42, 1}}, "U+41,U+42"},
    // lower-case u is no prefix; +, spaces and either digit case are
    {"u+41", {{0, 0}}, ""},
    {" +u+41", {{0, 0}}, ""},
    {"+ff-1Ab", {{0xFF, 0xAC}}, "U+FF-1AB"},
    // more than eight digits fail; the largest start still has length 1
    {"U+123456789", {{0, 0}}, ""},
    {"U+FFFFFFFF", {{0xFFFFFFFF, 1}}, "U+FFFFFFFF"},
    {"U+10-FFFFFFFF", {{0x10, 0xFFFFFFEF}}, "U+10-FFFFFFFF"},
    {"U+zz,U+41", {{0, 0}, {0x41, 1}}, ",U+41"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CodepointSetNotationTest, ::testing::ValuesIn(kNotationCases));

TEST(CodepointSetTest, ContainsIgnorablesOnlyInNonEmptySets) {
    const CodepointSet empty;
    const CodepointSet latin = CodepointSet::FromString("U+41-5B");
    for (UInt32 cp : {0x0u, 0x9u, 0x1Fu, 0x200Bu, 0xF8FFu, 0xFEFFu}) {
        EXPECT_FALSE(empty.Contains(cp)) << cp;
        EXPECT_TRUE(latin.Contains(cp)) << cp;
        EXPECT_TRUE(CodepointSet::IsIgnorableCodepoint(cp)) << cp;
    }
    for (UInt32 cp : {0x20u, 0x200Au, 0x200Cu, 0xF8FEu, 0xFEFEu, 0xFFFFu}) {
        EXPECT_FALSE(CodepointSet::IsIgnorableCodepoint(cp)) << cp;
    }
    EXPECT_TRUE(latin.Contains(0x41));
    EXPECT_TRUE(latin.Contains(0x5A));
    EXPECT_FALSE(latin.Contains(0x40));
    EXPECT_FALSE(latin.Contains(0x5B));
    EXPECT_FALSE(latin.Contains(0x20));
}

TEST(CodepointSetTest, ContainsLooksAtTheRangeBeforeTheSearchPoint) {
    // (cp, 1) orders after a range starting at cp with length 0 and before
    // one starting at cp with a length: both neighbours are looked at.
    const CodepointSet set = SetOf({{0x30, 0}, {0x40, 0x10}, {0x60, 1}});
    EXPECT_TRUE(set.Contains(0x40));
    EXPECT_TRUE(set.Contains(0x4F));
    EXPECT_FALSE(set.Contains(0x50));
    EXPECT_FALSE(set.Contains(0x30));
    EXPECT_TRUE(set.Contains(0x60));
    EXPECT_FALSE(set.Contains(0x61));
    // Ranges that reach the top of the 32-bit space do not wrap.
    const CodepointSet top = SetOf({{0xFFFFFFF0u, 0x20}});
    EXPECT_TRUE(top.Contains(0xFFFFFFFFu));
    EXPECT_FALSE(top.Contains(0x41));
}

TEST(CodepointSetTest, Covers) {
    const CodepointSet empty;
    const CodepointSet set = CodepointSet::FromString("U+20-80,U+100-200");
    EXPECT_TRUE(set.Covers(empty));
    EXPECT_TRUE(empty.Covers(empty));
    EXPECT_FALSE(empty.Covers(set));
    EXPECT_TRUE(set.Covers(set));
    EXPECT_TRUE(set.Covers(CodepointSet::FromString("U+41-5B,U+150-160")));
    EXPECT_TRUE(set.Covers(CodepointSet::FromString("U+7F,U+100")));
    EXPECT_FALSE(set.Covers(CodepointSet::FromString("U+7F-81")));    // runs past the end
    EXPECT_FALSE(set.Covers(CodepointSet::FromString("U+90")));       // in the gap
    EXPECT_FALSE(set.Covers(CodepointSet::FromString("U+41,U+300"))); // past the last
    // No special treatment of ignorable code points here.
    EXPECT_FALSE(set.Covers(CodepointSet::FromString("U+9")));
}

TEST(CodepointSetTest, CoversText) {
    const CodepointSet empty;
    const CodepointSet latin = CodepointSet::FromString("U+20-7F");
    EXPECT_TRUE(empty.CoversText(""));
    EXPECT_TRUE(latin.CoversText(""));
    EXPECT_FALSE(empty.CoversText("A"));
    EXPECT_TRUE(latin.CoversText("Hello,\tworld\n"));
    EXPECT_TRUE(latin.CoversText("A\xE2\x80\x8B" "B"));  // U+200B is ignorable
    EXPECT_FALSE(latin.CoversText("caf\xC3\xA9"));
    EXPECT_FALSE(latin.CoversText("AB\xE2\x82"));  // cut off by the end
    EXPECT_THROW(latin.CoversText("A\xFF"), Uni::UnicodeException);

    // Long texts answer as short ones do: per code point.
    std::string long_text(600, 'x');
    EXPECT_TRUE(latin.CoversText(long_text));
    const CodepointSet split = CodepointSet::FromString("U+20-50,U+50-80");
    EXPECT_TRUE(split.CoversText(long_text + "OP"));
    EXPECT_FALSE(latin.CoversText(long_text + "\xE2\x82"));
    EXPECT_FALSE(empty.CoversText(std::string(600, '\n')));
    EXPECT_FALSE(empty.CoversText("\n"));
}

TEST(CodepointSetTest, UnionMergesTouchingAndOverlappingRanges) {
    struct Case {
        Pairs a, b, merged;
    };
    const Case cases[] = {
        {{{0x20, 0x10}}, {{0x30, 0x10}}, {{0x20, 0x20}}},
        {{{0x20, 0x10}}, {{0x28, 0x20}}, {{0x20, 0x28}}},
        {{{0x20, 0x10}}, {{0x40, 1}}, {{0x20, 0x10}, {0x40, 1}}},
        {{{0x40, 1}}, {{0x20, 0x10}}, {{0x20, 0x10}, {0x40, 1}}},
        {{{0x20, 0x10}}, {{0x22, 2}}, {{0x20, 0x10}}},
        {{{0x20, 2}, {0x30, 2}}, {{0x21, 0x10}}, {{0x20, 0x12}}},
        // an empty side: the other is copied as it is, unmerged
        {{}, {{0x30, 0x10}, {0x20, 0x18}}, {{0x30, 0x10}, {0x20, 0x18}}},
        {{{0x30, 0x10}}, {}, {{0x30, 0x10}}},
        // ranges of length 0 that start nowhere near become (0, 0)
        {{{0x20, 0x10}}, {{0x50, 0}}, {{0x20, 0x10}, {0, 0}}},
        // merged ranges stop at the top of the 32-bit space
        {{{0xFFFFFFF0u, 0x10}}, {{0xFFFFFFF8u, 0x100}}, {{0xFFFFFFF0u, 0x10}}},
    };
    for (const Case& c : cases) {
        CodepointSet set = SetOf(c.a);
        set.Union(SetOf(c.b));
        EXPECT_EQ(RangesOf(set), c.merged);
    }
}

TEST(CodepointSetTest, AssignSortedCodepoints) {
    CodepointSet set = CodepointSet::FromString("U+100");
    const UInt32 cps[] = {0, 5, 5, 6, 8};
    set.AssignSortedCodepoints(cps, 5);
    EXPECT_EQ(RangesOf(set), (Pairs{{5, 2}, {8, 1}}));
    set.AssignSortedCodepoints(nullptr, 0);
    EXPECT_TRUE(set.IsEmpty());
    const UInt32 zeros[] = {0, 0};
    set.AssignSortedCodepoints(zeros, 2);
    EXPECT_EQ(RangesOf(set), (Pairs{{0, 0}}));
    EXPECT_EQ(set.GetCount(), 0u);
}

TEST(CodepointSetTest, AddCodepoints) {
    CodepointSet set;
    const UInt32 some[] = {0x41, 0x42, 0x41, 0x0A};
    set.AddCodepoints(some, 4);
    EXPECT_EQ(RangesOf(set), (Pairs{{0x41, 2}}));

    CodepointSet untouched;
    const UInt32 control[] = {0x0A};
    untouched.AddCodepoints(control, 1);
    EXPECT_TRUE(untouched.IsEmpty());

    // Present code points change nothing, not even an unmerged layout.
    CodepointSet raw = CodepointSet::FromString("U+41-50,U+50-60");
    const UInt32 present[] = {0x45, 0x55, 0x9};
    raw.AddCodepoints(present, 3);
    EXPECT_EQ(RangesOf(raw), (Pairs{{0x41, 0xF}, {0x50, 0x10}}));
    const UInt32 missing[] = {0x60, 0x200B, 0x30};
    raw.AddCodepoints(missing, 3);
    EXPECT_EQ(RangesOf(raw), (Pairs{{0x30, 1}, {0x41, 0x20}}));

    // More values than the scratch array holds inline.
    CodepointSet many;
    std::vector<UInt32> values;
    for (UInt32 i = 0; i < 100; ++i) values.push_back(0x1000 + (i * 37) % 100 * 2);
    many.AddCodepoints(values.data(), static_cast<UInt32>(values.size()));
    EXPECT_EQ(many.GetRangeCount(), 100u);
    EXPECT_EQ(many.GetCount(), 100u);
}

TEST(CodepointSetTest, AddTextRebuildsSortedAndMerged) {
    CodepointSet set = CodepointSet::FromString("U+43-45,U+41");
    set.AddText("B\tE\xE2\x80\x8B\xEF\xBB\xBF\xF0\x9F\x98\x80");
    EXPECT_EQ(RangesOf(set), (Pairs{{0x41, 5}, {0x1F600, 1}}));

    CodepointSet untouched = CodepointSet::FromString("U+30-40,U+20-38");
    untouched.AddText("");
    EXPECT_EQ(RangesOf(untouched), (Pairs{{0x20, 0x18}, {0x30, 0x10}}));
    // Any other text rebuilds the set, even when it adds nothing.
    untouched.AddText("\n");
    EXPECT_EQ(RangesOf(untouched), (Pairs{{0x20, 0x20}}));

    // A cut-off sequence ends the text; what came before is added.
    CodepointSet cut;
    cut.AddText("AB\xE2\x82");
    EXPECT_EQ(RangesOf(cut), (Pairs{{0x41, 2}}));
    // Malformed text throws and leaves the set.
    EXPECT_THROW(cut.AddText("C\xFF"), Uni::UnicodeException);
    EXPECT_EQ(RangesOf(cut), (Pairs{{0x41, 2}}));
    // Code point 0 of the present ranges goes, ignorable ones stay.
    CodepointSet low = CodepointSet::FromString("U+0-3");
    low.AddText("A");
    EXPECT_EQ(RangesOf(low), (Pairs{{1, 2}, {0x41, 1}}));

    CodepointSet utf16;
    utf16.AddText(UString(StringRef("\xC3\xA9" "a")));
    EXPECT_EQ(RangesOf(utf16), (Pairs{{0x61, 1}, {0xE9, 1}}));
}

TEST(CodepointSetTest, Difference) {
    CodepointSet out;
    out.Difference(SetOf({{0x41, 3}}), SetOf({{0x42, 1}}));
    EXPECT_EQ(RangesOf(out), (Pairs{{0x41, 1}, {0x43, 1}}));
    // An empty b removes nothing, not even the ignorable code points.
    out.Difference(SetOf({{0x8, 4}, {0x41, 1}}), CodepointSet());
    EXPECT_EQ(RangesOf(out), (Pairs{{0x8, 4}, {0x41, 1}}));
    // A non-empty b contains every ignorable code point.
    out.Difference(SetOf({{0x8, 0x40}, {0xF8F0, 0x20}}), SetOf({{0x100, 1}}));
    EXPECT_EQ(RangesOf(out), (Pairs{{0x20, 0x28}, {0xF8F0, 0xF}, {0xF900, 0x10}}));
    // Nothing kept: empty.
    out.Difference(SetOf({{0x41, 3}}), SetOf({{0x40, 0x10}}));
    EXPECT_TRUE(out.IsEmpty());
    // This set as an operand.
    CodepointSet self = SetOf({{0x41, 0x1A}});
    self.Difference(self, SetOf({{0x45, 2}}));
    EXPECT_EQ(RangesOf(self), (Pairs{{0x41, 4}, {0x47, 0x14}}));
}

// The set operations against a model that holds every code point.
TEST(CodepointSetTest, OperationsAgreeWithAPlainSet) {
    std::mt19937 rng(20240611);
    auto random_set = [&rng](std::set<UInt32>& model) {
        std::vector<UInt32> cps;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            const UInt32 base = rng() % 3 == 0 ? 0x200 : 0x20;
            cps.push_back(base + rng() % 96);
        }
        CodepointSet set;
        set.AddCodepoints(cps.data(), static_cast<UInt32>(cps.size()));
        for (UInt32 cp : cps) {
            if (!CodepointSet::IsIgnorableCodepoint(cp)) model.insert(cp);
        }
        return set;
    };
    auto as_model = [](const CodepointSet& set) {
        std::set<UInt32> model;
        for (const CodepointRange& r : set) {
            for (UInt64 cp = r.start; cp < r.End(); ++cp) model.insert(static_cast<UInt32>(cp));
        }
        return model;
    };
    auto is_normal = [](const CodepointSet& set) {
        for (UInt32 i = 0; i < set.GetRangeCount(); ++i) {
            if (set[i].length == 0) return false;
            if (i && set[i].start <= set[i - 1].End()) return false;
        }
        return true;
    };
    for (int round = 0; round < 300; ++round) {
        std::set<UInt32> ma, mb;
        const CodepointSet a = random_set(ma);
        const CodepointSet b = random_set(mb);
        ASSERT_EQ(as_model(a), ma);
        ASSERT_TRUE(is_normal(a));
        for (UInt32 cp = 0x20; cp < 0x280; ++cp) {
            ASSERT_EQ(a.Contains(cp), ma.count(cp) == 1) << cp;
        }
        bool b_in_a = true;
        for (UInt32 cp : mb) b_in_a = b_in_a && ma.count(cp);
        EXPECT_EQ(a.Covers(b), b_in_a);
        EXPECT_EQ(a.CoversText(Utf8(std::vector<UInt32>(mb.begin(), mb.end()))), mb.empty() || (b_in_a && !ma.empty()));

        CodepointSet u = a;
        u.Union(b);
        std::set<UInt32> mu = ma;
        mu.insert(mb.begin(), mb.end());
        EXPECT_EQ(as_model(u), mu);
        EXPECT_TRUE(is_normal(u));
        EXPECT_EQ(u.GetCount(), mu.size());

        CodepointSet d;
        d.Difference(a, b);
        std::set<UInt32> md;
        for (UInt32 cp : ma) {
            if (!mb.count(cp)) md.insert(cp);
        }
        if (mb.empty()) md = ma;
        EXPECT_EQ(as_model(d), md);
        EXPECT_TRUE(is_normal(d));

        CodepointSet t = a;
        t.AddText(Utf8(std::vector<UInt32>(mb.begin(), mb.end())) + "\n");
        EXPECT_EQ(as_model(t), mu);
        EXPECT_TRUE(is_normal(t));

        EXPECT_EQ(RangesOf(CodepointSet::FromString(u.ToString())), RangesOf(u));
    }
}

TEST(CodepointSetTest, OrderingAndEquality) {
    const CodepointSet empty;
    const CodepointSet a = SetOf({{0x20, 5}});
    const CodepointSet a2 = SetOf({{0x20, 5}, {0x40, 1}});
    const CodepointSet b = SetOf({{0x20, 6}});
    const CodepointSet c = SetOf({{0x21, 1}});
    EXPECT_TRUE(empty < a);
    EXPECT_FALSE(a < empty);
    EXPECT_TRUE(a < a2);  // a proper prefix first
    EXPECT_TRUE(a2 < b);  // lengths compared before later ranges
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == SetOf({{0x20, 5}}));
    EXPECT_TRUE(a != a2);
    EXPECT_TRUE(a != b);
}

TEST(CodepointSetTest, Conversions) {
    const CodepointSet set = CodepointSet::FromString("U+41-44,U+1F600");
    const FlexVector<UInt32> cps = set.ToCodepoints();
    EXPECT_EQ(std::vector<UInt32>(cps.begin(), cps.end()), (std::vector<UInt32>{0x41, 0x42, 0x43, 0x1F600}));
    EXPECT_EQ(set.ToText(), "ABC\xF0\x9F\x98\x80");
    const UString units = set.ToUString();
    ASSERT_EQ(units.GetLength(), 5);
    EXPECT_EQ(units.ConvertToUtf8(), "ABC\xF0\x9F\x98\x80");
    EXPECT_EQ(set.GetCount(), 4u);
    EXPECT_TRUE(CodepointSet().ToCodepoints().empty());
    EXPECT_EQ(CodepointSet().ToText(), "");
}

TEST(CodepointSetTest, StoredRanges) {
    CodepointSet set;
    const char bytes[] = "\x41\x00\x00\x00\x03\x00\x00\x00"
                         "\x20\x00\x00\x00\x01\x00\x00\x00"
                         "\x99\x99";
    set.AssignRaw(StringRef(bytes, sizeof bytes - 1));
    // taken as stored: not sorted, the short rest ignored
    EXPECT_EQ(RangesOf(set), (Pairs{{0x41, 3}, {0x20, 1}}));

    // Overlapping stored ranges saturate the count, and expanding them is
    // refused instead of asking for gigabytes.
    const CodepointSet huge = SetOf({{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}});
    EXPECT_EQ(huge.GetCount(), 0xFFFFFFFFu);
    EXPECT_THROW(huge.ToCodepoints(), StorageCapacityException);
    EXPECT_THROW(huge.ToText(), StorageCapacityException);
    // The set operations need no expansion.
    CodepointSet merged = huge;
    merged.AddText("A");
    EXPECT_EQ(RangesOf(merged), (Pairs{{1, 0xFFFFFFFEu}}));
    CodepointSet cut;
    cut.Difference(huge, SetOf({{0x20, 0xFFFFFF00u}}));
    EXPECT_EQ(RangesOf(cut), (Pairs{{0xFFFFFF20u, 0xDF}}));
}

}  // namespace
}  // namespace kzr
