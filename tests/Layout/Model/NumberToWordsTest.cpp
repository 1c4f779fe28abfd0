// List-label numbers: the styles' own rules on a table of cases, the bounds
// that keep extreme counter values cheap, and the words of all four languages
// against python3-num2words and the numerals against python3-roman.
#include "Layout/Model/NumberToWords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// One row of a case table: the value, the raw style number, the locale tag and the exact text
// wanted. The tables of ordinary and of extreme values share it, and rows with an empty locale
// expect English words.
struct NumberWordsCase {
    Int32 value;
    UInt8 format;
    const char* locale;
    const char* expected;
};

// Most rows sit where a rule changes. Format 4 repeats one letter: 26 is "z", 27 is "aa" and 53 is
// "aaa", so the letter follows (value - 1) % 26 and the count is (value - 1) / 26 + 1. Zero prints
// "0" in format 1 but nothing in formats 2 and 5. The last style row, -5 with format 17, keeps its
// sign although no digits follow.
const NumberWordsCase kNumberWordsCases[] = {
    {-5, 3, "", "-V"},
    {0, 1, "", "0"},
    {0, 2, "", ""},
    {0, 5, "", ""},
    {4000, 3, "", "MMMM"},
    {1994, 2, "", "mcmxciv"},
    {7, 12, "", "007"},
    {123456, 11, "", "123456"},
    {42, 14, "", "00042"},
    {111, 6, "", "111th"},
    {112, 6, "", "112th"},
    {113, 6, "", "113th"},
    {101, 6, "", "101st"},
    {22, 6, "", "22nd"},
    {1, 4, "", "a"},
    {26, 4, "", "z"},
    {27, 4, "", "aa"},
    {28, 5, "", "BB"},
    {52, 4, "", "zz"},
    {53, 4, "", "aaa"},
    {1, 15, "", "\xD8\xA3"},
    {29, 15, "", "\xD8\xA3\xE2\x80\x8C\xD8\xA3"},
    {28, 16, "", "\xD8\xBA"},
    {10, 8, "", "十"},
    {15, 8, "", "十五"},
    {20, 8, "", "二十"},
    {105, 8, "", "一○五"},
    {12345, 8, "", "12345"},
    {105, 9, "", "一百〇五"},
    {120, 9, "", "一百二十"},
    {115, 9, "", "一百一十五"},
    {1005, 9, "", "一千〇五"},
    {1012, 9, "", "一千〇一十二"},
    {1200, 9, "", "一千二百"},
    {1205, 9, "", "一千二百〇五"},
    {123, 10, "", "One hundred twenty-three"},
    {123, 10, "en-GB", "One hundred twenty-three"},
    {1001, 7, "es", "One thousand first"},
    {80, 10, "fr-FR", "Quatre-vingts"},
    {81, 10, "fr-FR", "Quatre-vingt-un"},
    {71, 10, "fr-FR", "Soixante et onze"},
    {200, 10, "fr-FR", "Deux cents"},
    {201, 10, "fr-FR", "Deux cent un"},
    {1000000, 10, "fr", "Un million"},
    {1, 7, "fr", "Premier"},
    {5, 7, "fr", "Cinquième"},
    {9, 7, "fr", "Neuvième"},
    {80, 7, "fr", "Quatre-vingtième"},
    {21, 7, "fr", "Vingt et unième"},
    {100, 10, "es", "Cien"},
    {101, 10, "es", "Ciento uno"},
    {21000, 10, "es", "Veintiún mil"},
    {31000, 10, "es", "Treinta y un mil"},
    {1000000, 10, "es", "un millón"},
    {1000, 7, "es", "Milésimo"},
    {100, 10, "de", "einhundert"},
    {101, 10, "de", "einhunderteins"},
    {2001, 10, "de", "zweitausendeins"},
    {3, 7, "de", "dritte"},
    {20, 7, "de", "zwanzigste"},
    {1000000, 7, "de", "millionste"},
    {5, 0, "", ""},
    {-5, 17, "", "-"},
    // Spanish and French stop at a million, German ordinals too: English.
    {1000001, 10, "es", "One million one"},
    {1000001, 7, "de", "One million first"},
};

// Holds no state of its own; it binds the row type, so each table row runs as a separate test with
// its own result.
class NumberToWordsCaseTest : public ::testing::TestWithParam<NumberWordsCase> {};

TEST_P(NumberToWordsCaseTest, FormatsTheValue) {
    const NumberWordsCase& c = GetParam();
    EXPECT_EQ(NumberToWords(c.value, c.format, c.locale), c.expected);
}

// Supplies the rows; without it the TEST_P body above has nothing to run on. ValuesIn takes the
// whole array, so a new row needs no other edit.
INSTANTIATE_TEST_SUITE_P(Styles, NumberToWordsCaseTest, ::testing::ValuesIn(kNumberWordsCases));

// Counter values at the ends of the 32-bit range: the repeated-symbol styles
// would write millions of symbols, negating INT_MIN overflowed, the English
// thousands count read past its 19-word table, and German 21 took "eins".
const NumberWordsCase kNumberWordsExtremes[] = {
    {INT_MAX, 3, "", "2147483647"},
    {INT_MAX, 2, "", "2147483647"},
    {INT_MAX, 4, "", "2147483647"},
    {INT_MAX, 15, "", "2147483647"},
    {INT_MIN, 3, "", "-2147483648"},
    {INT_MIN, 1, "", "-2147483648"},
    {INT_MIN, 13, "", "-2147483648"},
    {INT_MIN, 6, "", "-2147483648th"},
    {INT_MIN, 10, "", "-Two billion one hundred forty-seven million four hundred eighty-three thousand six "
                      "hundred forty-eight"},
    {20000, 10, "", "Twenty thousand"},
    {123456, 10, "", "One hundred twenty-three thousand four hundred fifty-six"},
    {20000, 7, "", "Twenty thousandth"},
    {1000000, 7, "", "One millionth"},
    {123456, 7, "", "One hundred twenty-three thousand four hundred fifty-sixth"},
    {INT_MAX, 7, "fr", "Two billion one hundred forty-seven million four hundred eighty-three thousand six "
                       "hundred forty-seventh"},
    {21, 10, "de", "einundzwanzig"},
    {121, 10, "de", "einhunderteinundzwanzig"},
    {21021, 10, "de", "einundzwanzigtausendeinundzwanzig"},
    {101000, 10, "de", "einhunderteintausend"},
    {21, 7, "de", "einundzwanzigste"},
    {200000, 10, "fr", "Deux cent mille"},
    {80000, 10, "fr", "Quatre-vingt mille"},
};

// A fixture apart from the one for the ordinary styles, because its rows are also held to the
// length limit.
class NumberToWordsExtremeTest : public ::testing::TestWithParam<NumberWordsCase> {};

TEST_P(NumberToWordsExtremeTest, StaysBoundedAndRight) {
    const NumberWordsCase& c = GetParam();
    const std::string text = NumberToWords(c.value, c.format, c.locale);
    // The limit is measured in bytes, not characters, since size() counts the UTF-8 text. EXPECT
    // rather than ASSERT lets the exact comparison still run for a text that is too long.
    EXPECT_LE(text.size(), Limits::kMaxLabelLength);
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bounds, NumberToWordsExtremeTest, ::testing::ValuesIn(kNumberWordsExtremes));

// Checks the point at which repeated symbols give way to plain digits, from both sides. 26 * 1024
// is 26624, the last value whose letter, "z", is repeated 1024 times.
TEST(NumberToWordsLabelCap, RepeatedSymbolsStopAtTheLabelLength) {
    // The last values still written with symbols, and the first ones past them.
    EXPECT_EQ(NumberToWords(26 * 1024, 4, "").size(), 1024u);
    // 26625 would need "a" 1025 times, one more than the row above, so digits are expected.
    EXPECT_EQ(NumberToWords(26 * 1024 + 1, 4, ""), "26625");
    // 1011999 is 1011 times "M" followed by CMXCIX, 1017 letters in all. 1013000 would be 1013
    // letters, fewer than the 1024 accepted for the alphabetic style, yet digits are expected: the
    // roman cut-off comes earlier than the length of the finished numeral alone would put it.
    const std::string roman = NumberToWords(1012000 - 1, 3, "");
    EXPECT_LE(roman.size(), Limits::kMaxLabelLength);
    EXPECT_EQ(roman.substr(0, 1011), std::string(1011, 'M'));
    EXPECT_EQ(NumberToWords(1013000, 3, ""), "1013000");
}

// ---- against the independent formatters ----------------------------------------

// Where the reference and we knowingly differ, as a rewrite of the reference's
// text: each entry says why ours is the form we keep. Everything else must
// agree exactly; a new difference is a fault to fix here, not to list.
struct ReviewedDifference {
    // A prefix of the full kind, so "en:" covers cardinals and ordinals while "fr:ordinal" leaves
    // the French cardinals alone.
    const char* kind;  // "en:cardinal", ... (prefix match on the language for "en:")
    const char* reference;
    const char* ours;
    const char* why;
};

// Entries are applied from top to bottom, each to the text the earlier ones left. Kind and
// reference together form the key under which uses are counted, so that pair must stay unique or
// two entries would share one count.
const ReviewedDifference kReviewedDifferences[] = {
    {"en:", " and ", " ", "we write the American form without \"and\" after hundred and thousand"},
    {"en:", ",", "", "no comma after the thousands"},
    {"fr:ordinal", "tsième", "tième",
     "the plural s of quatre-vingts and cents goes before -ième (quatre-vingtième, deux centième)"},
    {"es:cardinal", "dieciseis", "dieciséis", "the written form carries the accent"},
    {"es:ordinal", "décimoprimero", "undécimo", "undécimo and duodécimo are the standard forms"},
    {"es:ordinal", "décimosegundo", "duodécimo", "as above"},
    {"es:ordinal", "décimo tercero", "decimotercero", "13 to 19 are written as one word without accent"},
    {"es:ordinal", "décimo cuarto", "decimocuarto", "as above"},
    {"es:ordinal", "décimo quinto", "decimoquinto", "as above"},
    {"es:ordinal", "décimo sexto", "decimosexto", "as above"},
    {"es:ordinal", "décimo séptimo", "decimoséptimo", "as above"},
    {"es:ordinal", "décimo octavo", "decimoctavo", "as above"},
    {"es:ordinal", "décimo noveno", "decimonoveno", "as above"},
    {"es:ordinal", "quadragésimo", "cuadragésimo", "Spanish spells it with cu"},
    {"es:ordinal", "cuadrigentésimo", "cuadringentésimo", "the standard form has -ngent-"},
    {"es:ordinal", "septigentésimo", "septingentésimo", "as above"},
    {"es:ordinal", "octigentésimo", "octingentésimo", "as above"},
};

// Touches the first byte only, so capitals further on would still show up as a mismatch. Empty
// text and a first letter outside ASCII pass through unchanged.
std::string Lowered(std::string text) {
    // The reference writes no capitals; ours capitalise the first ASCII letter.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Rewrites the reference's text into our form and notes in `used` which entries took effect. For
// "en:cardinal", "one hundred and one" becomes "one hundred one".
std::string ApplyReviewed(const std::string& kind, std::string text, std::map<std::string, int>& used) {
    for (const ReviewedDifference& d : kReviewedDifferences) {
        if (kind.rfind(d.kind, 0) != 0) continue;
        bool changed = false;
        // The search goes on behind the inserted text, so a replacement is never rewritten by its
        // own entry. With an empty replacement, as for the comma, the position stays but the match
        // is gone, so the loop still ends.
        for (std::size_t at = text.find(d.reference); at != std::string::npos;
             at = text.find(d.reference, at + std::string(d.ours).size())) {
            text.replace(at, std::string(d.reference).size(), d.ours);
            changed = true;
        }
        // Counts values, not occurrences: a text with two commas adds one to the comma entry.
        if (changed) ++used[std::string(d.kind) + " " + d.reference];
    }
    return text;
}

// The kind and last value go to the reference script as an argument pair. `last` is also the
// number of lines that must come back for the kind, so the two uses have to agree.
struct ReferenceKind {
    const char* kind;
    Int32 last;
};

const ReferenceKind kReferenceKinds[] = {
    {"en:cardinal", 19999}, {"en:ordinal", 19999}, {"de:cardinal", 19999}, {"de:ordinal", 19999},
    {"fr:cardinal", 19999}, {"fr:ordinal", 19999}, {"es:cardinal", 19999},
    // Spanish ordinals stop at a thousand (then English).
    {"es:ordinal", 1000},   {"roman", 3999},
};

// Runs the script once for all kinds, then compares line by line. A missing data directory or
// Python module skips the test, while a script that starts and fails is a test failure.
TEST(NumberToWordsReference, AgreesWithNum2WordsAndRoman) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data || !*data) KZR_SKIP_MISSING("KZR_TEST_DATA_DIR");
    const std::string python = support::Python();
    // Importing both modules first tells a machine without them, which is a skip, from a real
    // failure of the script below.
    if (support::RunCommand({python, "-c", "import num2words, roman"}).status != 0)
        KZR_SKIP_MISSING("python3-num2words and python3-roman");
    std::vector<std::string> argv = {python, std::string(data) + "/Layout/NumberWordsReference.py"};
    for (const ReferenceKind& k : kReferenceKinds) {
        argv.push_back(k.kind);
        argv.push_back(std::to_string(k.last));
    }
    // Each line of this output is parsed as a record, and std::stoi throws on text that is no
    // number, so diagnostics must not be mixed in.
    const support::CommandResult ref = support::RunCommand(argv, support::ErrorOutput::e_discard);
    ASSERT_EQ(ref.status, 0) << ref.output.substr(0, 2000);

    std::map<std::string, int> compared, used;
    int mismatches = 0;
    for (const std::string& line : support::OutputLines(ref.output)) {
        std::istringstream fields(line);
        std::string kind, value_text, text;
        // A record is kind, tab, value, tab, text. The third getline has no tab delimiter and so
        // takes the rest of the line.
        std::getline(fields, kind, '\t');
        std::getline(fields, value_text, '\t');
        std::getline(fields, text);
        const Int32 value = std::stoi(value_text);
        ++compared[kind];
        std::string ours, theirs;
        if (kind == "roman") {
            ours = NumberToWords(value, e_number_upper_roman, "");
            theirs = text;
            std::string lower = text;
            // The cast to unsigned char is required because std::tolower is undefined for negative
            // values other than EOF.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (NumberToWords(value, e_number_lower_roman, "") != lower && ++mismatches <= 20)
                ADD_FAILURE() << "lower roman " << value;
        } else {
            const std::string language = kind.substr(0, 2);
            const bool ordinal = kind.find("ordinal") != std::string::npos;
            ours = Lowered(NumberToWords(value, ordinal ? e_number_ordinal_words : e_number_cardinal_words, language));
            theirs = ApplyReviewed(kind, text, used);
        }
        // The order of the conditions matters: the counter moves only on a difference and goes on
        // counting past 20, while just the first 20 are printed. The message shows the reference
        // before rewriting, which is the form a table entry has to match.
        if (ours != theirs && ++mismatches <= 20)
            ADD_FAILURE() << kind << " " << value << ": ours \"" << ours << "\", reference \"" << text << "\"";
    }
    EXPECT_EQ(mismatches, 0);
    // Catches output that stops early or leaves out a kind, which would otherwise pass with no
    // mismatches. A kind that never appeared is read as 0 here.
    for (const ReferenceKind& k : kReferenceKinds) EXPECT_EQ(compared[k.kind], k.last) << k.kind;
    // Every reviewed entry still explains something; one that no longer does
    // is taken out of the list.
    for (const ReviewedDifference& d : kReviewedDifferences)
        EXPECT_GT(used[std::string(d.kind) + " " + d.reference], 0) << d.kind << " " << d.reference << ": " << d.why;
    for (const auto& [what, count] : used) std::printf("reviewed difference %s: %d values\n", what.c_str(), count);
}

}  // namespace
}  // namespace kzr::Layout
