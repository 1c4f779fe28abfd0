// The shared path and paint helpers of the converter: the ROP2 colour
// table, the bracket on the path builder, and what the pen, the brush and
// the colour sources write into the content.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/PatternColor.h"
#include "SDF/Indirect.h"
#include "SDF/ObjBuilder.h"
#include "EmfTestUtil.h"

namespace kzr::PDF::EMF {
namespace path_paint_test {

using testing::EmfBytes;
using testing::SpacedTokens;
using testing::StreamText;

// The converter with its protected path state in reach.
class Probe : public EMF_ConvertBase {
public:
    using EMF_ConvertBase::EMF_ConvertBase;
    const EmfPathData& Path() const { return m_currentPath; }
    bool InPath() const { return m_inPath; }
    EMF_ObjectEntry* Entry(UInt32 index) { return mp_objectTable->Entry(index); }
};

// A picture of a red pen (slot 1, width 3 logical units) and a blue solid
// brush (slot 2), both selected, run without its EOF: the helpers are then
// called on the converter, and the content read back at the end.
struct Harness {
    Common::CountedRef<SDF::SDFLinarDoc> doc =
        Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    EMF_ConvertOptions options;
    std::shared_ptr<ElementWriter> writer = std::make_shared<ElementWriter>();
    std::unique_ptr<Probe> conv;
    std::vector<UInt8> bytes;

    explicit Harness(UInt32 pen_style = 0) {
        EmfBytes::HeaderFields h;
        h.handles = 3;
        bytes = EmfBytes()
                    .Header(h)
                    .Rec(EMR_CREATEPEN, {1, pen_style, 3, 0, 0x000000FF})
                    .Rec(EMR_CREATEBRUSHINDIRECT, {2, 0, 0x00FF0000, 0})
                    .Rec(EMR_SELECTOBJECT, {1})
                    .Rec(EMR_SELECTOBJECT, {2})
                    .Bytes();
        conv = std::make_unique<Probe>(nullptr, writer, *doc, options);
        writer->Begin(*doc, false);
        conv->EnumEMF(bytes.data(), bytes.size());
    }
    // A closed triangle through the path builder's bracket.
    void Triangle() {
        ElementBuilderImpl& b = conv->PathBuilder();
        ASSERT_TRUE(conv->BeginPathIfNeeded(b));
        b.MoveTo(10, 10);
        b.l(50, 10);
        b.l(30, 40);
        b.h();
    }
    std::string Content() { return StreamText(writer->End()); }
};

bool Has(const std::string& content, const std::string& what) {
    return SpacedTokens(content).find(" " + what + " ") != std::string::npos;
}

TEST(EmfPathPaint, Rop2MapsColourAndBlendMode) {
    struct Row {
        UInt32 rop2;
        double r, g, b;
        bool draw;
        Int32 blend;        // after; -1 unchanged (it starts at 4)
        UInt32 rop2_after;  // the DC's ROP2 after
    };
    const Row rows[] = {
        {1, 0, 0, 0, true, 1, 1},          {3, 0.8, 0.6, 0.4, true, 2, 3},    {4, 0.8, 0.6, 0.4, true, -1, 4},
        {9, 0.2, 0.4, 0.6, true, 2, 9},    {11, 0.2, 0.4, 0.6, false, -1, 11}, {12, 0.8, 0.6, 0.4, true, 3, 12},
        {13, 0.2, 0.4, 0.6, true, 1, 13},  {15, 0.2, 0.4, 0.6, true, 3, 15},   {16, 1, 1, 1, true, 1, 16},
        {2, 0.2, 0.4, 0.6, true, -1, 2},   {7, 0.2, 0.4, 0.6, true, -1, 7},    {14, 0.2, 0.4, 0.6, true, -1, 14},
        {0, 0.2, 0.4, 0.6, true, 1, 13},   {17, 0.2, 0.4, 0.6, true, 1, 13},   {0xFFFFFFFF, 0.2, 0.4, 0.6, true, 1, 13},
    };
    Harness run;
    for (const Row& row : rows) {
        EMF_DeviceContext& dc = run.conv->CurrentDC();
        dc.m_penRasterOperator = row.rop2;
        dc.m_blendMode = 4;
        Common::ColorComponents c(0.2, 0.4, 0.6, 0);
        EXPECT_EQ(run.conv->ApplyRop2ToColour(c), row.draw) << row.rop2;
        EXPECT_NEAR(c[0], row.r, 1e-12) << row.rop2;
        EXPECT_NEAR(c[1], row.g, 1e-12) << row.rop2;
        EXPECT_NEAR(c[2], row.b, 1e-12) << row.rop2;
        EXPECT_EQ(dc.m_blendMode, row.blend < 0 ? 4 : row.blend) << row.rop2;
        EXPECT_EQ(dc.m_penRasterOperator, row.rop2_after) << row.rop2;
    }
}

TEST(EmfPathPaint, BracketKeepsItsPathAndPaintsWithPenAndBrush) {
    Harness run;
    EXPECT_EQ(run.conv->EndPathBracket(), nullptr);
    EXPECT_EQ(run.conv->FinishPathAndPaint(true), nullptr);
    run.Triangle();
    EXPECT_TRUE(run.conv->InPath());
    // A second opening inside the bracket is refused and keeps the path.
    EXPECT_FALSE(run.conv->BeginPathIfNeeded(run.conv->PathBuilder()));
    // A "q"/"Q" pair written while the bracket is open does not take its path.
    run.conv->WriteSaveState();
    run.conv->PathBuilder().l(20, 30);
    run.conv->WriteRestoreState();
    ASSERT_NE(run.conv->FinishPathAndPaint(true), nullptr);
    EXPECT_FALSE(run.conv->InPath());
    const std::vector<UInt8> ops = {1, 2, 2, 6, 2};
    EXPECT_EQ(run.conv->Path().ops, ops);
    EXPECT_EQ(run.conv->Path().coords.size(), 8u);
    const std::string content = run.Content();
    // Red round pen, blue fill, filled and stroked even-odd.
    EXPECT_TRUE(Has(content, "1 0 0 RG")) << content;
    EXPECT_TRUE(Has(content, "0 0 1 rg")) << content;
    EXPECT_TRUE(Has(content, "h 20 30 l B*")) << content;
    EXPECT_TRUE(Has(content, "1 J")) << content;
    EXPECT_TRUE(Has(content, "1 j")) << content;
}

TEST(EmfPathPaint, SelectionAndRop2DecideWhatIsPainted) {
    struct Case {
        const char* name;
        UInt32 pen;    // selection, 0 none
        UInt32 brush;
        UInt32 rop2;
        UInt32 fill_mode;
        bool fill_flag;
        const char* op;  // the painting operator
    };
    const Case cases[] = {
        {"pen and brush", 1, 2, 13, 1, true, "B*"},
        {"winding fill", 1, 2, 13, 2, true, "B"},
        {"no fill asked", 1, 2, 13, 1, false, "S"},
        {"no pen", 0, 2, 13, 1, true, "f*"},
        {"brush slot that is a pen", 0, 1, 13, 1, true, "n"},
        {"nothing selected", 0, 0, 13, 1, true, "n"},
        {"R2_NOP paints nothing", 1, 2, 11, 1, true, "n"},
    };
    for (const Case& c : cases) {
        Harness run;
        EMF_DeviceContext& dc = run.conv->CurrentDC();
        dc.m_selection.pen = c.pen;
        dc.m_selection.brush = c.brush;
        dc.m_penRasterOperator = c.rop2;
        dc.m_polyFillMode = c.fill_mode;
        run.Triangle();
        run.conv->FinishPathAndPaint(c.fill_flag);
        const std::string content = run.Content();
        EXPECT_TRUE(Has(content, std::string("h ") + c.op)) << c.name << "\n" << content;
    }
}

TEST(EmfPathPaint, MaskPenWritesMultiplyAndNotPenInverts) {
    Harness run;
    run.conv->CurrentDC().m_penRasterOperator = 9;
    run.Triangle();
    run.conv->FinishPathAndPaint(true);
    // The element carries the Multiply blend mode of R2_MASKPEN.
    EXPECT_EQ(run.conv->PathBuilder().GetGStateImpl().GetBlendMode(), 2);
    run.conv->CurrentDC().m_penRasterOperator = 4;
    run.Triangle();
    run.conv->FinishPathAndPaint(true);
    // R2_NOTCOPYPEN keeps the blend mode the device context has.
    EXPECT_EQ(run.conv->PathBuilder().GetGStateImpl().GetBlendMode(), 2);
    const std::string content = run.Content();
    // The inverted brush (blue) is yellow, the inverted pen (red) cyan.
    EXPECT_TRUE(Has(content, "1 1 0 rg")) << content;
    EXPECT_TRUE(Has(content, "0 1 1 RG")) << content;
}

TEST(EmfPathPaint, DashesOfThePenAndUnusableOnes) {
    // PS_DASH: 18 6.
    {
        Harness run(1);
        run.Triangle();
        run.conv->FinishPathAndPaint(false);
        const std::string content = run.Content();
        EXPECT_TRUE(Has(content, "[18 6 ] 0 d")) << content;
    }
    // Negative or all-zero entries (user styles are signed) stroke solid.
    for (const std::vector<double>& bad : {std::vector<double>{-1, 2}, std::vector<double>{0, 0}}) {
        Harness run(1);
        run.conv->Entry(1)->dash_array = bad;
        run.Triangle();
        run.conv->FinishPathAndPaint(false);
        const std::string content = run.Content();
        EXPECT_TRUE(Has(content, "[] 0 d")) << content;
        EXPECT_FALSE(Has(content, "-1")) << content;
        EXPECT_TRUE(Has(content, "RG")) << content;
    }
}

TEST(EmfPathPaint, PatternBrushFillsItsBackgroundThenThePattern) {
    for (bool opaque : {false, true}) {
        Harness run;
        SDF::Indirect* pattern = SDF::SDFDoc::CreateIndirectDict(*run.doc);
        SDF::PutName(*pattern, "Type", "Pattern");
        SDF::PutNumberByName(*pattern, "PatternType", 1);
        SDF::PutNumberByName(*pattern, "PaintType", 2);
        EMF_ObjectEntry* brush = run.conv->Entry(2);
        brush->kind = e_emf_pattern_brush;
        brush->brush_pattern = PatternColor(pattern, -1);
        EMF_DeviceContext& dc = run.conv->CurrentDC();
        dc.m_backgroundMode = opaque ? 2 : 1;
        dc.m_backgroundColor = Common::ColorComponents(0, 1, 0, 0);
        dc.m_selection.pen = 0;
        run.Triangle();
        run.conv->FinishPathAndPaint(true);
        const std::string content = run.Content();
        // The brush's blue over the pattern space with a base colour.
        const std::string spaced = SpacedTokens(content);
        EXPECT_NE(spaced.find(" cs 0 0 1 /PT"), std::string::npos) << content;
        EXPECT_NE(spaced.find(" scn "), std::string::npos) << content;
        EXPECT_EQ(Has(content, "0 1 0 rg"), opaque) << content;
        SDF::Obj* space = run.conv->UncolouredPatternSpace();
        ASSERT_TRUE(space->IsArray());
        EXPECT_EQ(space->Size(), 2u);
    }
}

TEST(EmfPathPaint, ColourSourcesOfText) {
    Harness run;
    EMF_DeviceContext& dc = run.conv->CurrentDC();
    dc.m_textColor = Common::ColorComponents(0, 0.5, 0, 0);
    dc.m_backgroundColor = Common::ColorComponents(1, 1, 0, 0);
    ElementBuilderImpl& b = run.conv->PathBuilder();
    run.conv->BeginPathIfNeeded(b);
    run.conv->EndPathBracket();
    // A separate element painted from the text colour with the background
    // colour as its outline; then a fill from no source at all.
    ElementBuilderHolder holder;
    ElementBuilderImpl* other = ElementBuilderImpl::CreateNew(holder);
    run.conv->AddClosedQuad(*other, 0, 0, 10, 0, 10, 10, 0, 10);
    run.conv->PaintWithSources(false, *run.writer, *other, 4, 3);
    run.conv->AddClosedQuad(*other, 0, 0, 5, 0, 5, 5, 0, 5);
    run.conv->PaintTextRun(false, *run.writer, *other, 0);
    const std::string content = run.Content();
    EXPECT_TRUE(Has(content, "0 0.5 0 rg")) << content;
    EXPECT_TRUE(Has(content, "1 1 0 RG")) << content;
    EXPECT_TRUE(Has(content, "h B*")) << content;
    EXPECT_TRUE(Has(content, "h n")) << content;
    // The quad on the path builder opens and closes its own bracket.
    ElementBuilderImpl* quad = run.conv->AddClosedQuad(b, 1, 1, 2, 1, 2, 2, 1, 2);
    EXPECT_EQ(quad, &b);
    EXPECT_FALSE(run.conv->InPath());
    EXPECT_EQ(run.conv->Path().ops.size(), 5u);
}

}  // namespace path_paint_test
}  // namespace kzr::PDF::EMF
