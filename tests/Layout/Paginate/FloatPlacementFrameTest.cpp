// The working record of one placement with floats: its starting values, its
// tag on the float manager's buffer, and the two records a placement starts
// again from.
#include "Layout/Paginate/FloatPlacementFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Model/MutableElement.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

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
    for (PlacementSnapshot* r : {&frame.PageStart(), &frame.AttemptStart()}) {
        EXPECT_TRUE(r->m_root_copies.empty());
        EXPECT_EQ(r->m_section_description.GetPageWidth(), 612.0);
        EXPECT_EQ(r->m_section_description.GetPageHeight(), 792.0);
    }
}

// A page's retries restore the attempt's record, a placement repeated from
// scratch the page's: each keeps copies of the roots of its own, so the
// roots one restore destroyed are never handed back by the other.
TEST(FloatPlacementFrame, TheTwoRecordsRestoreRootsOfTheirOwn) {
    SimpleFlowDocument document;
    PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
    PaginationContext context(core);
    iMutableElement* root = document.CurrentSection().AsMutable(nullptr, context);
    ASSERT_NE(root, nullptr);
    core.m_roots = {root};
    {
        FloatPlacementFrame frame(core.Floats(), PaddingX4(), 0, std::string());
        frame.PageStart().Capture(context);
        frame.AttemptStart().Capture(context);
        ASSERT_EQ(frame.PageStart().m_root_copies.size(), 1u);
        ASSERT_EQ(frame.AttemptStart().m_root_copies.size(), 1u);
        EXPECT_NE(frame.PageStart().m_root_copies[0], frame.AttemptStart().m_root_copies[0]);
        for (int retry = 0; retry < 2; ++retry) {
            frame.AttemptStart().Restore(context);
            ASSERT_EQ(core.m_roots.size(), 1u);
            ASSERT_TRUE(core.m_roots[0]->IsValid());
        }
        // (A slot may be reused: the serial tells the elements apart.)
        const UInt32 retried = core.m_roots[0]->GetSerial();
        frame.PageStart().Restore(context);
        ASSERT_EQ(core.m_roots.size(), 1u);
        EXPECT_NE(core.m_roots[0]->GetSerial(), retried);
        EXPECT_TRUE(core.m_roots[0]->IsValid());
        EXPECT_EQ(core.m_roots[0]->GetTypeId(), TypeId::kMutableSection);
        EXPECT_EQ(core.m_snapshots.size(), 2u);
    }
    // The frame's records leave the core with it.
    EXPECT_TRUE(core.m_snapshots.empty());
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
