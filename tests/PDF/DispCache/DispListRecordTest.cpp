#include <gtest/gtest.h>

#include "PDF/DispCache/DispListRecord.h"

namespace kzr::PDF {
namespace {

TEST(DispListRecord, FixedSizesMatchTheirFields) {
    struct Case {
        DispRecord code;
        std::ptrdiff_t size;
    };
    const Case cases[] = {
        {DispRecord::kRect, 17},           // four floats
        {DispRecord::kConcatMatrix, 49},   // one matrix
        {DispRecord::kTextMatrix, 49},
        {DispRecord::kFont, 13},           // ref and float
        {DispRecord::kBeginMarkedContentProps, 25},
        {DispRecord::kNextLineShowSpacing, 17},
        {DispRecord::kCurveTo, 25},
        {DispRecord::kSave, 1},
        {DispRecord::kDash, -1},
        {DispRecord::kFillPattern, -1},
        {DispRecord::kInlineImage, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DispRecordFixedSize(static_cast<UInt8>(c.code)), c.size) << int(c.code);
    }
}

TEST(DispListRecord, UnknownCodesAreSkippedAsOneByteExcept191) {
    EXPECT_EQ(DispRecordFixedSize(75), 1);
    EXPECT_EQ(DispRecordFixedSize(190), 1);
    EXPECT_EQ(DispRecordFixedSize(191), 2);
    EXPECT_EQ(DispRecordFixedSize(255), 1);
}

}  // namespace
}  // namespace kzr::PDF
