// The link pattern's matcher against the standard library's backtracking
// engine, the cases that decide where an address ends, the link-target gate
// and the link finder's records.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Common/StdRegex.h"
#include "PDF/Text/LinkPattern.h"

namespace kzr::PDF {
namespace link_pattern_test {

// Widens each character to one 16-bit unit, so an offset into the result is the same offset into
// the source string. Ours relies on this when it cuts matches out of the narrow text. The input
// has to be ASCII, as no decoding is done.
std::u16string Units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Equality looks at text and kind but not at position, so two result lists agree when they hold
// the same matches in the same order.
struct Found {
    std::string text;
    LinkKind kind;
    bool operator==(const Found& o) const { return text == o.text && kind == o.kind; }
};
// Found by argument-dependent lookup, so it has to stay in the namespace of Found for gtest to
// print a failing list readably.
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << '"' << f.text << "\"/" << (f.kind == LinkKind::e_web ? "web" : "email");
}

// Runs the matcher under test and turns its half-open ranges into the form Reference returns,
// which lets the two be compared directly.
std::vector<Found> Ours(const std::string& ascii, bool ignore_case) {
    const std::u16string text = Units(ascii);
    std::vector<Found> out;
    // The cast needs Unicode to be as wide as char16_t. It borrows the buffer of text, which
    // therefore has to outlive the loop below.
    const auto* units = reinterpret_cast<const Unicode*>(text.data());
    for (const LinkMatch& m : FindLinkMatches(units, text.size(), ignore_case)) {
        out.push_back({ascii.substr(m.m_begin, m.m_end - m.m_begin), m.m_kind});
    }
    return out;
}

// The same pattern run by std::regex (ECMAScript, leftmost first, greedy).
std::vector<Found> Reference(const std::string& ascii, bool ignore_case) {
    // Both expressions are static because compiling one is slow and the random test calls this
    // thousands of times. Case folding is fixed at compile time, hence one expression for each
    // setting.
    static const std::regex exact(kLinkPattern, std::regex::ECMAScript);
    static const std::regex folded(kLinkPattern, std::regex::ECMAScript | std::regex::icase);
    const std::regex& expression = ignore_case ? folded : exact;
    std::vector<Found> out;
    for (std::sregex_iterator it(ascii.begin(), ascii.end(), expression), end; it != end; ++it) {
        // The kind is read from capture group 1, which takes part in web matches and not in mail
        // ones. A new group placed before it in kLinkPattern would shift the numbering and
        // mislabel matches here.
        out.push_back({it->str(), (*it)[1].matched ? LinkKind::e_web : LinkKind::e_email});
    }
    return out;
}

TEST(LinkPattern, ExpressionText) {
    // Pins the length of the pattern, so any edit that changes its length has to change this
    // number too.
    EXPECT_EQ(std::string(kLinkPattern).size(), 303u);
    LinkFinder finder;
    // The finder is dirtied first, with a count and an entry under the null key, so that the
    // checks after Reset show it clears old state.
    finder.m_result_count = 7;
    finder.m_links[nullptr].push_back({});
    finder.Reset();
    EXPECT_EQ(finder.m_expression.ConvertToUtf8(), kLinkPattern);
    EXPECT_TRUE(finder.m_links.empty());
    EXPECT_EQ(finder.m_result_count, 0u);
}

TEST(LinkPattern, WhereAnAddressEnds) {
    const LinkKind web = LinkKind::e_web;
    const LinkKind mail = LinkKind::e_email;
    struct Case {
        const char* text;
        bool ignore_case;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        {"See http://example.com/a.", false, {{"http://example.com/a", web}}},
        {"Go to www.example.org, then ftp.example.org!", false, {{"www.example.org", web}, {"ftp.example.org", web}}},
        {"trailing https://x.io/?!:,.- punctuation", false, {{"https://x.io/", web}}},
        {"(see http://en.example.org/wiki/Foo_(bar))", false, {{"http://en.example.org/wiki/Foo_(bar)", web}}},
        {"(http://a.b/(c)) and http://a.b/(c", false, {{"http://a.b/(c)", web}, {"http://a.b/", web}}},
        {"unclosed http://x.y/(abc and more", false, {{"http://x.y/", web}}},
        {"mail jane.doe@mail.example.com, now", false, {{"jane.doe@mail.example.com", mail}}},
        {"a-b@x-.com a@-x.com a@x.c-", false, {{"a@x.c", mail}}},
        {"no dot in domain: user@localhost", false, {}},
        {"JANE@EXAMPLE.COM", false, {}},
        {"JANE@EXAMPLE.COM", true, {{"JANE@EXAMPLE.COM", mail}}},
        {"HTTP://EXAMPLE.COM WWW.EXAMPLE.COM", false, {}},
        {"HTTP://EXAMPLE.COM WWW.EXAMPLE.COM", true, {{"HTTP://EXAMPLE.COM", web}, {"WWW.EXAMPLE.COM", web}}},
        {"www.-.-. then x@y.z", false, {{"x@y.z", mail}}},
        {"http://a@b.com", false, {{"http://a@b.com", web}}},
        {"file:///etc/passwd javascript:alert(1)", false, {{"file:///etc/passwd", web}}},
        {"a..b@c.d a.b@c..d", false, {{"b@c.d", mail}}},
        {"www.", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ours(c.text, c.ignore_case), c.expected) << '"' << c.text << '"';
        // The hand-written list above catches a mistake in the pattern itself, which both engines
        // would share; this line catches a matcher that departs from the pattern.
        EXPECT_EQ(Ours(c.text, c.ignore_case), Reference(c.text, c.ignore_case)) << '"' << c.text << '"';
    }
}
// Random texts over the characters that steer the pattern, matched by both
// engines. Short texts keep the reference engine's recursion small.
TEST(LinkPattern, AgreesWithBacktrackingEngine) {
    // Schemes and host prefixes are whole entries, since single characters drawn at random would
    // seldom spell one. The upper-case ones make the two case settings give different results.
    const std::string fragments[] = {"http://", "https://", "ftp://", "file://", "www.", "ftp.", "HTTP://", "WWW.",
                                  "a", "Z", "0", "-", ".", "@", "(", ")", "?", "!", ",", ":", "/", "_", "'",
                                  " ", "x.y", "b@c", "\t", "~", "%", "#", "^"};
    // A fixed seed repeats the same texts on every run with a given standard library. Another
    // library may map the numbers differently, as the distributions' algorithms are not
    // standardised.
    std::mt19937 random(20261220);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
    // Zero gives the empty text; sixteen fragments of at most 8 characters keep a text within 128.
    std::uniform_int_distribution<int> count(0, 16);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int n = count(random); n > 0; --n) text += fragments[pick(random)];
        for (bool ignore_case : {false, true}) {
            // A fatal check, so the first disagreement ends the test instead of being followed by
            // thousands more.
            ASSERT_EQ(Ours(text, ignore_case), Reference(text, ignore_case))
                << '"' << text << "\" ignore_case " << ignore_case;
        }
    }
}

// Characters outside ASCII never take part, not even through case folding,
// and they end an address.
TEST(LinkPattern, NonAsciiEndsAnAddress) {
    // U+212A, the Kelvin sign, folds to "k" under Unicode rules. With ignore_case on, a matcher
    // that folded it would return the whole "jkne" part; the expected match starts after it, at
    // "ne".
    std::u16string text = u"www.ex\u00e4mple.com j\u212Ane@x.org";
    std::vector<std::string> found;
    for (const LinkMatch& m : FindLinkMatches(reinterpret_cast<const Unicode*>(text.data()), text.size(), true)) {
        found.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(m.m_begin),
                           text.begin() + static_cast<std::ptrdiff_t>(m.m_end));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"www.ex", "ne@x.org"}));
}

// TeX sets the tilde of an address as U+223C: it is part of the address,
// inside a parenthesised part too, and opens as "~".
TEST(LinkPattern, TeXTildeIsPartOfTheAddress) {
    const struct {
        std::u16string text;
        std::u16string match;
        std::string target;
    } cases[] = {
        {u"See http://www.penguin.cz/\u223Cutx/pstoedit-pcb/ for it.", u"http://www.penguin.cz/\u223Cutx/pstoedit-pcb/",
         "http://www.penguin.cz/~utx/pstoedit-pcb/"},
        {u"(at www.a.example/(\u223Cme)/x.html).", u"www.a.example/(\u223Cme)/x.html",
         "http://www.a.example/(~me)/x.html"},
        {u"home http://a.example/\u223C, then", u"http://a.example/\u223C", "http://a.example/~"},
    };
    for (const auto& c : cases) {
        const auto* units = reinterpret_cast<const Unicode*>(c.text.data());
        const std::vector<LinkMatch> found = FindLinkMatches(units, c.text.size(), true);
        // Fatal because the checks below index found[0].
        ASSERT_EQ(found.size(), 1u) << c.target;
        EXPECT_TRUE(c.text.substr(found[0].m_begin, found[0].m_end - found[0].m_begin) == c.match) << c.target;
        EXPECT_EQ(LinkTargetOf(units + found[0].m_begin, found[0].m_end - found[0].m_begin, found[0].m_kind),
                  c.target);
    }
}

TEST(LinkPattern, OnlyWebAndMailTargets) {
    struct Case {
        const char* text;
        LinkKind kind;
        const char* target;
    };
    const Case cases[] = {
        {"http://example.com/a", LinkKind::e_web, "http://example.com/a"},
        {"HTTPS://Example.com/A", LinkKind::e_web, "https://Example.com/A"},
        {"www.example.com", LinkKind::e_web, "http://www.example.com"},
        {"WWW.example.com", LinkKind::e_web, "http://WWW.example.com"},
        {"jane@example.com", LinkKind::e_email, "mailto:jane@example.com"},
        {"ftp://example.com", LinkKind::e_web, ""},
        {"ftp.example.com", LinkKind::e_web, ""},
        {"file:///etc/passwd", LinkKind::e_web, ""},
        {"javascript:alert(1)", LinkKind::e_web, ""},
        {"javascript:alert(1)//@x.com", LinkKind::e_email, ""},
        {"http://", LinkKind::e_web, ""},
        {"http://a b", LinkKind::e_web, ""},
        {"", LinkKind::e_email, ""},
    };
    for (const Case& c : cases) {
        const std::u16string text = Units(c.text);
        EXPECT_EQ(LinkTargetOf(reinterpret_cast<const Unicode*>(text.data()), text.size(), c.kind), c.target)
            << c.text;
    }
    // Whatever the matcher finds on a page becomes an http, https or mailto
    // link or none.
    const std::string page = "file://x ftp://y ftp.z www.w http://v https://u t@s.r";
    const std::u16string text = Units(page);
    std::vector<std::string> targets;
    for (const LinkMatch& m : FindLinkMatches(reinterpret_cast<const Unicode*>(text.data()), text.size(), true)) {
        targets.push_back(LinkTargetOf(reinterpret_cast<const Unicode*>(text.data()) + m.m_begin,
                                       m.m_end - m.m_begin, m.m_kind));
    }
    // The three empty entries are the file and ftp addresses: the matcher does find them, and
    // LinkTargetOf then turns them down.
    EXPECT_EQ(targets, (std::vector<std::string>{"", "", "", "http://www.w", "http://v", "https://u", "mailto:t@s.r"}));
}

TEST(LinkPattern, FinderRecordsOneRectPerQuad) {
    LinkFinder finder;
    finder.Reset();
    // Merely a distinct non-null map key. No SDF::Obj lives at this address, so it must not be
    // dereferenced.
    const auto* page = reinterpret_cast<const SDF::Obj*>(&finder);
    // A rotated quadrilateral: the record keeps its bounds.
    finder.AddLink(page, {10, 20, 30, 15, 35, 40, 5, 45}, "www.a.b");
    // Same page and same text as before, yet it gets a record of its own rather than being merged.
    finder.AddLink(page, {0, 0, 1, 0, 1, 1, 0, 1}, "www.a.b");
    finder.AddLink(nullptr, {2, 2, 3, 2, 3, 3, 2, 3}, "x@y.z");
    ASSERT_EQ(finder.m_links.size(), 2u);
    const std::vector<LinkRecord>& records = finder.m_links.at(page);
    ASSERT_EQ(records.size(), 2u);
    // The corners have x values 10, 30, 35, 5 and y values 20, 15, 40, 45, so the bounds run from
    // (5, 15) to (35, 45).
    EXPECT_EQ(records[0].m_rect.x1, 5);
    EXPECT_EQ(records[0].m_rect.y1, 15);
    EXPECT_EQ(records[0].m_rect.x2, 35);
    EXPECT_EQ(records[0].m_rect.y2, 45);
    EXPECT_EQ(records[0].m_text, "www.a.b");
    EXPECT_EQ(records[0].m_flags, 1);
    EXPECT_EQ(finder.m_links.at(nullptr).front().m_text, "x@y.z");
}

}  // namespace link_pattern_test
}  // namespace kzr::PDF
