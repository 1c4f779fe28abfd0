// The render context: its fresh state and copies, the own output image's
// size limit, element ids of the flattener's analysis, the render
// transforms, the device quadrilateral, the path tests and images drawn
// under the multi-clip renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>
#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/ImageRenderer.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PageCompareSupport.h"

namespace kzr::PDF {
namespace {

using testing::OpenFile;
using testing::ReaderFile;
using testing::StreamBody;

// The first element of a page's content, read by a reader that lives as
// long as the object.
struct FirstElement {
    // The extra map adds numbered objects to the file, which the page reaches through its
    // resources: "/Fm1 5 0 R" names the entry with key 5. The body runs once all members are
    // built, so the reader begins on a complete document.
    explicit FirstElement(const std::string& content, const std::string& resources = "<< >>",
                          const std::map<unsigned, std::string>& extra = {})
        : doc(OpenFile(ReaderFile(content, resources, extra))) {
        reader.Begin(doc.GetPageIterator().Current());
        element = reader.Next();
    }
    // The order of these members matters: they are destroyed in reverse, so the reader goes before
    // the document it reads from. The element belongs to the reader and is null when the content
    // holds none, hence the ASSERT_NE in the tests before it is used.
    PDFDoc doc;
    ElementReader reader;
    Element* element = nullptr;
};

TEST(PageRenderContext, FreshContextState) {
    PageRenderContext ctx(nullptr);
    // The counter stands one before the first id, so the first IncrementZId gives 0.
    EXPECT_EQ(ctx.m_z_id, -1);
    EXPECT_EQ(ctx.m_max_z_elements, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ctx.m_background[k], 255);
    EXPECT_EQ(ctx.m_thin_line_scale, 1.0);
    EXPECT_TRUE(ctx.m_render_transforms.empty());
    // The unit square, with its corners in the same order in which TransformRect later writes the
    // transformed ones.
    const double unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ctx.m_device_quad[k][0], unit[k][0]);
        EXPECT_EQ(ctx.m_device_quad[k][1], unit[k][1]);
    }
    // The gamma table starts as the identity. ASSERT stops at the first wrong entry instead of
    // reporting up to 256 of them.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ctx.GetGammaEntry(i), i);
    EXPECT_EQ(ctx.m_geometry_components, -1);
    EXPECT_EQ(ctx.m_output_components, -1);
    EXPECT_TRUE(ctx.m_output_delivered);
    EXPECT_EQ(ctx.m_scanline.LastX(), Rast::kNoLastX);
    EXPECT_EQ(ctx.m_aliased_scanline.GetLastX(), Rast::kNoLastX);
    // The renderers paint nothing before a rendering sets their boxes.
    EXPECT_EQ(ctx.m_base_renderer.GetClipBox().x1, 1);
    // The left bound 1 lies to the right of the right bound 0, so no column satisfies both and the
    // box is empty.
    EXPECT_EQ(ctx.m_base_renderer.GetClipBox().x2, 0);
    // The renderer keeps the address of the context's own pixel format, so the two have to stay in
    // the same object.
    EXPECT_EQ(ctx.m_base_renderer.GetPixFmt(), &ctx.m_pixf);
    EXPECT_EQ(ctx.m_multi_clip_renderer.GetBoxCount(), 0u);
    EXPECT_NE(ctx.mp_paint, nullptr);
    // The four rasterizer switches and the hinter switches start as the
    // rasterizer's defaults.
    EXPECT_TRUE(ctx.m_anti_aliasing);
    EXPECT_TRUE(ctx.m_image_smoothing);
    EXPECT_FALSE(ctx.m_image_resampling);
    EXPECT_TRUE(ctx.m_caching);
    EXPECT_FALSE(ctx.m_thin_line_hinting);
    EXPECT_TRUE(ctx.m_thin_stroke_adjustment);
    EXPECT_TRUE(ctx.m_path_hinting);
    EXPECT_EQ(ctx.m_thread_count, 0);
}

TEST(PageRenderContext, CopyTakesSwitchesAndSharedObjectsOnly) {
    int settings_owner = 0;
    // The test only compares this pointer; the int just supplies a distinct address that is not
    // null.
    PageRenderContext source(reinterpret_cast<RasterizerBase*>(&settings_owner));
    // The values differ from those of a fresh context (6 against 0, 2.5 against 1.0, path hinting
    // off against on), so finding them in the copy proves that they were taken over.
    source.m_thread_count = 6;
    source.m_parallel_render = true;
    source.m_black_images = true;
    source.m_thin_line_scale = 2.5;
    source.m_thin_line_hinting = true;
    source.m_path_hinting = false;
    source.m_anti_aliasing = false;
    source.m_caching = false;
    int shared_object = 0;
    source.mp_second_object = &shared_object;
    // The rendering state is moved away from its fresh values too: 12 against -1, 40 against 0,
    // background 9 against 255. A copy that took any of it along would fail the last group of
    // checks.
    source.m_z_id = 12;
    source.m_max_z_elements = 40;
    source.m_flattener_mode = true;
    source.m_blend_modes_off = true;
    PushRenderTfmMatrix(source, Common::Matrix2D(2, 0, 0, 2, 0, 0));
    source.m_element_ids.assign(4, 7);
    source.m_background[0] = 9;

    // The context owns the hinter it uses; a copy shares it.
    ASSERT_NE(source.mp_own_hinter, nullptr);
    EXPECT_EQ(source.mp_hinter, source.mp_own_hinter.get());

    const PageRenderContext copy(source);
    EXPECT_EQ(copy.mp_settings_owner, source.mp_settings_owner);
    EXPECT_EQ(copy.m_thread_count, 6);
    EXPECT_TRUE(copy.m_parallel_render);
    EXPECT_TRUE(copy.m_black_images);
    EXPECT_EQ(copy.m_thin_line_scale, 2.5);
    EXPECT_TRUE(copy.m_thin_line_hinting);
    EXPECT_FALSE(copy.m_path_hinting);
    EXPECT_FALSE(copy.m_anti_aliasing);
    EXPECT_FALSE(copy.m_caching);
    EXPECT_EQ(copy.mp_hinter, source.mp_hinter);
    EXPECT_EQ(copy.mp_second_object, &shared_object);
    // The copy uses the source's hinter without owning it, so the source has to outlive the copy;
    // otherwise mp_hinter would dangle.
    EXPECT_EQ(copy.mp_own_hinter, nullptr);
    // The second hinter switch is the copy's own, and off.
    EXPECT_FALSE(copy.m_thin_stroke_adjustment);
    // Nothing of the rendering state.
    EXPECT_TRUE(copy.m_render_transforms.empty());
    EXPECT_EQ(copy.m_z_id, -1);
    EXPECT_EQ(copy.m_max_z_elements, 0);
    EXPECT_FALSE(copy.m_flattener_mode);
    EXPECT_FALSE(copy.m_blend_modes_off);
    EXPECT_TRUE(copy.m_element_ids.empty());
    EXPECT_EQ(copy.m_background[0], 255);
}

TEST(PageRenderContext, OutputImageSizeIsCheckedBeforeAllocating) {
    PageRenderContext ctx(nullptr);
    // 70,000 x 70,000 x 4 bytes: far past what a rendering may ask.
    try {
        // One row takes 280,000 bytes and 70,000 rows take 19,600,000,000, which is above the
        // largest 32-bit value of 4,294,967,295.
        ctx.AllocateOutputImage(70000, 70000, 4);
        FAIL() << "no report";
    } catch (const Common::BadAllocException&) {
        // Handlers are tried in order, so a failed allocation ends here and cannot pass for the
        // size report checked below.
        FAIL() << "allocated before checking";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Requested output dimensions too high.");
        EXPECT_STREQ(e.GetConditionalExpression(), "img_buf_sz <= UInt32_Max");
    }
    // A refused size leaves the context as it was: no buffer and no lock request.
    EXPECT_EQ(ctx.m_output_image.GetData(), nullptr);
    EXPECT_FALSE(ctx.m_lock_request);

    // The largest sizes in 64 bits: no wrap makes them small.
    EXPECT_EQ(PageRenderContext::OutputImageBytes(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), UINT64_MAX);
    // The bare product is 4,294,967,294, just below the 32-bit maximum. Padding each row to a
    // multiple of four, here 2,147,483,648 bytes, brings the total to 4,294,967,296, so the
    // padding has to be counted before the comparison.
    EXPECT_GT(PageRenderContext::OutputImageBytes(0x7FFFFFFF, 2, 1), kMaxOutputImageBytes);
    EXPECT_EQ(PageRenderContext::OutputImageBytes(3, 2, 3), 24u);  // rows of 9 bytes round to 12
    // A negative or zero side gives 0 bytes; converted to unsigned, -5 would otherwise become a
    // huge width.
    EXPECT_EQ(PageRenderContext::OutputImageBytes(-5, 10, 4), 0u);
    EXPECT_EQ(PageRenderContext::OutputImageBytes(5, 0, 4), 0u);

    ctx.AllocateOutputImage(3, 2, 3);
    ASSERT_NE(ctx.m_output_image.GetData(), nullptr);
    EXPECT_EQ(ctx.m_output_image.GetSize(), 24u);
    // The buffer has to start on a 64-byte boundary, whatever its size.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ctx.m_output_image.GetData()) % 64, 0u);
    // Writable over its whole size (the sanitizer would see an overrun).
    for (UInt64 i = 0; i < ctx.m_output_image.GetSize(); ++i) ctx.m_output_image.GetData()[i] = 1;
}

TEST(PageRenderContext, ElementIdsStopAtTheLimit) {
    PageRenderContext ctx(nullptr);
    // A limit of 3 allows the ids 0, 1 and 2; it is a count of elements, not the highest id.
    ctx.m_max_z_elements = 3;
    for (int id = 0; id < 3; ++id) {
        ctx.IncrementZId();
        EXPECT_EQ(ctx.m_z_id, id);
    }
    try {
        ctx.IncrementZId();
        FAIL() << "fourth id given";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Document has too many elements for flattener");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_z_id < signed32(m_max_z_elements)");
        // The exception carries the source line of the check, and the test pins it. A change that
        // moves the reported line has to be matched here.
        EXPECT_EQ(e.GetLineNumber(), 226);
    }
    // The counter moves before it is checked, so the refused call leaves it at 3, equal to the
    // limit and one past the last id given.
    EXPECT_EQ(ctx.m_z_id, 3);

    // Without a limit no id is available.
    PageRenderContext unset(nullptr);
    // The limit is still 0, so already the first step from -1 to 0 fails the condition, since 0 is
    // not less than 0.
    EXPECT_THROW(unset.IncrementZId(), Common::Exception);
}

// Forms for AssignZIds: Fm1 holds three paths and Fm2 (two paths); Fm3 is a
// transparency group.
const std::map<unsigned, std::string> kForms = {
    {5, StreamBody("0 0 1 1 re f 0 0 2 2 re f /Fm2 Do 0 0 3 3 re f",
                   "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm2 6 0 R >> >>")},
    {6, StreamBody("0 0 1 1 re f 0 0 2 2 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]")},
    {7, StreamBody("0 0 1 1 re f 0 0 2 2 re f",
                   "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>")},
    // Fm4 draws itself; the reader does not hand out that Do.
    {8, StreamBody("0 0 1 1 re f /Fm4 Do",
                   "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm4 8 0 R >> >>")},
};
// Object 6, the form Fm2, is not listed because the page never draws it directly; it is reached
// through the resources of Fm1.
const char* kFormResources = "<< /XObject << /Fm1 5 0 R /Fm3 7 0 R /Fm4 8 0 R >> >>";

struct ZIdCase {
    const char* what;
    const char* content;
    // How many ids the walk hands out. A fresh context starts at -1, so the counter ends at -1 +
    // advance.
    Int32 advance;
};

// For Fm1 the four elements of its content count, the Do of Fm2 being one of them, and the two
// paths inside Fm2 are added: 4 + 2 = 6. The form handed to AssignZIds is not counted itself.
const ZIdCase kZIdCases[] = {
    {"a form of four elements, one a form of two", "/Fm1 Do", 6},
    {"a transparency group gets no ids", "/Fm3 Do", 0},
    {"a form drawing itself gives its path's id only", "/Fm4 Do", 1},
};

class AssignZIdsTest : public ::testing::TestWithParam<ZIdCase> {};

TEST_P(AssignZIdsTest, NumbersTheSkippedFormsElements) {
    const ZIdCase& c = GetParam();
    FirstElement first(c.content, kFormResources, kForms);
    ASSERT_NE(first.element, nullptr);
    // The reader stops at the Do and hands out the form without entering it, so the form's content
    // has not been read when the walk starts.
    ASSERT_EQ(first.element->GetType(), Element::e_form);
    PageRenderContext ctx(nullptr);
    ctx.m_max_z_elements = 100;
    // The walk uses the same reader that returned the form. It therefore has to leave that reader
    // on the page level, or the page would go on reading in the wrong content.
    ctx.mp_reader = &first.reader;
    ctx.AssignZIds(first.element->GetXObject());
    EXPECT_EQ(ctx.m_z_id, -1 + c.advance) << c.what;
    // Every level the walk opened is closed again: the page's content goes
    // on after the form.
    EXPECT_EQ(first.reader.Next(), nullptr);
    EXPECT_TRUE(first.reader.End());
}

INSTANTIATE_TEST_SUITE_P(Table, AssignZIdsTest, ::testing::ValuesIn(kZIdCases));

TEST(PageRenderContext, AssignZIdsClosesItsLevelsWhenAnIdFails) {
    FirstElement first("/Fm1 Do 0 0 5 5 re f", kFormResources, kForms);
    ASSERT_NE(first.element, nullptr);
    PageRenderContext ctx(nullptr);
    // Fm1's first two paths already take two of the three ids, so the limit is hit while both Fm1
    // and Fm2 are open. The exception has to close two levels on its way out.
    ctx.m_max_z_elements = 3;  // fails inside Fm2
    ctx.mp_reader = &first.reader;
    EXPECT_THROW(ctx.AssignZIds(first.element->GetXObject()), Common::Exception);
    // Back on the page level: its next element is the page's own path.
    Element* next = first.reader.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetType(), Element::e_path);
    // Entry 2 of a rectangle's numbers is its width. The 5 tells the page's path from those in the
    // forms, whose widths are 1, 2 and 3.
    EXPECT_EQ(next->GetPathPoints()[2], 5);
}

TEST(PageRenderContext, MarkElementMarksWhatItPaintedOver) {
    PageRenderContext ctx(nullptr);
    // Negative states are decided and are kept. Zero and positive ones are still open, which is
    // why element 5 starts at 1 and can be marked all the same.
    Int8 states[8] = {0, -4, 0, 0, 0, 1, 0, 0};
    ctx.mp_element_states = states;
    ctx.m_element_state_count = 8;
    // An entry lists the elements that lie directly beneath its key, so here 5 lies over 3, and 3
    // lies over 1.
    ctx.m_overlaps[5] = {3};
    ctx.m_overlaps[3] = {1};
    ctx.MarkElement(5, -2);
    // The element passed in gets the given state, -2, and what lies beneath it gets -7. From 3 the
    // walk goes on to 1, which keeps its -4 because it was decided before.
    EXPECT_EQ(states[3], -7);
    EXPECT_EQ(states[1], -4);
    EXPECT_EQ(states[5], -2);

    // An element already decided (negative) changes nothing beneath it.
    states[6] = -5;
    ctx.m_overlaps[6] = {4};
    ctx.MarkElement(6, -2);
    EXPECT_EQ(states[6], -5);
    // Element 6 was already decided, so its list is not followed and 4 stays open.
    EXPECT_EQ(states[4], 0);

    // A map that leads back to an element ends; ids outside the array are
    // left alone.
    ctx.m_overlaps[2] = {7, 100, -3};
    ctx.m_overlaps[7] = {2};
    ctx.MarkElement(2, -2);
    EXPECT_EQ(states[7], -7);
    EXPECT_EQ(states[2], -2);
    // The starting id needs the same range check as the listed ones: the valid ids are 0 to 7, so
    // 8 and -1 must not reach the array.
    ctx.MarkElement(8, -2);
    ctx.MarkElement(-1, -2);
}

TEST(PageRenderContext, MarkElementWalksLongChainsWithoutRecursion) {
    // A chain through every element, as a page of a million overlapping
    // elements gives: the walk keeps its own stack.
    constexpr Int32 kCount = 100000;
    PageRenderContext ctx(nullptr);
    std::vector<Int8> states(kCount, 0);
    ctx.mp_element_states = states.data();
    ctx.m_element_state_count = kCount;
    for (Int32 id = 1; id < kCount; ++id) ctx.m_overlaps[id] = {id - 1};
    // From the top id 99,999 each lower element is reached only through the one above it, so a
    // call for each link would nest about 100,000 deep.
    ctx.MarkElement(kCount - 1, -2);
    EXPECT_EQ(states[kCount - 1], -2);
    EXPECT_EQ(states[0], -7);
    EXPECT_EQ(states[kCount / 2], -7);
}

TEST(PageRenderContext, RenderTransformsPushAndPop) {
    PageRenderContext ctx(nullptr);
    const Common::Matrix2D m(1, 2, 3, 4, 5, 6);
    PushRenderTfmMatrix(ctx, m);
    ASSERT_EQ(ctx.m_render_transforms.size(), 1u);
    EXPECT_EQ(ctx.m_render_transforms.back(), m);
    PopRenderTfmMatrix(ctx);
    EXPECT_TRUE(ctx.m_render_transforms.empty());

    Common::WarningCapture warnings;
    // A pop with nothing pushed gives a warning and no exception, and the list stays empty. The
    // capture starts after the matched pop, so the warning can only come from this one.
    PopRenderTfmMatrix(ctx);
    EXPECT_TRUE(warnings.Contains("bad pop"));
    EXPECT_TRUE(ctx.m_render_transforms.empty());
}

TEST(PageRenderContext, TransformRectGivesTheBoxAndTheQuadrilateral) {
    PageRenderContext ctx(nullptr);
    Rect rect(0, 0, 10, 20);
    // A quarter turn counter-clockwise: (x, y) -> (-y, x).
    ctx.TransformRect(rect, Common::Matrix2D(0, 1, -1, 0, 0, 0));
    EXPECT_EQ(rect.x1, -20);
    EXPECT_EQ(rect.y1, 0);
    EXPECT_EQ(rect.x2, 0);
    EXPECT_EQ(rect.y2, 10);
    // The quadrilateral keeps the order of the source corners, so its first point is the image of
    // (x1, y1) and not the box's lower left corner, which here is (-20, 0).
    const double quad[4][2] = {{0, 0}, {0, 10}, {-20, 10}, {-20, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ctx.m_device_quad[k][0], quad[k][0]) << k;
        EXPECT_EQ(ctx.m_device_quad[k][1], quad[k][1]) << k;
    }
}

TEST(PageRenderContext, SetBlendModeChoosesTheKindAndFunction) {
    // The index is the mode, and the entry is the operation that the pixel format receives. Modes
    // 0 and 1 both give 3, the value for Normal.
    const int expected[17] = {3, 3, 14, 15, 23, 17, 18, 19, 20, 24, 21, 16, 22, 28, 29, 30, 31};
    PageRenderContext ctx(nullptr);
    for (int mode = 0; mode <= 16; ++mode) {
        ctx.SetBlendMode(mode);
        EXPECT_EQ(ctx.m_pixf.m_blend_op, expected[mode]) << mode;
        // The row function depends on the operation and on the number of channels, so m_blend and
        // m_blend_op have to be set together.
        EXPECT_EQ(ctx.m_pixf.m_blend, GetBlendRowFunction(UInt8(expected[mode]), ctx.m_pixf.m_num_channels)) << mode;
    }
    // Above 16 nothing changes.
    ctx.SetBlendMode(2);
    // Mode 2 is set first so that the current operation is 14; an ignored 17 then differs visibly
    // from a fall back to 3.
    ctx.SetBlendMode(17);
    EXPECT_EQ(ctx.m_pixf.m_blend_op, 14);
    // Blend modes off: everything is Normal.
    ctx.m_blend_modes_off = true;
    ctx.SetBlendMode(2);
    EXPECT_EQ(ctx.m_pixf.m_blend_op, 3);
    // In the flattener's analysis nothing is blended.
    Int32 owners[1] = {-1};
    ctx.m_pixf.m_owner = owners;
    ctx.m_blend_modes_off = false;
    ctx.SetBlendMode(2);
    // With an owner array attached the operation is still recorded as 14, but the row function
    // becomes the one that blends nothing. Blend modes had to be switched on again first, or the
    // operation would have been 3.
    EXPECT_EQ(ctx.m_pixf.m_blend_op, 14);
    EXPECT_EQ(ctx.m_pixf.m_blend, &BlendPixNone);
}

TEST(PageRenderContext, PixelFormatRefersToTheContext) {
    PageRenderContext ctx(nullptr);
    // The pixel format holds pointers into its own context, to the rendering buffer and to the
    // overlap map.
    EXPECT_EQ(ctx.m_pixf.m_rbuf, &ctx.m_rbuf);
    EXPECT_EQ(ctx.m_pixf.m_overlap, &ctx.m_overlaps);
    EXPECT_EQ(ctx.m_pixf.m_pix_width, 4u);
    EXPECT_EQ(ctx.m_pixf.m_num_channels, 3u);
    EXPECT_EQ(ctx.m_pixf.m_blend_op, 3);
    EXPECT_EQ(ctx.m_pixf.m_const_alpha, 255);
    // The clip stack starts with one base level, so a depth of 1 means that every pushed level has
    // been popped.
    EXPECT_EQ(ctx.m_clip_stack.Depth(), 1u);
    const PageRenderContext copy(ctx);
    // A plain memberwise copy would leave these pointers aimed at the source context, so the copy
    // has to set them to its own members.
    EXPECT_EQ(copy.m_pixf.m_rbuf, &copy.m_rbuf);
    EXPECT_EQ(copy.m_pixf.m_overlap, &copy.m_overlaps);
    EXPECT_EQ(copy.m_clip_stack.Depth(), 1u);
    EXPECT_TRUE(copy.m_planes.IsEmpty());
}

TEST(PageRenderContext, FormScopeRestoresTransformsReaderAndClipLevels) {
    FirstElement first("/Fm1 Do", kFormResources, kForms);
    ASSERT_NE(first.element, nullptr);
    PageRenderContext ctx(nullptr);
    ctx.mp_reader = &first.reader;
    PushRenderTfmMatrix(ctx, Common::Matrix2D());
    EnhancedPathHinter& hinter = *ctx.mp_own_hinter;
    try {
        // The offset is pushed before the scope exists, yet it is expected to be gone afterwards.
        // Ending the scope therefore clears the hinter's layer offset as well, and does not merely
        // undo what happened inside it.
        hinter.PushOffset(3, 4);
        // The scope has to be built before the form is opened and anything is pushed, so that its
        // destructor can go back to the state from before the form.
        FormScope scope(ctx);
        first.reader.FormBegin();
        PushRenderTfmMatrix(ctx, Common::Matrix2D(2, 0, 0, 2, 0, 0));
        ctx.m_clip_stack.Push();
        ctx.m_clip_stack.Push();
        ASSERT_NE(first.reader.Next(), nullptr);  // inside the form
        // At this point a form, one more transform and two more clip levels are open. Only the
        // unwinding of the scope can close them, since no code after this line in the block runs.
        throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    // The transform pushed before the scope stays, and the one pushed inside it is gone.
    EXPECT_EQ(ctx.m_render_transforms.size(), 1u);
    EXPECT_EQ(ctx.m_clip_stack.Depth(), 1u);
    EXPECT_EQ(hinter.GetLayerOffset().x, 0);
    EXPECT_EQ(hinter.GetLayerOffset().y, 0);
    // Back on the page's level, after the form element.
    EXPECT_EQ(first.reader.Next(), nullptr);
    EXPECT_TRUE(first.reader.End());
}

TEST(PageRenderContext, TokenCountOfTheImageRenderer) {
    PageRenderContext ctx(nullptr);
    // A thread count of 0 stands for two tokens, and a positive count is taken as it is. Rendering
    // in parallel overrides either with a single token, even with the count at 6.
    EXPECT_EQ(ctx.ImageRendererTokenCount(), 2);
    ctx.m_thread_count = 6;
    EXPECT_EQ(ctx.ImageRendererTokenCount(), 6);
    ctx.m_parallel_render = true;
    EXPECT_EQ(ctx.ImageRendererTokenCount(), 1);
}

// Path tests -----------------------------------------------------------------

struct DashCase {
    const char* what;
    const char* content;
    bool good;
    double period;
};

// What counts is the length of a piece in periods. 200,000 units are too many with period 1 but
// pass with period 3, at about 66,667 periods; 2 units with period 0.00001 are 200,000 periods
// again and fail. From y = 150,000 to 200,000 there are only 50,000 periods, so measuring from the
// origin would give the wrong answer.
const DashCase kDashCases[] = {
    {"a [0 0] array gives period 1", "[0 0] 0 d 0 0 m 0 10 l S", true, 1},
    {"no dashes give period 1", "0 0 m 0 10 l S", true, 1},
    {"the period is the sum", "[3 1] 0 d 0 0 m 0 10 l S", true, 4},
    {"200,000 periods long in y", "[1 0] 0 d 0 0 m 0 200000 l S", false, 1},
    {"the same line with period 3", "[2 1] 0 d 0 0 m 0 200000 l S", true, 3},
    {"measured from the current point", "[1 0] 0 d 0 150000 m 0 200000 l S", true, 1},
    {"a long curve", "[1 0] 0 d 0 0 m 1 1 2 2 300000 0 c S", false, 1},
    {"a wide rectangle", "[1 0] 0 d 0 0 200000 5 re S", false, 1},
    {"a rectangle moves the current point", "[1 0] 0 d 0 0 m 150000 0 5 5 re 200000 0 l S", true, 1},
    {"a tiny period", "[0.00001 0] 0 d 0 0 m 0 2 l S", false, 0.00001},
};

class DashSafetyTest : public ::testing::TestWithParam<DashCase> {};

TEST_P(DashSafetyTest, Decides) {
    const DashCase& c = GetParam();
    FirstElement first(c.content);
    ASSERT_NE(first.element, nullptr) << c.what;
    // The period is an output that is filled in for refused paths as well, so every row checks it.
    double period = 0;
    EXPECT_EQ(IsPathGoodForDash(*first.element, period), c.good) << c.what;
    EXPECT_EQ(period, c.period) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DashSafetyTest, ::testing::ValuesIn(kDashCases));

struct ShortPathCase {
    UInt8 op;
    Int32 numbers;  // fewer than the operator needs
    const char* condition;
    int line;
};

// The operators take 2, 2, 6 and 4 numbers, and each row offers one fewer. The expected line
// numbers belong to the checks inside IsPathGoodForDash and have to follow them when they move.
const ShortPathCase kShortPathCases[] = {
    {Element::e_moveto, 1, "point_no + 2 <= points_count", 80},
    {Element::e_lineto, 1, "point_no + 2 <= points_count", 87},
    {Element::e_cubicto, 5, "point_no + 6 <= points_count", 103},
    {Element::e_rect, 3, "point_no + 4 <= points_count", 126},
};

TEST(PageRenderContext, PathDataShortOfNumbersIsReported) {
    FirstElement first("0 0 m 1 1 l S");
    ASSERT_NE(first.element, nullptr);
    for (const ShortPathCase& c : kShortPathCases) {
        // The array always has six entries; only the count passed on is too short. The check
        // therefore has to work from the count.
        const double points[6] = {0, 0, 0, 0, 0, 0};
        // The parsed path only provides an element; its operators and numbers are replaced for
        // each row.
        first.element->SetPathTypes(&c.op, 1);
        first.element->SetPathPoints(points, c.numbers);
        double period = 0;
        try {
            IsPathGoodForDash(*first.element, period);
            // ADD_FAILURE lets the loop go on to the remaining operators, where FAIL would leave
            // the test.
            ADD_FAILURE() << int(c.op);
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Path data is inconsistent");
            EXPECT_STREQ(e.GetConditionalExpression(), c.condition);
            EXPECT_EQ(e.GetLineNumber(), c.line);
            EXPECT_STREQ(e.GetFunction(), "IsPathGoodForDash");
        }
    }
}

struct RectCase {
    const char* what;
    UInt8 ops[4];
    double points[8];
    bool rect;
};

// In the operator lists 1 starts the path, 2 draws a line and 3 a curve. Corners may be off by up
// to 0.01: offsets of 0.01 and 0.005 pass, and 0.02 does not. The first edge may be upright or
// flat, so both directions around the rectangle are accepted.
const RectCase kRectCases[] = {
    {"upright first edge", {1, 2, 2, 2}, {0, 0, 0, 10, 10, 10, 10, 0}, true},
    {"the last corner 0.02 off", {1, 2, 2, 2}, {0, 0, 0, 10, 10, 10, 10, 0.02}, false},
    {"within 0.01", {1, 2, 2, 2}, {0, 0, 0.01, 10, 10, 10, 10, 0.005}, true},
    {"flat first edge", {1, 2, 2, 2}, {0, 0, 10, 0, 10, 10, 0, 10}, true},
    {"a degenerate line", {1, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0}, false},
    {"a skewed quadrilateral", {1, 2, 2, 2}, {0, 0, 0, 10, 12, 10, 10, 0}, false},
    {"a curve among the operators", {1, 2, 3, 2}, {0, 0, 0, 10, 10, 10, 10, 0}, false},
};

TEST(PageRenderContext, RectanglePaths) {
    for (const RectCase& c : kRectCases) {
        EXPECT_EQ(IsRectanglePath(c.ops, 4, c.points, 8), c.rect) << c.what;
    }
    const RectCase& r = kRectCases[0];
    // The corners are those of a good rectangle, so only the counts can cause the refusal: three
    // operators, or six numbers instead of eight.
    EXPECT_FALSE(IsRectanglePath(r.ops, 3, r.points, 8));
    EXPECT_FALSE(IsRectanglePath(r.ops, 4, r.points, 6));
    const Rect bounds = RectanglePathBounds(kRectCases[3].points);
    EXPECT_EQ(bounds.x1, 0);
    EXPECT_EQ(bounds.y1, 0);
    EXPECT_EQ(bounds.x2, 10);
    EXPECT_EQ(bounds.y2, 10);
    // The box is calculated from the path's points, so there is no document object behind it.
    EXPECT_EQ(bounds.mp_rect, nullptr);
}

struct GroupCase {
    const char* what;
    const char* content;
    bool group;
};

// A group is needed only when the path is both filled and stroked, and the two would show through
// each other where they overlap. That takes a blend mode, or a stroke opacity below 1 over a fill
// that is not fully transparent. Under an opaque stroke the fill stays hidden, so fill opacity
// alone needs no group.
const GroupCase kGroupCases[] = {
    {"plain fill and stroke", "0 0 1 1 re B", false},
    {"a blend mode", "/Mul gs 0 0 1 1 re B", true},
    {"both opacities in play", "/Half gs 0 0 1 1 re B", true},
    {"stroke opacity alone", "/StrokeHalf gs 0 0 1 1 re B", true},
    {"fill opacity 0 with stroke opacity", "/ClearFill gs 0 0 1 1 re B", false},
    {"fill opacity alone", "/FillHalf gs 0 0 1 1 re B", false},
    {"only filled", "/Mul gs 0 0 1 1 re f", false},
    {"only stroked", "/Mul gs 0 0 1 1 re S", false},
};

TEST(PageRenderContext, StrokeFillGroups) {
    // In a PDF graphics state /ca is the opacity of fills and /CA that of strokes.
    const char* resources =
        "<< /ExtGState << /Mul << /BM /Multiply >> /Half << /ca 0.5 /CA 0.5 >> "
        "/StrokeHalf << /CA 0.5 >> /ClearFill << /ca 0 /CA 0.5 >> /FillHalf << /ca 0.5 >> >> >>";
    for (const GroupCase& c : kGroupCases) {
        FirstElement first(c.content, resources);
        ASSERT_NE(first.element, nullptr) << c.what;
        EXPECT_EQ(NeedsStrokeFillGroup(*first.element), c.group) << c.what;
    }
}

TEST(PageRenderContext, AxialGradientMatrixMapsOntoTheAxis) {
    const Common::Matrix2D m =
        AxialGradientMatrix(Common::Matrix2D(), 0, 0, 0, 20, 10);
    // The axis runs from (0, 0) to (0, 20) and is mapped onto the x axis from 0 to 10, so the
    // matrix turns it by a quarter and halves its length.
    double x = 0, y = 20;
    m.Mult(x, y);
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    x = 0;
    y = 0;
    m.Mult(x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);

    // The start of the axis and the placement are undone as well.
    const Common::Matrix2D placed =
        AxialGradientMatrix(Common::Matrix2D(2, 0, 0, 2, 100, 0), 5, 5, 15, 5, 10);
    // Placing (15, 5) doubles it and adds 100 to x, which gives (130, 10). The matrix goes back to
    // (15, 5), subtracts the start (5, 5) and arrives at (10, 0); the axis is already 10 long, so
    // nothing is scaled.
    x = 130;  // the axis end (15, 5) placed
    y = 10;
    placed.Mult(x, y);
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
}

// An image renderer that records what each drawing saw, and throws on the
// drawing numbered throw_at (from 0) when asked to.
class RecordingImageRenderer final : public ImageRenderer {
public:
    explicit RecordingImageRenderer(PageRenderContext& ctx) : m_ctx(ctx) {}
    struct Call {
        Rect clip;
        bool multi_clip;
        UInt32 depth;
        size_t hinter_depth;
    };
    bool RenderImage(const Common::Matrix2D&, Element&) override {
        const EnhancedPathHinter& hinter = *m_ctx.mp_own_hinter;
        // The state is copied during the drawing, because the level pushed for the box is gone
        // again when RenderImageClipped returns.
        calls.push_back({m_ctx.m_clip_stack.TopRect(), m_ctx.m_multi_clip, m_ctx.m_clip_stack.Depth(),
                         hinter.ClipDepth()});
        // The drawing is recorded before it throws, so a failed one counts among the calls. The
        // index of the current drawing is the size less one, which is never -1, so the default
        // throw_at never matches.
        if (int(calls.size()) - 1 == throw_at) throw std::runtime_error("image failed");
        return true;
    }
    ImageRenderer* SetElementSource(IElementReader*) override { return this; }
    ImageRenderer* GetImpl() override { return this; }
    const char* GetName() const override { return "recording"; }
    void TrimMemory() override {}
    void ReleaseMemory() override {}

    std::vector<Call> calls;
    int throw_at = -1;

private:
    PageRenderContext& m_ctx;
};

// With multi-clip on an image is drawn once per box, in the list's order,
// each time inside a level narrowed to the box (inclusive) and with
// multi-clip off; afterwards multi-clip is on again and the clip levels,
// also the hinter's, are as before, however the drawing ended.
TEST(PageRenderContext, ImagesUnderMultiClipAreDrawnOncePerBox) {
    struct Box {
        Int32 x1, y1, x2, y2;
    };
    // A clip box includes its last column and row while a Rect ends before its upper bounds, so
    // box 2, 3, 5, 6 is seen as Rect(2, 3, 6, 7). The box from 12 to 30 is cut at the buffer's
    // edge, 16. In the last row drawing 1 throws, so two clips are expected and the third box is
    // never drawn.
    const struct {
        const char* name;
        bool multi_clip;
        std::vector<Box> boxes;
        int throw_at;
        std::vector<Rect> clips;  // seen by the drawings, in order
    } cases[] = {
        {"multi-clip off", false, {{2, 3, 5, 6}}, -1, {Rect(0, 0, 16, 16)}},
        {"two boxes", true, {{2, 3, 5, 6}, {10, 1, 12, 4}}, -1, {Rect(2, 3, 6, 7), Rect(10, 1, 13, 5)}},
        {"a box partly off the buffer", true, {{12, 12, 30, 30}}, -1, {Rect(12, 12, 16, 16)}},
        {"no box: the renderer's own", true, {}, -1, {Rect(0, 0, 16, 16)}},
        {"failure on the second box", true, {{2, 3, 5, 6}, {10, 1, 12, 4}, {0, 0, 1, 1}}, 1,
         {Rect(2, 3, 6, 7), Rect(10, 1, 13, 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> bgra(16 * 16 * 4, 255);
        PageRenderContext ctx(nullptr);
        // The stride of 64 is 16 pixels of 4 bytes. The rectangle passed here is the base clip
        // level, to which each box is narrowed.
        ASSERT_TRUE(ctx.Initialize(bgra.data(), 16, 16, 64, 4, 4, 0, Common::Matrix2D(), Rect(0, 0, 16, 16), nullptr,
                                   false));
        for (const Box& b : c.boxes) ctx.m_multi_clip_renderer.AddClipBox(b.x1, b.y1, b.x2, b.y2);
        ctx.m_multi_clip = c.multi_clip;
        RecordingImageRenderer images(ctx);
        images.throw_at = c.throw_at;
        ctx.mp_image_renderer = &images;
        const EnhancedPathHinter& hinter = *ctx.mp_own_hinter;
        const size_t hinter_depth = hinter.ClipDepth();
        // The recorder ignores the element it is given, so any element will do as the image.
        fill_testing::FillPathElement image;
        bool threw = false;
        try {
            EXPECT_TRUE(ctx.RenderImageClipped(Common::Matrix2D(), image));
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throw_at >= 0);
        // This has to stop the test on a mismatch, because the loop below indexes the calls by the
        // number of expected clips.
        ASSERT_EQ(images.calls.size(), c.clips.size());
        for (size_t i = 0; i < c.clips.size(); ++i) {
            const RecordingImageRenderer::Call& call = images.calls[i];
            const Rect& want = c.clips[i];
            EXPECT_TRUE(call.clip.x1 == want.x1 && call.clip.y1 == want.y1 && call.clip.x2 == want.x2 &&
                        call.clip.y2 == want.y2)
                << i << ": " << call.clip.x1 << " " << call.clip.y1 << " " << call.clip.x2 << " " << call.clip.y2;
            EXPECT_FALSE(call.multi_clip);
            // The depth is the base level plus the one pushed for the box. Without multi-clip the
            // image is drawn directly on the base level.
            EXPECT_EQ(call.depth, c.multi_clip ? 2u : 1u);
            EXPECT_EQ(call.hinter_depth, c.multi_clip ? hinter_depth + 1 : hinter_depth);
        }
        EXPECT_EQ(ctx.m_multi_clip, c.multi_clip);
        EXPECT_EQ(ctx.m_clip_stack.Depth(), 1u);
        EXPECT_EQ(hinter.ClipDepth(), hinter_depth);
        // The recorder was declared after the context and is destroyed first, so the context must
        // not keep a pointer to it.
        ctx.mp_image_renderer = nullptr;
    }
}

// A page drawn with multi-clip on shows, inside each box, what it shows
// without the boxes and nothing outside them: its fills and its image alike.
TEST(PageRenderContext, MultiClipPageShowsItsBoxesOnly) {
    constexpr int kSide = 24;
    const std::string bytes = testing::SquarePagePdf(
        kSide, "q 24 0 0 24 0 0 cm /Im Do Q 1 0 0 rg 4 4 16 6 re f", "<< /XObject << /Im 5 0 R >> >>",
        {"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Length LEN >>\nstream\nA~0p\nendstream"});
    struct Box {
        Int32 x1, y1, x2, y2;
    };
    // The page is flipped, so the red rectangle covers x 4 to 20 and device rows 14 to 20. The
    // first box therefore shows the image only, and the second shows the right end of the
    // rectangle together with some of the image.
    const std::vector<Box> boxes = {{1, 1, 6, 9}, {15, 14, 21, 22}};
    const auto render = [&](bool multi_clip) {
        // Each rendering opens its own document and reader, so the second one starts from the same
        // state as the first.
        PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        std::vector<UInt8> bgra(size_t(kSide) * kSide * 4, 255);
        PageRenderContext ctx(nullptr);
        std::unique_ptr<PageRenderJob> job =
            ctx.BeginRender(bgra.data(), kSide, kSide, kSide * 4, 4, 4, 0, false, &reader,
                            Common::Matrix2D(1, 0, 0, -1, 0, kSide), Rect(0, 0, kSide, kSide), nullptr, false);
        EXPECT_NE(job, nullptr);
        if (!job) return bgra;
        if (multi_clip) {
            // The boxes are added after BeginRender has set up the context and before the first
            // Step, so that all drawing in the steps is held to them.
            for (const Box& b : boxes) ctx.m_multi_clip_renderer.AddClipBox(b.x1, b.y1, b.x2, b.y2);
            ctx.m_multi_clip = true;
        }
        // Each call draws a part of the page and returns false when nothing is left. The pixels
        // are returned only after FinishRender has closed the rendering.
        while (job->Step()) {
        }
        ctx.FinishRender(0, false);
        reader.End();
        return bgra;
    };
    const std::vector<UInt8> whole = render(false);
    const std::vector<UInt8> boxed = render(true);
    int wrong = 0;
    int painted = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            bool inside = false;
            // The comparisons include the last column and row, matching how AddClipBox takes its
            // box.
            for (const Box& b : boxes) inside = inside || (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2);
            for (int k = 0; k < 4; ++k) {
                const size_t i = (size_t(y) * kSide + x) * 4 + k;
                // A comparison adds 0 or 1, so this counts differing bytes. Outside the boxes the
                // buffer has to keep the 255 it was filled with.
                wrong += boxed[i] != (inside ? whole[i] : 255);
                painted += inside && whole[i] != 255;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // Without this count a rendering that painted nothing at all would also give zero wrong bytes.
    EXPECT_GT(painted, 0);
}

}  // namespace
}  // namespace kzr::PDF
