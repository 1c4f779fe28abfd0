// Tracked changes reach every kind of content, not only text: a box, a
// group, an image and a floating box marked as inserted are gone in the
// original view, marked as deleted gone in the final view, and the marked
// view keeps them all. The text around them is laid out in every view.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "PlacedElementsFixture.h"
#include "Layout/Style/ImageDescription.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

// What reaches the page: the fill colours set (each background sets its
// own), the images and the text.
class TrackedElementsRecorder : public BBoxFindingStream {
public:
    // Only visible ASCII is kept, so spaces and control characters added by layout cannot disturb
    // the text comparison. Every override also passes its call on, because the base class still
    // needs it for its own bounds.
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const Int32 c = glyphs.m_data[i].m_character;
            if (c > 0x20 && c < 0x80) m_text.push_back(char(c));
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    void SetFillColor(UInt32 color) override {
        m_fills.push_back(color);
        BBoxFindingStream::SetFillColor(color);
    }
    void OnImage(const ImageDescription& image) override {
        m_images.emplace_back(image.m_width, image.m_height);
        BBoxFindingStream::OnImage(image);
    }
    // A count rather than a yes or no, so that a background drawn twice fails the test as well.
    int Fills(UInt32 color) const { return int(std::count(m_fills.begin(), m_fills.end(), color)); }

    std::vector<UInt32> m_fills;
    std::vector<std::pair<Int32, Int32>> m_images;
    std::string m_text;
};

// Says which one of the four elements in the flow carries the change; the other three stay
// unmarked and must be drawn in every case.
enum class Marked { kBox, kGroup, kImage, kFloat };

struct TrackedCase {
    const char* name;
    Marked marked;
    UInt8 change;
    Int32 mode;
    // Whether the marked element is expected on the page in this view mode: 0 hides insertions, 1
    // hides deletions and 2 hides neither.
    bool shown;
};

// In the flow: "before", a 50 x 30 pt box, a group holding a 25 x 10 pt
// box, a 20 x 20 pt image, a 40 x 40 pt float, "after"; one of them marked.
void PaginateTracked(const TrackedCase& c, TrackedElementsRecorder& recorder, bool& ok) {
    SimpleFlowDocument document;
    const StyleHandle style = PlacedElementsPage(document);
    DocumentSection& section = document.CurrentSection();
    const auto text = [&](const char* words) {
        document.AddParagraph().InsertTextRun(words, style, ChildPosition::End());
    };
    text("before");
    SimpleBox* box = section.AddBox(ChildPosition::End());
    box->SetWidth(50);
    box->SetHeight(30);
    // Each box has a fill colour of its own, so a colour found on the page tells which element was
    // drawn.
    box->SetBackground(0xFF808080u);
    SimpleGroup* group = section.AddGroup(ChildPosition::End());
    // The group draws nothing that the recorder counts, so the box inside stands for it. The mark
    // goes on the group, and the box must vanish with it although it has no mark itself.
    SimpleBox* inner = group->AddBox(ChildPosition::End());
    inner->SetWidth(25);
    inner->SetHeight(10);
    inner->SetBackground(0xFF606060u);
    SimpleImage* image = section.AddImage(ChildPosition::End());
    image->SetWidth(20);
    image->SetHeight(20);
    SimpleFloatingBox* floating = section.AddFloatingBox(ChildPosition::End());
    floating->SetSpaceFillingMode(2);
    floating->SetHorizontalRange(ePageAreaContent);
    floating->SetVerticalRange(ePageAreaContent);
    floating->SetHorizontalAlignment(eContentAlignmentEnd);
    floating->SetVerticalAlignment(eContentAlignmentBegin);
    // The floating box is likewise recognised by the colour of its content, while the change is
    // put on the floating box.
    SimpleBox* float_content = floating->AddBox(ChildPosition::End());
    float_content->SetWidth(40);
    float_content->SetHeight(40);
    float_content->SetBackground(0xFF404040u);
    text("after");

    // The branches are pointers to different classes, which the conditional operator cannot
    // combine by itself, so each is cast to the common base.
    iContentElement* target = c.marked == Marked::kBox     ? static_cast<iContentElement*>(box)
                              : c.marked == Marked::kGroup ? static_cast<iContentElement*>(group)
                              : c.marked == Marked::kImage ? static_cast<iContentElement*>(image)
                                                           : static_cast<iContentElement*>(floating);
    SimpleTrackChangesManager& changes = document.TrackChangesManager();
    // A failed ASSERT leaves the function by a plain return, which is why it returns void and
    // reports through ok. The caller sets ok to false beforehand, so an early exit is noticed
    // there.
    ASSERT_TRUE(changes.AddChange(c.change, target, changes.FindOrAddAuthor("Ann"), 1));
    // The mode must be set before paginating, since it decides which elements are laid out.
    document.PaginationOptions().SetTrackedChangesMode(c.mode);

    ok = PlacedElementsPaginate(document, recorder);
}

TEST(TrackedElementsPagination, ChangesHideBoxesGroupsImagesAndFloatsInTheirView) {
    const TrackedCase cases[] = {
        {"inserted box, original view", Marked::kBox, e_change_insertion, 0, false},
        {"inserted box, final view", Marked::kBox, e_change_insertion, 1, true},
        {"deleted box, final view", Marked::kBox, e_change_deletion, 1, false},
        {"deleted box, marked view", Marked::kBox, e_change_deletion, 2, true},
        {"inserted group, original view", Marked::kGroup, e_change_insertion, 0, false},
        {"deleted group, original view", Marked::kGroup, e_change_deletion, 0, true},
        {"inserted image, original view", Marked::kImage, e_change_insertion, 0, false},
        {"deleted image, final view", Marked::kImage, e_change_deletion, 1, false},
        {"deleted image, marked view", Marked::kImage, e_change_deletion, 2, true},
        {"inserted float, original view", Marked::kFloat, e_change_insertion, 0, false},
        {"deleted float, final view", Marked::kFloat, e_change_deletion, 1, false},
        {"inserted float, marked view", Marked::kFloat, e_change_insertion, 2, true},
    };
    for (const TrackedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrackedElementsRecorder recorder;
        bool ok = false;
        PaginateTracked(c, recorder, ok);
        ASSERT_TRUE(ok);
        // The paragraphs around the elements carry no mark, so both words must be there in each
        // case; the space filter joins them without a gap.
        EXPECT_EQ(recorder.m_text, "beforeafter");
        // This reads as (not the marked element, or shown) ? 1 : 0. For the inserted box in the
        // original view the box gives 0 and the group, image and float give 1 each.
        const auto expected = [&](Marked m) { return c.marked != m || c.shown ? 1 : 0; };
        EXPECT_EQ(recorder.Fills(0xFF808080u), expected(Marked::kBox));
        EXPECT_EQ(recorder.Fills(0xFF606060u), expected(Marked::kGroup));
        EXPECT_EQ(recorder.Fills(0xFF404040u), expected(Marked::kFloat));
        // The vector holds one entry or none. The image is 20 pt on each side and is reported as
        // 800, so the recorded sizes are in units of 1/40 pt.
        const std::vector<std::pair<Int32, Int32>> image(expected(Marked::kImage), {800, 800});
        EXPECT_EQ(recorder.m_images, image);
    }
}

}  // namespace
}  // namespace kzr::Layout
