// The composition of a group's separation planes into its parent's list on
// bitmaps of a few pixels: which planes are prepared, erased, blended or
// moved down, and where the moved planes end. Expected bytes are worked by
// hand from the pixel rules (div255 the rounded product over 255).
#include "PDF/Render/PDFAGG/GroupLayerComposition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Content/GStateImpl.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace group_layer_composition_test {

using namespace kzr;
using namespace kzr::PDF;

namespace {

std::unique_ptr<SeparationPlane> Plane(const std::string& name, UInt32 w, UInt32 h, UInt8 fill)
{
    auto p = std::make_unique<SeparationPlane>();
    p->name = name;
    p->is_all = name == "All";
    if (w && h) {
        p->Resize(w, h);
        std::fill(p->data.begin(), p->data.end(), fill);
    }
    return p;
}

// Pixels of bpp bytes, every alpha (the last byte) the same: colour
// bitmaps, and with one byte a pixel the shape and erase buffers.
struct Pixels
{
    Pixels(UInt32 w, UInt32 h, UInt32 bpp, UInt8 alpha) : bytes(size_t(w) * h * bpp, 0)
    {
        for (size_t i = bpp - 1; i < bytes.size(); i += bpp) bytes[i] = alpha;
        view.data = bytes.data();
        view.width = w;
        view.height = h;
    }
    std::vector<UInt8> bytes;
    BitmapView view;
};

// A 4 x 4 parent, a 2 x 2 group at (1, 1), both 4-byte pixels.
struct Scene
{
    Pixels parent{4, 4, 4, 128};
    Pixels group{2, 2, 4, 255};
    Pixels shape{2, 2, 1, 255};
    Pixels erase{2, 2, 1, 255};
    GStateImpl gs;
    PlaneList parent_planes;
    PlaneList group_planes;

    GroupPlaneSources Sources(Int32 x = 1, Int32 y = 1)
    {
        GroupPlaneSources s;
        s.parent_bitmap = parent.view;
        s.group_bitmap = group.view;
        s.shape = shape.view;
        s.erase = erase.view;
        s.group_x = x;
        s.group_y = y;
        return s;
    }
    std::vector<std::string> Names(const PlaneList& l) const
    {
        std::vector<std::string> out;
        for (UInt32 i = 0; i < l.Count(); ++i) out.push_back(l.At(i)->name);
        return out;
    }
};

// The 4 x 4 plane holds inside at the group's 2 x 2 pixels from (1, 1) and
// outside elsewhere.
void ExpectGroupSquare(const SeparationPlane& p, UInt8 inside, UInt8 outside)
{
    for (UInt32 y = 0; y < 4; ++y)
        for (UInt32 x = 0; x < 4; ++x)
            EXPECT_EQ(p.data[y * 4 + x], (x >= 1 && x <= 2 && y >= 1 && y <= 2) ? inside : outside) << x << "," << y;
}

}  // namespace

TEST(ComposeGroupLayers, NormalErasesParentPlanesTheGroupLacksOnlyInsideTheGroup)
{
    Scene s;
    s.parent_planes.Append(Plane("Spot", 4, 4, 200));
    s.group_planes.Append(Plane("All", 2, 2, 50));
    EXPECT_FALSE(ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(), e_blend_separation_normal, s.gs, 4));
    const SeparationPlane& p = *s.parent_planes.At(0);
    // c = 255: p = 255 - (255 + 0) = 0 inside, 200 outside.
    ExpectGroupSquare(p, 0, 200);
    // The "All" plane goes back to the group.
    ASSERT_EQ(s.group_planes.Count(), 1u);
    EXPECT_EQ(s.group_planes.At(0)->name, "All");
}

TEST(ComposeGroupLayers, SeparableKindsNeverErase)
{
    for (UInt8 kind = e_blend_multiply; kind <= e_blend_exclusion; ++kind) {
        Scene s;
        s.parent_planes.Append(Plane("Spot", 4, 4, 200));
        s.group_planes.Append(Plane("Other", 0, 0, 0));
        ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(), kind, s.gs, 4);
        for (UInt8 b : s.parent_planes.At(0)->data) ASSERT_EQ(b, 200) << int(kind);
    }
}

TEST(ComposeGroupLayers, MatchedPlaneIsPreparedThenBlended)
{
    Scene s;
    // The parent plane has nothing painted at the group's place yet: init
    // makes it 255 - pa = 127 there, then the Normal-with-planes blend at
    // pa = 128, f = 255 gives 255.
    auto parent = Plane("Spot", 4, 4, 0);
    s.parent_planes.Append(std::move(parent));
    s.group_planes.Append(Plane("Spot", 2, 2, 180));
    EXPECT_FALSE(ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(), e_blend_separation_normal, s.gs, 4));
    const SeparationPlane& p = *s.parent_planes.At(0);
    ExpectGroupSquare(p, 255, 0);
    EXPECT_TRUE(s.group_planes.IsEmpty());
}

TEST(ComposeGroupLayers, UnmatchedPlaneMovesDownAtTheParentSize)
{
    Scene s;
    s.parent_planes.Append(Plane("Cyan", 4, 4, 0));
    s.group_planes.Append(Plane("Spot", 2, 2, 90));
    s.gs.SetFillAlpha(0.5);  // K = 128
    EXPECT_TRUE(ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(), e_blend_separation_normal, s.gs, 4));
    EXPECT_EQ(s.Names(s.parent_planes), (std::vector<std::string>{"Cyan", "Spot"}));
    const SeparationPlane& p = *s.parent_planes.At(1);
    ASSERT_EQ(p.width, 4u);
    ASSERT_EQ(p.height, 4u);
    // F = 128, ga = 255 > 255 - 90: V = div255(128 x 165) = 83, S = 128;
    // pa = 128: 255 - min(83 + div255(128 x 127), 255) = 255 - 147 = 108.
    ExpectGroupSquare(p, 108, 0);
    EXPECT_TRUE(s.group_planes.IsEmpty());
}

TEST(ComposeGroupLayers, PlanesWithoutPixelsOrNameStayInTheGroupInTheOrderMet)
{
    Scene s;
    s.parent_planes.Append(Plane("Spot", 4, 4, 10));
    s.group_planes.Append(Plane("A", 0, 0, 0));
    s.group_planes.Append(Plane("All", 2, 2, 1));
    s.group_planes.Append(Plane("", 2, 2, 1));
    s.group_planes.Append(Plane("Spot", 0, 0, 0));  // matches by name, no pixels
    EXPECT_FALSE(ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(), e_blend_multiply, s.gs, 4));
    // "All" first, then the others from the last to the first.
    EXPECT_EQ(s.Names(s.group_planes), (std::vector<std::string>{"All", "Spot", "", "A"}));
    // Init ran on the matched parent plane (p != 0: unchanged) and nothing
    // was blended.
    for (UInt8 b : s.parent_planes.At(0)->data) ASSERT_EQ(b, 10);
}

TEST(ComposeGroupLayers, TwoGroupPlanesOfOneNameBlendIntoTheFirstParentPlane)
{
    Scene s;
    s.parent_planes.Append(Plane("Spot", 4, 4, 0));
    s.parent_planes.Append(Plane("Spot", 4, 4, 0));
    s.group_planes.Append(Plane("Spot", 2, 2, 180));
    s.group_planes.Append(Plane("Spot", 2, 2, 180));
    ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(), e_blend_separation_normal, s.gs, 4);
    EXPECT_EQ(s.parent_planes.At(0)->data[5], 255);
    // The second parent plane was only prepared: 255 - pa.
    EXPECT_EQ(s.parent_planes.At(1)->data[5], 127);
    EXPECT_TRUE(s.group_planes.IsEmpty());
}

TEST(ComposeGroupLayers, GroupPartlyOutsideTheParentIsComposedOverTheOverlap)
{
    Scene s;
    s.parent_planes.Append(Plane("Spot", 4, 4, 200));
    s.group_planes.Append(Plane("New", 2, 2, 90));
    // The group at (3, 3): only its first pixel lies inside the parent.
    EXPECT_TRUE(ComposeGroupLayers(s.parent_planes, s.group_planes, s.Sources(3, 3), e_blend_separation_normal, s.gs, 4));
    const SeparationPlane& erased = *s.parent_planes.At(0);
    for (UInt32 i = 0; i < 16; ++i) EXPECT_EQ(erased.data[i], i == 15 ? 0 : 200) << i;
    const SeparationPlane& moved = *s.parent_planes.At(1);
    for (UInt32 i = 0; i < 16; ++i) EXPECT_EQ(moved.data[i], i == 15 ? 90 : 0) << i;
}

TEST(ComposeGroupLayers, FivePixelBytesReadTheAlphaAtByteFourAndOtherSizesDoNothing)
{
    Scene s;
    Pixels parent5(4, 4, 5, 128), group5(2, 2, 5, 255);
    s.parent_planes.Append(Plane("Spot", 4, 4, 0));
    s.group_planes.Append(Plane("Spot", 2, 2, 180));
    GroupPlaneSources src = s.Sources();
    src.parent_bitmap = parent5.view;
    src.group_bitmap = group5.view;
    EXPECT_FALSE(ComposeGroupLayers(s.parent_planes, s.group_planes, src, e_blend_separation_normal, s.gs, 3));
    EXPECT_EQ(s.group_planes.Count(), 1u);
    ComposeGroupLayers(s.parent_planes, s.group_planes, src, e_blend_separation_normal, s.gs, 5);
    EXPECT_EQ(s.parent_planes.At(0)->data[5], 255);
    EXPECT_EQ(s.parent_planes.At(0)->data[0], 0);
}

}  // namespace group_layer_composition_test
