// Flag words of annotations and fields, and the flag comparisons of the
// annotation merge: word lists with unknown, repeated and missing words,
// very long lists, and flag numbers that are fractional, NaN or huge.
#include "PDF/Annots/FlagWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

// What successive std::getline reads give: the reference SplitText follows.
std::vector<std::string> GetlinePieces(const std::string& text, char delimiter) {
    std::vector<std::string> chunks;
    std::istringstream in(text);
    // The read that finds nothing left ends the loop, so a trailing delimiter adds no empty last
    // piece: "a " at a space gives only "a", " " gives one empty piece, and "" gives none.
    for (std::string chunk; std::getline(in, chunk, delimiter);) chunks.push_back(chunk);
    return chunks;
}

TEST(FlagWordsTest, SplitTextReadsAsGetline) {
    // The last text carries its length of 5 because building it from a plain literal would stop at
    // the NUL; the split has to pass that byte through as ordinary text.
    const std::string texts[] = {"", "a", "a  b", "a ", " a", "  ", " ", "a b c", "ab,,cd,", std::string("a\0b c", 5)};
    for (const std::string& text : texts) {
        // Each text is cut at both delimiters, so "ab,,cd," is one piece at a space but "ab", "",
        // "cd" at a comma.
        for (char delimiter : {' ', ','}) {
            EXPECT_EQ(SplitText(text, delimiter), GetlinePieces(text, delimiter))
                << "'" << text << "' at '" << delimiter << "'";
        }
    }
    // Spelled-out results keep the edge cases fixed without relying on the reference helper.
    EXPECT_EQ(SplitText("a  b", ' '), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitText("a ", ' '), (std::vector<std::string>{"a"}));
}

struct AnnotWordsCase {
    const char* words;
    double flags;
};

// The flags start from 4, each known word ORs in its bit, and NoPrint takes 4 away wherever it
// stands. " NoView " gives 4 + 32 = 36, "Invisible  Locked" gives 4 + 1 + 128 = 133, and "Hidden
// NoPrint" gives 4 + 2 - 4 = 2.
const AnnotWordsCase kAnnotWordsCases[] = {
    {"", 4},
    {"Hidden NoPrint", 2},
    {"NoPrint Hidden", 2},
    {"hidden", 4},                  // letter case counts
    {"Invisible  Locked", 133},     // an empty chunk between two spaces
    {" NoView ", 36},               // leading and trailing spaces
    {"Hidden Hidden Hidden", 6},    // repeats set once
    {"ReadOnly", 4},                // no word for ReadOnly
    {"Print NoPrint", 0},           // "Print" is no word; NoPrint clears the default
    {"Invisible Hidden NoZoom NoRotate NoView Locked ToggleNoView LockedContents", 1 + 2 + 4 + 8 + 16 + 32 + 128 + 256 + 512},
    {"Hidden\tNoView", 4},          // only spaces separate words
    {"NoPrint", 0},
};

TEST(FlagWordsTest, AnnotFlagsFromWords) {
    for (const AnnotWordsCase& c : kAnnotWordsCases) {
        SDF::Dict annot;
        // An old /F is replaced, not added to.
        annot.Put(SDF::Name("F"), new SDF::Number(1023));
        SetAnnotFlagsFromWords(annot, c.words);
        SDF::Obj* flags = annot.FindObj(SDF::Name("F"));
        // A fatal check, since the next line dereferences the pointer.
        ASSERT_TRUE(flags && flags->IsNumber()) << c.words;
        EXPECT_EQ(flags->GetNumber(), c.flags) << "'" << c.words << "'";
    }
}

TEST(FlagWordsTest, HugeWordListsAreWalkedWithoutPieces) {
    SDF::Dict annot;
    std::string words;
    // Each round adds a known word, an unknown one and an empty chunk. The closing NoPrint takes
    // effect only if the walk gets to the end: 4 + 2 - 4 = 2.
    for (int i = 0; i < 50000; ++i) words += "Hidden Bogus  ";
    words += "NoPrint";
    SetAnnotFlagsFromWords(annot, words);
    EXPECT_EQ(annot.FindObj(SDF::Name("F"))->GetNumber(), 2);

    const std::string spaces(2u << 20, ' ');
    // The same annotation still holds 2 from the first list, so the 4 below shows that a list of
    // nothing but empty chunks writes the default again.
    SetAnnotFlagsFromWords(annot, spaces);
    EXPECT_EQ(annot.FindObj(SDF::Name("F"))->GetNumber(), 4);
    Int32 field_flags = 0;
    // The only word stands after 2,097,152 spaces, and field flags have no default bit: the result
    // is exactly what Comb adds to 0.
    ParseFieldFlagWords(spaces + "Comb", field_flags);
    EXPECT_EQ(field_flags, 0x1000000);
}

struct FieldWordCase {
    const char* word;
    Int32 bits;
};

// RichText and RadiosInUnison share 0x2000000, so the number alone can't tell them apart. The last
// row matches no word: a single word is compared exactly, and even a trailing space makes it
// unknown.
const FieldWordCase kFieldWordCases[] = {
    {"ReadOnly", 1},           {"Required", 2},           {"NoExport", 4},          {"Multiline", 4096},
    {"Password", 8192},        {"NoToggleToOff", 0x4000}, {"Radio", 0x8000},        {"PushButton", 0x10000},
    {"Combo", 0x20000},        {"Edit", 0x40000},         {"Sort", 0x80000},        {"FileSelect", 0x100000},
    {"MultiSelect", 0x200000}, {"DoNotSpellCheck", 0x400000}, {"DoNotScroll", 0x800000}, {"Comb", 0x1000000},
    {"RichText", 0x2000000},   {"RadiosInUnison", 0x2000000}, {"CommitOnSelChange", 0x4000000},
    {"readonly", 0},           {"", 0},                   {"Invisible", 0},         {"ReadOnly ", 0},
};

TEST(FlagWordsTest, FieldFlagWords) {
    for (const FieldWordCase& c : kFieldWordCases) {
        // Starts at 0 for each word, because bits are only added and would otherwise carry over
        // from the row before.
        Int32 flags = 0;
        AddFieldFlagWord(c.word, flags);
        EXPECT_EQ(flags, c.bits) << "'" << c.word << "'";
    }

    // Bits are ORed into what the word holds; an empty text changes nothing.
    Int32 flags = 0x10;
    ParseFieldFlagWords("", flags);
    EXPECT_EQ(flags, 0x10);
    // The list is cut at spaces before matching, so the trailing space does no harm here, unlike
    // in the single-word table.
    ParseFieldFlagWords("ReadOnly  Multiline ReadOnly bogus Password ", flags);
    EXPECT_EQ(flags, 0x10 | 1 | 4096 | 8192);
    // The top bits survive: the word is a bit pattern.
    flags = INT32_MIN;
    ParseFieldFlagWords("Comb", flags);
    // 0x80000000 | 0x1000000 is negative as an Int32; the cast compares the same bits as an
    // unsigned value.
    EXPECT_EQ(static_cast<UInt32>(flags), 0x81000000u);
}

enum class FlagValue { e_missing, e_name, e_number };
struct FlagOperand {
    FlagValue kind;
    // Read only when the kind is e_number.
    double number;
};

// The caller owns the result; a missing flag is a null pointer, not an object holding 0.
std::unique_ptr<SDF::Obj> MakeFlag(const FlagOperand& operand) {
    switch (operand.kind) {
        case FlagValue::e_missing: return nullptr;
        case FlagValue::e_name: return std::make_unique<SDF::Name>("Print");
        case FlagValue::e_number: break;
    }
    return std::make_unique<SDF::Number>(operand.number);
}

constexpr FlagOperand Num(double value) { return {FlagValue::e_number, value}; }
constexpr FlagOperand kMissing{FlagValue::e_missing, 0};
constexpr FlagOperand kAName{FlagValue::e_name, 0};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ComparisonCase {
    const char* name;
    FlagOperand a, b;
    bool same, ignoring_low_three, masked;
};

// Numbers become integers before comparing, and the rows fit adding 0.5 and cutting toward zero:
// 3.6 gives 4, 0.5 gives 1, -0.6 gives 0. Values out of range stop at the Int32 limits, so -1e300
// equals -3e9. Ignoring the low three drops bits 1, 2 and 4, so 12 against 4 still differs by 8.
// The masked comparison overlooks 64 and 1024 but counts 1, 4, 8, 32 and 128.
const ComparisonCase kComparisonCases[] = {
    {"3.6 rounds to 4", Num(3.6), Num(4), true, true, true},
    {"missing is 0", kMissing, Num(0), true, true, true},
    {"both missing", kMissing, kMissing, true, true, true},
    {"a name counts 0", kAName, Num(0), true, true, true},
    {"0.5 counts 1", Num(0.5), Num(0), false, true, false},
    {"print only", Num(4), Num(0), false, true, false},
    {"no-zoom counts", Num(12), Num(4), false, false, false},
    {"read-only", Num(64), Num(0), false, false, true},
    {"bit 1024", Num(1024), Num(0), false, false, true},
    {"no-view", Num(32), Num(0), false, false, false},
    {"locked", Num(128), Num(0), false, false, false},
    {"negative cut toward zero", Num(-0.6), Num(0), true, true, true},
    {"NaN counts 0", Num(kNaN), Num(0), true, true, true},
    {"huge is the top of the range", Num(1e300), Num(2147483647), true, true, true},
    {"huge against 0", Num(1e300), Num(0), false, false, false},
    {"minus huge is the bottom", Num(-1e300), Num(-3e9), true, true, true},
};

TEST(FlagWordsTest, FlagComparisons) {
    for (const ComparisonCase& c : kComparisonCases) {
        // The operands stay owned here for the whole round, while the comparisons get raw
        // pointers, null for a missing flag.
        const auto a = MakeFlag(c.a);
        const auto b = MakeFlag(c.b);
        EXPECT_EQ(SameFlags(a.get(), b.get()), c.same) << c.name;
        EXPECT_EQ(SameFlagsIgnoringLowThree(a.get(), b.get()), c.ignoring_low_three) << c.name;
        EXPECT_EQ(SameFlagsMasked(a.get(), b.get()), c.masked) << c.name;
        // Each comparison is symmetric.
        EXPECT_EQ(SameFlags(b.get(), a.get()), c.same) << c.name;
        EXPECT_EQ(SameFlagsMasked(b.get(), a.get()), c.masked) << c.name;
    }
}

}  // namespace
}  // namespace kzr::PDF
