// Element records of the extractor's result buffer: header, geometry and
// the link to the open group.
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {
namespace extractor_records_test {

const double kBox[4] = {1, 2, 3, 4};
const double kQuad[8] = {1, 2, 3, 2, 3, 4, 1, 4};

TEST(TextExtractorRecords, HeaderGeometryAndGroupLinks) {
    TextExtractorImpl extractor;
    ElementRecords& r = extractor.m_records;
    r.m_element_ordinal = 7;
    r.m_second_counter = 3;
    r.m_style_value = 42;

    // The first record of an empty buffer starts at 0, which is also its
    // second number; no open group, no link.
    extractor.AddElementRecord(kBox, kQuad, false);
    EXPECT_EQ(r.m_result, (std::vector<double>{7, 0, 3, 0, 0, 1, 2, 3, 4, 1, 2, 3, 2, 3, 4, 1, 4}));
    EXPECT_TRUE(r.m_group_links.empty());

    // Without a quad: 9 numbers; an open group gets a link to this record.
    r.m_open_groups.push_back({11, 12});
    r.m_open_groups.push_back({21, 22});
    extractor.AddElementRecord(kBox, kQuad, true);
    ASSERT_EQ(r.m_result.size(), 17u + 9u);
    EXPECT_EQ(r.m_record_start, 17u);
    EXPECT_EQ(r.m_result[17 + 1], 17);
    EXPECT_TRUE(r.m_no_quad);
    ASSERT_EQ(r.m_group_links.size(), 1u);
    EXPECT_EQ(r.m_group_links.back().m_record_start, 17u);
    EXPECT_EQ(r.m_group_links.back().m_group, (ElementRecords::Group{21, 22}));

    // A styled record carries the style and links nothing.
    r.m_style_flag = true;
    extractor.AddElementRecord(kBox, kQuad, false);
    EXPECT_EQ(r.m_result[26 + 3], 42);
    EXPECT_EQ(r.m_result.size(), 26u + 17u);
    EXPECT_EQ(r.m_group_links.size(), 1u);
}

}  // namespace extractor_records_test
}  // namespace kzr::PDF
