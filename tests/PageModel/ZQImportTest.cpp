// Page content import: the pieces that turn one toolkit element into engine
// values (paint codes, path elements, engine tags, colours).
#include "PageModel/ZQImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PageModel/VqnRect.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQPage.h"
#include "PageModel/VqnBuffer.h"
#include <memory>
#include "SDF/Rect.h"

namespace kzr::PageModel {
namespace {

// One painting operator as the flags zqImportPaintCode takes, with the code it must return. The
// rows of the table fill the fields by position, so a new field has to go in at the same place in
// the table.
struct PaintCase {
    const char* what;
    // The two fill rules are separate: clipNonzero goes with clip, nonzero with painting. W* B*
    // has both false and W f has both true.
    bool clip, clipNonzero, filled, stroked, nonzero;
    std::uint16_t code;
};

// Content operators and the paint code each must come back as.
const PaintCase kPaintCases[] = {
    {"f", false, false, true, false, true, 5},
    {"f*", false, false, true, false, false, 6},
    {"B", false, false, true, true, true, 1},
    // B* must keep its rule: as code 1 the writer would put back B and fill
    // the hole of a ring.
    {"B*", false, false, true, true, false, 3},
    {"S", false, false, false, true, true, 15},
    {"n", false, false, false, false, true, 0},
    {"W n", true, true, false, false, true, 18},
    {"W* n", true, false, false, false, true, 19},
    // A clip that is also painted is imported as the clip alone.
    {"W f", true, true, true, false, true, 18},
    {"W* B*", true, false, true, true, false, 19},
};

// A clip decides the code before painting is looked at: W f gives 18 like W n, not the 5 of a
// plain f. Without a clip, the filled, stroked and nonzero flags choose the code.
TEST(ZQImportPaint, CodesFollowThePaintingOperator) {
    for (const PaintCase& c : kPaintCases) {
        EXPECT_EQ(zqImportPaintCode(c.clip, c.clipNonzero, c.filled, c.stroked, c.nonzero), c.code) << c.what;
    }
}

// A copy of what one callback received. It owns its numbers, so they can be compared after the
// import has returned.
struct PathElement {
    int type;
    std::vector<float> values;
};

// The context has to be a vector of PathElement, since the cast is unchecked. Returning 0 lets the
// import go on to the next element.
int Collect(void* context, int type, const float* values, int count) {
    auto* out = static_cast<std::vector<PathElement>*>(context);
    out->push_back({type, std::vector<float>(values, values + count)});
    return 0;
}

// Answers 7 on the second call. The value is arbitrary but not 0, so the test can recognise it
// when the import hands it back.
int StopAtSecond(void* context, int, const float*, int) {
    int* calls = static_cast<int*>(context);
    return ++*calls == 2 ? 7 : 0;
}

// Operator 5 takes x, y, width and height. Here 1, 2, 3, 4 has the corners (1,2), (4,2), (4,6) and
// (1,6); doubling and then adding 10 and 20 gives (12,24), (18,24), (18,32) and (12,32).
TEST(ZQImportPath, RectangleIsMoveThreeLinesAndCloseInDeviceSpace) {
    const ZQMatrix ctm{2, 0, 0, 2, 10, 20};
    const std::uint8_t ops[] = {5};
    const double coords[] = {1, 2, 3, 4};
    std::vector<PathElement> out;
    ASSERT_EQ(zqImportPathData(&ctm, ops, 1, coords, 4, &Collect, &out), 0);
    // An assertion that ends the test, because the loops below index five elements.
    ASSERT_EQ(out.size(), 5u);
    const int types[] = {9, 8, 8, 8, 7};
    const float xs[] = {12, 18, 18, 12}, ys[] = {24, 24, 32, 32};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i].type, types[i]) << i;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(out[i].values.size(), 2u);
        EXPECT_FLOAT_EQ(out[i].values[0], xs[i]) << i;
        EXPECT_FLOAT_EQ(out[i].values[1], ys[i]) << i;
    }
    EXPECT_TRUE(out[4].values.empty());
}

// Operator 4 yields no element and uses up no coordinates: the move takes two of the eight and the
// curve needs the other six.
TEST(ZQImportPath, CurveMapsAllThreePointsAndUnknownOperatorsAreSkipped) {
    const ZQMatrix ctm{0, 1, -1, 0, 0, 0};  // a quarter turn
    const std::uint8_t ops[] = {1, 4, 3, 6};
    const double coords[] = {1, 0, 1, 1, 2, 2, 3, 3};
    std::vector<PathElement> out;
    ASSERT_EQ(zqImportPathData(&ctm, ops, 4, coords, 8, &Collect, &out), 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, 9);
    EXPECT_EQ(out[1].type, 4);
    // The quarter turn sends (x, y) to (-y, x), so the curve point (1,1) becomes (-1,1). If a
    // control point were left unmapped, its first number would stay positive.
    const std::vector<float> curve{-1, 1, -2, 2, -3, 3};
    EXPECT_EQ(out[1].values, curve);
    EXPECT_EQ(out[2].type, 7);
}

TEST(ZQImportPath, CallbackFailureStopsThePath) {
    const std::uint8_t ops[] = {1, 2, 2, 2};
    const double coords[] = {0, 0, 1, 1, 2, 2, 3, 3};
    int calls = 0;
    // With a null matrix the import still runs. The path has four points, so a count of 2 shows
    // that nothing was delivered after the callback answered 7.
    EXPECT_EQ(zqImportPathData(nullptr, ops, 4, coords, 8, &StopAtSecond, &calls), 7);
    EXPECT_EQ(calls, 2);
}

// A path whose last operator lacks coordinates, with the details the exception must carry. The
// moveto and lineto rows share one condition text, so the line number tells them apart.
struct ShortCase {
    const char* what;
    std::vector<std::uint8_t> ops;
    std::vector<double> coords;
    const char* condition;
    int line;
    // Elements delivered before the exception. It is 0 for re, which is the first operator of its
    // path, and 1 where a complete moveto comes first.
    std::size_t before;
};

TEST(ZQImportPath, TooFewCoordinatesRaiseCorruptedPathData) {
    const ShortCase cases[] = {
        {"moveto", {1, 1}, {0, 0, 5}, "data_itr + 2 <= data_end", 377, 1},
        {"lineto", {1, 2}, {0, 0, 5}, "data_itr + 2 <= data_end", 399, 1},
        {"curveto", {1, 3}, {0, 0, 1, 1, 2, 2, 3}, "data_itr + 6 <= data_end", 417, 1},
        {"re", {5}, {0, 0, 5}, "data_itr + 4 <= data_end", 439, 0},
    };
    for (const ShortCase& c : cases) {
        // Declared outside the try block so that the elements collected before the throw can still
        // be counted. In the curveto row the move uses two of seven numbers, which leaves five
        // where six are needed.
        std::vector<PathElement> out;
        try {
            zqImportPathData(nullptr, c.ops.data(), static_cast<std::int32_t>(c.ops.size()), c.coords.data(),
                             static_cast<std::int32_t>(c.coords.size()), &Collect, &out);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Corrupted path data.") << c.what;
            EXPECT_STREQ(e.GetFunction(), "ProcessPath") << c.what;
            EXPECT_STREQ(e.GetConditionalExpression(), c.condition) << c.what;
            EXPECT_EQ(e.GetLineNumber(), c.line) << c.what;
        }
        // What came before the damage was handed on, nothing of it.
        EXPECT_EQ(out.size(), c.before) << c.what;
    }
}

// Operator 6 closes a path in the curve test, but with no coordinates at all it yields no element,
// and the null coordinate pointer is accepted.
TEST(ZQImportPath, NoCoordinatesNoElements) {
    const std::uint8_t ops[] = {6};
    std::vector<PathElement> out;
    EXPECT_EQ(zqImportPathData(nullptr, ops, 1, nullptr, 0, &Collect, &out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(ZQImportTags, EngineTagsSetTheirBits) {
    struct Row {
        const char* tag;
        ZQImportTagAction action;
        std::uint32_t bit;
    };
    // Tags match by exact case: linebreak is not taken although LineBreak is. TextAttribsEnd has
    // an action of its own but no bit.
    const Row rows[] = {
        {"LineBreak", kZQTagBreak, 0x8},     {"ParaBreak", kZQTagBreak, 0x80},   {"TabTrailers", kZQTagFlag, 0x40},
        {"LineWrap", kZQTagFlag, 0x10},      {"Space", kZQTagFlag, 0x2000},      {"LineHyphen", kZQTagFlag, 0x400},
        {"Tab", kZQTagTab, 0x20},            {"LTR", kZQTagFlag, 0x4000},        {"RTL", kZQTagFlag, 0x8000},
        {"LC", kZQTagFlag, 0x10000},         {"LineForceReflow", kZQTagFlag, 0x20000},
        {"TextAttribsEnd", kZQTagAttribsEnd, 0},
        {"Span", kZQTagNotTaken, 0},         {"linebreak", kZQTagNotTaken, 0},   {nullptr, kZQTagNotTaken, 0},
    };
    for (const Row& r : rows) {
        // 99 appears in no row, so the rows expecting 0 also prove that the function writes the
        // bit when it sets none.
        std::uint32_t bit = 99;
        EXPECT_EQ(zqImportTagAction(r.tag, &bit), r.action) << (r.tag ? r.tag : "(null)");
        EXPECT_EQ(bit, r.bit) << (r.tag ? r.tag : "(null)");
    }
}

TEST(ZQImportColour, DeviceSpacesBecomeRgbAndKeepTheirComponents) {
    ZQColour colour{};
    zqImportColour(&colour, PDF::ColorSpace::CreateDeviceCMYK(), Common::ColorComponents(0, 1, 1, 0));
    EXPECT_EQ(colour.kind, kZQColourRGB);
    EXPECT_EQ(colour.count, 3);
    // Full magenta and yellow make red. The bounds are loose because the exact RGB values depend
    // on the conversion from CMYK.
    EXPECT_GT(colour.comps[0], 0.8f);
    EXPECT_LT(colour.comps[1], 0.2f);
    EXPECT_LT(colour.comps[2], 0.2f);
    EXPECT_EQ(colour.cosDevice, 1);
    // The source space is kept beside the RGB result: kind 2 for CMYK here, 0 for gray below, with
    // the four original components in cosComps.
    EXPECT_EQ(colour.cosDeviceKind, 2u);
    EXPECT_EQ(colour.cosSpace, nullptr);
    EXPECT_FLOAT_EQ(colour.cosComps[1], 1.0f);
    EXPECT_FLOAT_EQ(colour.cosComps[3], 0.0f);

    ZQColour gray{};
    zqImportColour(&gray, PDF::ColorSpace::CreateDeviceGray(), Common::ColorComponents(0.5, 0, 0, 0));
    EXPECT_EQ(gray.kind, kZQColourRGB);
    // One gray level is spread over the RGB components, so the first and the last both come out as
    // 0.5.
    EXPECT_NEAR(gray.comps[0], 0.5f, 1e-6);
    EXPECT_NEAR(gray.comps[2], 0.5f, 1e-6);
    EXPECT_EQ(gray.cosDeviceKind, 0u);
}

TEST(ZQImportColour, PatternIsNoColour) {
    ZQColour colour{};
    // Just a non-null marker made from the colour's own address. The null check below then proves
    // that the import cleared the field.
    colour.cosSpace = reinterpret_cast<SDF::Obj*>(&colour);
    zqImportColour(&colour, PDF::ColorSpace::CreatePattern(), Common::ColorComponents());
    EXPECT_EQ(colour.kind, kZQColourPattern);
    EXPECT_EQ(colour.cosSpace, nullptr);
}

TEST(ZQImportBox, ToolkitRectangleInEngineOrder) {
    VqnRect box{};
    // The toolkit rectangle is given as x1, y1, x2, y2. The larger y, 4, becomes top and the
    // smaller, 2, becomes bottom.
    zqBoxFromRect(&box, SDF::Rect(1, 2, 3, 4));
    EXPECT_EQ(box.top, 4);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 2);
    EXPECT_EQ(box.right, 3);
}

// Reads the buffer back as 32-bit integers. A null buffer means that no index was added and gives
// an empty list.
std::vector<std::int32_t> RemovedIndices(const ZQPage& page) {
    std::vector<std::int32_t> out;
    if (!page.removedIndices) return out;
    const auto* data = static_cast<const std::int32_t*>(vqnBufferData(page.removedIndices));
    // The buffer length is in bytes, four to an index.
    out.assign(data, data + vqnBufferLength(page.removedIndices) / 4);
    return out;
}

TEST(ZQImportPage, RemovedIndicesSkipARepeatOfTheLastOne) {
    auto page = std::make_unique<ZQPage>();
    EXPECT_TRUE(RemovedIndices(*page).empty());
    // An index is compared with the last stored one alone: the second 4 is dropped, but 4 is
    // stored again once 7 has come between.
    for (std::int32_t index : {4, 4, 7, 4, 4, 9}) EXPECT_EQ(zqPageAddRemovedIndex(page.get(), index), 0);
    EXPECT_EQ(RemovedIndices(*page), (std::vector<std::int32_t>{4, 7, 4, 9}));
    // Release drops the import data and resets the pointer, while the page itself stays with its
    // unique_ptr and can still be read.
    zqPageReleaseImport(page.get());
    EXPECT_EQ(page->removedIndices, nullptr);
}

TEST(ZQImportPage, LastTextBeginIsTheNewestSpan) {
    auto page = std::make_unique<ZQPage>();
    // 0 is the answer both for a page without spans and for a null page.
    EXPECT_EQ(zqPageLastTextBegin(page.get()), 0);
    EXPECT_EQ(zqPageLastTextBegin(nullptr), 0);
    // Forty spans begin at 3, 6 and so on up to 120, so the newest begin is 40 * 3. The first span
    // is read again afterwards to show that later additions left it intact.
    for (std::int32_t i = 1; i <= 40; ++i) ASSERT_EQ(zqPageAddTextSpan(page.get(), i * 3), 0);
    EXPECT_EQ(page->spanCount, 40);
    EXPECT_EQ(zqPageLastTextBegin(page.get()), 120);
    EXPECT_EQ(page->spans[0].begin, 3);
    // Adding a span records its begin; the end stays 0.
    EXPECT_EQ(page->spans[0].end, 0);
    zqPageReleaseImport(page.get());
    EXPECT_EQ(page->spanCount, 0);
}

}  // namespace
}  // namespace kzr::PageModel
