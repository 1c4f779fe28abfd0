// Mesh shadings (types 4 to 7) against poppler's rendering: each synthetic
// shading alone on a page, our tessellated triangles interpolated at a grid
// of points away from the edges, sampled at pixel centres (poppler fills
// meshes by scan conversion, not by evaluating at a pixel's corner).
//
// poppler paints a patch or an RGB triangle as flat pieces whose corners
// differ by up to 3/256, so its colours are themselves a few levels off the
// exact ones: gradients across the whole range in under 100 points show
// differences up to 4 to 7 levels at a few per cent of points. The colours
// here change by at most half the range across a patch, where its pieces
// stay within the tolerance.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixture.h"
#include "MeshModel.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "ShadingRenderCompare.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::PatchWriter;
using testing::RectPatch;
using Pt = PatchWriter::Pt;

struct MeshCase {
    std::string name;
    std::string entries;  // the dictionary without the layout
    std::vector<unsigned char> data;
    int type;
    int ranges;
    std::vector<std::pair<unsigned, std::string>> extra;
};

const std::string kRgbFn = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.2 0] /C1 [0 0.3 1] /N 1 >>";

// Functions that bend between the vertices' parameters: the colour at a
// point is the function of the t interpolated there, which the vertex
// colours interpolated miss by tens of levels. Each colour component moves
// by at most half the range, as above.
const std::string kCubicFn = "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.3 0.2] /C1 [0.4 0.6 0.7] /N 3 >>";
const std::string kStitchedFn =
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.3 0.2] /C1 [0.5 0.7 0.4] /N 1 >> "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.5 0.7 0.4] /C1 [0.8 0.4 0.8] /N 2 >>] >>";
// One function per component, each curved its own way.
const std::string kComponentFns =
    "[<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.7] /N 3 >> "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.8] /C1 [0.3] /N 0.5 >> "
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.6] /Encode [0 1 1 0] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.3] /C1 [0.7] /N 1 >> "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.4] /C1 [0.7] /N 2 >>] >>]";

// A tensor patch with bowed edges and its interior points p11, p12, p22,
// p21 pulled off their thirds.
std::vector<Pt> MovedTensorPoints() {
    auto pts = RectPatch(20, 10, 180, 110, 8);
    for (Pt p : {Pt{80, 50}, Pt{65, 85}, Pt{135, 80}, Pt{120, 40}}) pts.push_back(p);
    return pts;
}

// Each mesh type with one parameter a vertex (or corner) and a curved
// function over DeviceRGB.
void AddCurvedFunctionCases(std::vector<MeshCase>& cases) {
    const struct {
        const char* name;
        std::string function;
    } functions[] = {{"a cubic function", kCubicFn},
                     {"a stitching function", kStitchedFn},
                     {"one curved function a component", kComponentFns}};
    for (const auto& f : functions) {
        const std::string entries = "/ColorSpace /DeviceRGB /Function " + f.function;
        {
            PatchWriter w;
            w.Vertex(0, {10, 10}, {0}).Vertex(0, {120, 10}, {0.6}).Vertex(0, {45, 110}, {0.35});
            w.Vertex(1, {190, 100}, {1});
            cases.push_back({std::string("free-form with ") + f.name, entries, w.Bytes(), 4, 1, {}});
        }
        {
            PatchWriter w;
            const double t[2][3] = {{0, 0.45, 1}, {0.7, 0.2, 0.85}};
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 3; ++i) w.Vertex(-1, {10.0 + 90 * i + 8 * j, 10.0 + 100 * j}, {t[j][i]});
            }
            cases.push_back({std::string("lattice with ") + f.name, entries + " /VerticesPerRow 3", w.Bytes(), 5, 1,
                             {}});
        }
        {
            PatchWriter w;
            w.Patch(0, RectPatch(30, 10, 170, 110, -10), {{0}, {0.3}, {1}, {0.6}});
            cases.push_back({std::string("Coons with ") + f.name, entries, w.Bytes(), 6, 1, {}});
        }
        {
            PatchWriter w;
            w.Patch(0, MovedTensorPoints(), {{0.1}, {0.9}, {0.4}, {1}});
            cases.push_back({std::string("tensor with ") + f.name, entries, w.Bytes(), 7, 1, {}});
        }
    }
}

std::vector<MeshCase> Cases() {
    std::vector<MeshCase> cases;
    {
        PatchWriter w;
        // A strip that turns: (0 1 2), (1 2 3) by flag 1, (1 3 4) by flag 2.
        w.Vertex(0, {20, 10}, {0.8, 0.3, 0.3}).Vertex(0, {100, 10}, {0.3, 0.7, 0.3}).Vertex(0, {60, 80}, {0.3, 0.3, 0.7});
        w.Vertex(1, {140, 80}, {0.7, 0.7, 0.3}).Vertex(2, {180, 10}, {0.3, 0.7, 0.7});
        cases.push_back({"free-form RGB with flags 1 and 2", "/ColorSpace /DeviceRGB", w.Bytes(), 4, 3, {}});
    }
    {
        PatchWriter w;
        w.Vertex(0, {10, 10}, {0}).Vertex(0, {190, 10}, {0.5}).Vertex(0, {100, 115}, {1});
        cases.push_back({"free-form with a function", "/ColorSpace /DeviceRGB /Function " + kRgbFn, w.Bytes(), 4, 1, {}});
    }
    {
        PatchWriter w;
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                w.Vertex(-1, {10.0 + 60 * i + 5 * j, 10.0 + 50 * j}, {i / 3.0, j / 2.0, 0.2, 0.1 * i});
            }
        }
        cases.push_back({"lattice CMYK", "/ColorSpace /DeviceCMYK /VerticesPerRow 4", w.Bytes(), 5, 4, {}});
    }
    {
        PatchWriter w;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 3; ++i) w.Vertex(-1, {10.0 + 90 * i, 10.0 + 100 * j}, {(40 * i + 90 * j) / 255.0});
        }
        // A palette linear in the index: colours interpolated between
        // looked-up vertices equal looked-up interpolated indices, the way
        // poppler paints Indexed meshes.
        std::string palette;
        char hex[8];
        for (int i = 0; i < 256; ++i) {
            std::snprintf(hex, sizeof hex, "%02X%02X%02X", i, 255 - i, 128);
            palette += hex;
        }
        cases.push_back({"lattice Indexed", "/ColorSpace [/Indexed /DeviceRGB 255 <" + palette + ">] /VerticesPerRow 3",
                         w.Bytes(), 5, 1, {}});
    }
    {
        PatchWriter w;
        w.Patch(0, RectPatch(20, 15, 100, 100, 12), {{0.8, 0.3, 0.2}, {0.5, 0.6, 0.3}, {0.3, 0.4, 0.7}, {0.6, 0.7, 0.5}});
        cases.push_back({"Coons RGB with bowed edges", "/ColorSpace /DeviceRGB", w.Bytes(), 6, 3, {}});
    }
    {
        // Flags 1, 2 and 3 continue the previous patch's edges.
        PatchWriter w;
        w.Patch(0, RectPatch(20, 20, 70, 60), {{0.1}, {0.9}, {0.5}, {0.2}});
        const auto right = RectPatch(70, 20, 120, 60);
        w.Patch(2, {right.begin() + 4, right.end()}, {{1}, {0}});
        w.Patch(1, {{120, 73.3}, {120, 86.6}, {120, 100}, {103.3, 100}, {86.6, 100}, {70, 100}, {70, 86.6}, {70, 73.3}},
                {{0.3}, {0.6}});
        w.Patch(3, {{20, 20}, {20, 35}, {20, 45}, {20, 60}, {36.6, 60}, {53.3, 60}, {70, 60}, {70, 45}},
                {{0.5}, {0.0}});
        cases.push_back({"Coons gray with continued edges", "/ColorSpace /DeviceGray", w.Bytes(), 6, 1, {}});
    }
    {
        PatchWriter w;
        w.Patch(0, RectPatch(30, 10, 170, 110, -10), {{0}, {0.3}, {1}, {0.6}});
        cases.push_back({"Coons with a function", "/ColorSpace /DeviceRGB /Function " + kRgbFn, w.Bytes(), 6, 1, {}});
    }
    {
        PatchWriter w;
        w.Patch(0, MovedTensorPoints(), {{0.3, 0.3, 0.7}, {0.7, 0.3, 0.4}, {0.4, 0.7, 0.3}, {0.7, 0.7, 0.7}});
        cases.push_back({"tensor RGB with moved interior points", "/ColorSpace /DeviceRGB", w.Bytes(), 7, 3, {}});
    }
    {
        PatchWriter w;
        w.Patch(0, RectPatch(20, 10, 180, 110), {{0.2, 0.0, 0.9, 0.0}, {0.0, 0.8, 0.0, 0.1}, {0.5, 0.5, 0.0, 0.0}, {0.0, 0.0, 0.3, 0.4}});
        cases.push_back({"tensor CMYK with a straight grid", "/ColorSpace /DeviceCMYK", w.Bytes(), 7, 4, {}});
        // A straight tensor patch needs its interior points too.
        cases.back().data.clear();
        PatchWriter t;
        auto pts = RectPatch(20, 10, 180, 110);
        pts.push_back({20 + 160 / 3.0, 10 + 100 / 3.0});
        pts.push_back({20 + 160 / 3.0, 10 + 200 / 3.0});
        pts.push_back({20 + 320 / 3.0, 10 + 200 / 3.0});
        pts.push_back({20 + 320 / 3.0, 10 + 100 / 3.0});
        t.Patch(0, pts, {{0.2, 0.0, 0.9, 0.0}, {0.0, 0.8, 0.0, 0.1}, {0.5, 0.5, 0.0, 0.0}, {0.0, 0.0, 0.3, 0.4}});
        cases.back().data = t.Bytes();
    }
    AddCurvedFunctionCases(cases);
    return cases;
}

// The meshes a renderer would get for a page of w x h points at 72 dpi.
std::vector<Shd::GouraudMesh> MeshesOf(Shd::ShadingImpl& impl, double w, double h) {
    if (impl.GetType() <= Shd::ShadingImpl::e_lattice_gouraud_shading) return {impl.GetGouraudMesh()};
    std::vector<Shd::GouraudMesh> meshes;
    impl.GetGouraudMeshes(meshes, Common::Matrix2D(1, 0, 0, -1, 0, h), SDF::Rect(0, 0, w, h), true, 2.0);
    return meshes;
}

TEST(MeshPoppler, SyntheticMeshShadingsAgree) {
    int checked = 0;
    for (const MeshCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string layout = PatchWriter::Layout(c.type, c.ranges);
        std::string entries = layout + " " + c.entries;
        if (c.type == 5 && c.entries.find("Indexed") != std::string::npos) {
            entries = "/ShadingType 5 /BitsPerCoordinate 16 /BitsPerComponent 8 /Decode [0 200 0 120 0 255] " + c.entries;
        }
        testing::MeshDoc doc(entries, c.data);
        Shading sh(doc.Shading());
        const std::vector<Shd::GouraudMesh> meshes = MeshesOf(*sh.GetImpl(), 200, 120);
        ASSERT_FALSE(meshes.empty());
        testing::RenderedPage page;
        std::string why;
        if (!testing::RenderWithPdftoppm(testing::OneShadingPdf(doc.Shading(), 200, 120), page, why)) {
            KZR_SKIP_MISSING(why);
        }
        const testing::GridResult r =
            testing::CompareGrid(page, testing::MeshRgb(meshes, sh.GetColorSpace()), 3, 2.0, 3, 0.5, 0.5);
        ++checked;
        std::printf("%s: %d/%d points within 3 levels, max difference %d\n", c.name.c_str(), r.agreeing, r.points,
                    r.max_diff);
        EXPECT_GE(r.Share(), 0.99) << r.agreeing << "/" << r.points << " agree, max diff " << r.max_diff
                                   << ", first " << r.first;
        EXPECT_GT(r.points, 100);
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kzr::PDF
