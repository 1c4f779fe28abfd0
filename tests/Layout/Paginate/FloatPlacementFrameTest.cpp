// The working record of one placement with floats: its starting values, its
// tag on the float manager's buffer, and its page records.
#include "Layout/Paginate/FloatPlacementFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {
namespace {

class FrameTagRecorder final : public NullContentStream {
public:
    void BeginTag(const StringRef& tag) override { m_tags.push_back(std::string(tag.data(), tag.size())); }
    std::vector<std::string> m_tags;
};

TEST(FloatPlacementFrame, StartsEmptyAndUnbounded) {
    PaginationContextCore core;
    const PaddingX4 box(1, 2, 3, 4);
    FloatPlacementFrame frame(core.Floats(), box, 77, "<<Page>>");
    EXPECT_EQ(&frame.Floats(), &core.Floats());
    EXPECT_EQ(frame.Box(), box);
    EXPECT_EQ(frame.Value(), 77u);
    EXPECT_TRUE(frame.Bounds().IsEmpty());
    EXPECT_EQ(frame.RetryCount(), 0);
    frame.CountRetry();
    EXPECT_EQ(frame.RetryCount(), 1);
    for (UInt32 i = 0; i < 3; ++i) {
        const FloatFrameAttempt& a = frame.Attempt(i);
        EXPECT_EQ(a.m_limit, 0x7FFFFFF0);
        EXPECT_EQ(a.m_code, 255);
        EXPECT_EQ(a.m_low, Int32(0x80000001u));
        EXPECT_EQ(a.m_high, 0x7FFFFFFF);
        EXPECT_TRUE(a.m_list.empty());
    }
    for (UInt32 i = 0; i < 2; ++i) {
        PageRecord& r = frame.Record(i);
        EXPECT_EQ(r.m_floats.Size(), 0u);
        EXPECT_TRUE(r.m_pending.empty());
        EXPECT_EQ(r.m_section_description.GetPageWidth(), 612.0);
        EXPECT_EQ(r.m_section_description.GetPageHeight(), 792.0);
    }
}

TEST(FloatPlacementFrame, TagGoesOnTheFloatBufferOnlyWhenThereIsOne) {
    PaginationContextCore core;
    const IntVec2 size{1000, 1000};
    core.Floats().StartPage(&size);
    FloatPlacementFrame page(core.Floats(), PaddingX4(), 0, "<<PageFrame>>");
    FloatPlacementFrame cell(core.Floats());  // a table cell's frame
    EXPECT_TRUE(cell.Tag().empty());
    cell.BeginFrameTag();
    page.BeginFrameTag();
    FrameTagRecorder out;
    core.Floats().WriteLayers(out);
    EXPECT_EQ(out.m_tags, (std::vector<std::string>{"<<PageFrame>>"}));
}

}  // namespace
}  // namespace kzr::Layout
