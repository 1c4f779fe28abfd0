/*
 * Checks how ParsePages turns a page-list string and a page count into a PageSet. A table compares
 * the resulting members and whether the call threw; two further tests look at the text of the
 * exception and at runs, membership and successor queries on very large or mixed selections. A set
 * passed to ParsePages again starts over, so one set serves several calls.
 */
#include "Apps/Wendle/misc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr::tesselink {
namespace {

using Pages = std::vector<Int64>;

// The two results are independent: a row that throws still states what the set holds afterwards,
// as "1,x,5" leaves {1}.
struct PageListCase {
    const char* list;
    Int32 count;
    Pages expected;  // at most the first 16 members
    bool throws;
};

// The page count is 10 unless a row says otherwise.
const PageListCase kCases[] = {
    {"-", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
    {"", 10, {}, false},
    {",1,,2,", 10, {1, 2}, false},
    {"3,1,3", 10, {1, 3}, false},
    {"e", 10, {2, 4, 6, 8, 10}, false},
    {"even", 10, {2, 4, 6, 8, 10}, false},
    {"O", 10, {1, 3, 5, 7, 9}, false},
    {"Even", 10, {}, true},  // reads as 0
    {"-4", 10, {1, 2, 3, 4}, false},
    {"7-", 10, {7, 8, 9, 10}, false},
    {"8-3", 10, {3, 4, 5, 6, 7, 8}, false},
    {"4-20", 10, {4, 5, 6, 7, 8, 9, 10}, false},
    {"12-20", 10, {}, false},
    {"0-5", 10, {}, true},
    {"5-0", 10, {}, true},
    {"2-9odd", 10, {3, 5, 7, 9}, false},
    {"1-10E", 10, {2, 4, 6, 8, 10}, false},
    {"2-9e", 10, {2, 4, 6, 8}, false},
    {"2-e", 10, {}, true},
    {"5-", 3, {3, 4, 5}, false},  // the open end is 3, the range reversed
    {"12", 10, {12}, false},
    {"x", 10, {}, true},
    {"4x", 10, {4}, false},
    {"1,x,5", 10, {1}, true},  // the elements before the fault stay
    {"e,o", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
    {"2-4,3-6,9,e", 10, {2, 3, 4, 5, 6, 8, 9, 10}, false},
    {"-", 0, {}, false},
    {"1-", 0, {}, true},
    // Huge selections: a few runs, the members counted from the start.
    {"1-2147483647", 2147483647, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false},
    {"e", 2147483647, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32}, false},
    {"2147483647-1", 2147483647, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false},
    {"1-2147483647", 3, {1, 2, 3}, false},
    {"2147483647", 3, {2147483647}, false},
};

TEST(ParsePages, TableOfLists) {
    for (const PageListCase& c : kCases) {
        SCOPED_TRACE(std::string("list \"") + c.list + "\", count " + std::to_string(c.count));
        PageSet pages;
        // 99 is in no row's expected pages, so a set that kept it would fail the rows with fewer
        // than 16 members, also those that throw before adding a page.
        pages.Add(99);  // cleared first
        bool threw = false;
        try {
            ParsePages(c.list, pages, c.count);
        } catch (const Common::Exception& e) {
            threw = true;
            EXPECT_EQ(std::string(e.GetMessage()).rfind("Incorrect Syntax for Pagelist ", 0), 0u) << e.GetMessage();
        }
        EXPECT_EQ(threw, c.throws);
        // The cap keeps a selection of 2147483647 pages from being written out one by one.
        EXPECT_EQ(pages.Members(16), c.expected);
    }
}

TEST(ParsePages, ReportNamesTheElementAndTheCheck) {
    PageSet pages;
    try {
        ParsePages("1,0-5,2", pages, 10);
        // Reached only if ParsePages returns; without it an accepted list would pass with nothing
        // checked.
        FAIL() << "no throw";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Incorrect Syntax for Pagelist 0-5");
        EXPECT_NE(e.GetDescription().find("(r1>0 && r2>0)"), std::string::npos) << e.GetDescription();
        EXPECT_NE(e.GetDescription().find("ParsePages"), std::string::npos);
    }
    try {
        // Without leading digits the element reads as 0 and fails the single-page check, where 0-5
        // fails the check on both range ends.
        ParsePages("zero", pages, 10);
        FAIL() << "no throw";
    } catch (const Common::Exception& e) {
        EXPECT_NE(e.GetDescription().find("(page_num>0)"), std::string::npos) << e.GetDescription();
    }
}

TEST(PageSet, HugeAndOverlappingSelectionsStayFewRuns) {
    PageSet pages;
    ParsePages("1-2147483647,5-9,2147483647-1,e,o,3", pages, 2147483647);
    EXPECT_EQ(pages.RunCount(), 1u);
    EXPECT_EQ(pages.Last(), 2147483647);
    EXPECT_TRUE(pages.Contains(2147483646));
    // The start itself counts as a candidate, and 0 means that no member is left.
    EXPECT_EQ(pages.NextFrom(2147483647), 2147483647);
    EXPECT_EQ(pages.NextFrom(2147483648LL), 0);

    ParsePages("e,2-100e,1000-2000000000e", pages, 2147483647);
    // The three elements hold even pages only, so they join in one run that skips odd pages: 1001
    // is absent and the search from it gives 1002.
    EXPECT_EQ(pages.RunCount(), 1u);
    EXPECT_FALSE(pages.Contains(1001));
    EXPECT_EQ(pages.NextFrom(1001), 1002);

    // Mixed parities answer by membership, whatever the runs.
    ParsePages("1-9o,4-6,20-30e", pages, 100);
    // Page 5 comes from both 1-9o and 4-6 but is listed once.
    EXPECT_EQ(pages.Members(100), (Pages{1, 3, 4, 5, 6, 7, 9, 20, 22, 24, 26, 28, 30}));
    EXPECT_EQ(pages.NextFrom(10), 20);
    EXPECT_EQ(pages.Last(), 30);
}

}  // namespace
}  // namespace kzr::tesselink
