#include "Common/WildcardRegex.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Base64.h"
#include "Common/TextMatchLimits.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

bool WholeMatch(const boost::regex& e, const std::string& name) { return boost::regex_match(name, e); }

TEST(WildcardRegexTest, PatternsBecomeTheseExpressions) {
    struct Case {
        bool space_mode;
        const char* pattern;
        const char* expression;
    };
    const Case cases[] = {
        {false, "Arial*", "Arial.*"},
        {false, "MS?Gothic", "MS.Gothic"},
        {false, "a.b(c)", R"(a\.b\(c\))"},
        {false, "x+y[1]", R"(x\+y\[1])"},  // "]" and "}" need no escape
        {false, "a$^{}|\\b", R"(a\$\^\{}\|\\b)"},
        {true, "Times*New?Roman", "Times *New Roman"},
        {true, "a.b*", R"(a\.b *)"},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        const boost::regex e = WildcardToRegex(c.pattern, c.space_mode, true);
        EXPECT_EQ(e.str(), c.expression) << c.pattern;
        EXPECT_EQ(e.flags() & boost::regex::icase, 0u) << c.pattern;
    }
    EXPECT_NE(WildcardToRegex("a", false, false).flags() & boost::regex::icase, 0u);
}

TEST(WildcardRegexTest, WholeNamesMatchAsDocumented) {
    const boost::regex empty = WildcardToRegex("", false, true);
    EXPECT_TRUE(WholeMatch(empty, ""));
    EXPECT_FALSE(WholeMatch(empty, " "));

    const boost::regex one_space = WildcardToRegex("?", true, true);
    EXPECT_TRUE(WholeMatch(one_space, " "));
    for (const char* name : {"", "  ", "a", "\t"}) EXPECT_FALSE(WholeMatch(one_space, name)) << name;
    const boost::regex spaces = WildcardToRegex("*", true, true);
    for (const char* name : {"", " ", "    "}) EXPECT_TRUE(WholeMatch(spaces, name)) << name;
    for (const char* name : {"a", " a ", "_"}) EXPECT_FALSE(WholeMatch(spaces, name)) << name;

    EXPECT_TRUE(WholeMatch(WildcardToRegex("arial", false, false), "ARIAL"));
    EXPECT_FALSE(WholeMatch(WildcardToRegex("arial", false, true), "ARIAL"));
    EXPECT_FALSE(WholeMatch(WildcardToRegex("Arial", false, true), "Arial Bold"));
    EXPECT_TRUE(WholeMatch(WildcardToRegex("Arial*", false, true), "Arial Bold"));

    const boost::regex times = WildcardToRegex("Times*New*Roman", true, true);
    EXPECT_TRUE(WholeMatch(times, "Times New Roman"));
    EXPECT_TRUE(WholeMatch(times, "TimesNewRoman"));
    EXPECT_FALSE(WholeMatch(times, "Times-New-Roman"));
    // Bytes of every value, NUL and line breaks included, stand for themselves.
    const std::string odd("a\0\n\xFF", 4);
    EXPECT_TRUE(WholeMatch(WildcardToRegex(StringRef(odd.data(), 4), false, true), odd));
    EXPECT_TRUE(WholeMatch(WildcardToRegex("a?*", false, true), std::string("a\n\0b", 4)));
}

TEST(WildcardRegexTest, ExpressionsGiveTheirPatternsBack) {
    const char* const patterns[] = {
        "a?b.c*", "", "*", "?", "**??", ".*", "\\", "a\\b", "\\.", "\\\\", "\\?", "\\\\?", "\\*", "\\?*",
        "x+y[1]{2}", "$^{[(|)\\+", "..??**", "Times New*",
    };
    for (const char* p : patterns) EXPECT_EQ(RegexToWildcard(WildcardToRegex(p, false, true)), p) << p;

    // The backslash is doubled in the expression and single again after.
    EXPECT_EQ(WildcardToRegex("a\\b", false, true).str(), "a\\\\b");
    // A space-mode expression keeps its spaces and " *" runs.
    EXPECT_EQ(RegexToWildcard(WildcardToRegex("Times*New?Roman", true, true)), "Times *New Roman");
    EXPECT_EQ(RegexToWildcard(boost::regex()), "");

    std::mt19937 random(11);
    const std::string alphabet = "ab .*?\\[](){}$^|+";
    for (int round = 0; round < 3000; ++round) {
        std::string p;
        for (int i = random() % 10; i > 0; --i) p += alphabet[random() % alphabet.size()];
        ASSERT_EQ(RegexToWildcard(WildcardToRegex(p, false, true)), p) << p;
    }
}

TEST(WildcardRegexTest, OverlongPatternsAreRefused) {
    const std::string longest(kMaxWildcardPatternBytes, '*');
    EXPECT_EQ(WildcardToRegex(longest, false, true).str().size(), 2u * kMaxWildcardPatternBytes);
    const support::ExceptionReport report =
        support::CatchReport([] { WildcardToRegex(std::string(kMaxWildcardPatternBytes + 1, 'a'), false, true); });
    EXPECT_TRUE(report.thrown);
    EXPECT_EQ(report.condition, "pattern.size() <= kMaxWildcardPatternBytes");
}

std::string WildcardBase64(const std::string& bytes) { return EncodeBase64(bytes.data(), bytes.size()); }

// Python's fnmatch over bytes, with "[" taken literally (it starts a set
// there), decides each pair independently of our conversion and of Boost.
constexpr const char* kFnmatchScript = R"(
import base64, fnmatch, sys
for line in open(sys.argv[1]):
    p, n = (base64.b64decode(x) for x in line.split(','))
    print(1 if fnmatch.fnmatchcase(n, p.replace(b'[', b'[[]')) else 0)
)";

TEST(WildcardRegexTest, MatchesAgreeWithPythonFnmatch) {
    KZR_REQUIRE_TOOL("python3");
    std::mt19937 random(5);
    const std::string alphabet = "ab .\\[](){}$^|+\n\xE9";
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int round = 0; round < 4000; ++round) {
        std::string p, n;
        for (int i = random() % 8; i > 0; --i) {
            const unsigned k = random() % (alphabet.size() + 4);
            p += k < alphabet.size() ? alphabet[k] : (k % 2 ? '*' : '?');
        }
        // Names built from the pattern, so that many match.
        for (char c : p) {
            if (c == '*') {
                for (int i = random() % 3; i > 0; --i) n += alphabet[random() % alphabet.size()];
            } else if (c == '?' || random() % 8 == 0) {
                n += alphabet[random() % alphabet.size()];
            } else {
                n += c;
            }
        }
        pairs.emplace_back(p, n);
    }
    std::ostringstream lines;
    for (const auto& [p, n] : pairs) lines << WildcardBase64(p) << ',' << WildcardBase64(n) << '\n';
    support::ScratchDir dir("kzr-wildcard");
    const support::CommandResult r =
        support::RunCommand({support::Python(), "-c", kFnmatchScript, dir.Write("pairs.txt", lines.str())});
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream answers(r.output);
    int matched = 0;
    for (const auto& [p, n] : pairs) {
        int expected = -1;
        answers >> expected;
        ASSERT_NE(expected, -1) << "answer missing for " << WildcardBase64(p);
        EXPECT_EQ(WholeMatch(WildcardToRegex(p, false, true), n), expected == 1)
            << WildcardBase64(p) << " / " << WildcardBase64(n);
        matched += expected;
    }
    EXPECT_GT(matched, 1000);  // the table exercises both answers
}

}  // namespace
}  // namespace kzr
