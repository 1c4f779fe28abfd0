/*
 * Checks patch shadings (types 6 and 7) stage by stage: reading the packed stream, evaluating a
 * patch, cutting its edges, refining cells, emitting triangles, ordering a folded patch and
 * caching meshes. Stream tests go through Parse, geometry tests build their patch in GrayPatch and
 * skip the stream. The geometry stages share state inside the patch, so order matters:
 * subdPatchEdges leaves the u and v values, BuildRefinedGrid makes cells from them, and
 * EmitTriangles or ResolveFoldOver works on those cells. The cache tests enter through
 * GetGouraudMeshes instead and look at the patches it keeps between requests.
 */
#include "PDF/Shading/PatchShading.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MeshFixture.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/MeshLimits.h"
#include "PDF/Shading/PatchMesh.h"
#include "PDF/Shading/PatchStream.h"
#include "PDF/Shading/Shading.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Shd {
namespace {

using testing::BitWriter;
using testing::MeshDoc;
using testing::PatchWriter;
using testing::RectPatch;
using Pt = PatchWriter::Pt;

// Flips y over a page 120 units high: (x, y) goes to (x, 120 - y), so y = 10 lands at 110. The
// scale is 1, so a tolerance in device units is the same length in patch units.
const Common::Matrix2D kPage(1, 0, 0, -1, 0, 120);
const SDF::Rect kPageClip(0, 0, 200, 120);

// The entries given to the MeshDoc must name a /ColorSpace, since its lookup is dereferenced at
// once. `tensor` has to agree with the /ShadingType there. Exceptions pass through to the caller,
// which the refusal tests rely on.
std::vector<std::unique_ptr<ShadingPatch>> Parse(MeshDoc& doc, bool tensor) {
    SDF::Obj* sh = doc.Shading();
    ColorSpace cs(sh->Get(SDF::Name(SDF::BuiltinName::kColorSpace))->second);
    MeshStreamFormat format;
    std::vector<std::unique_ptr<ShadingPatch>> patches;
    ParsePatches(sh, cs, tensor, format, patches);
    return patches;
}

// A gray Coons patch over the rectangle with straight edges, for the
// geometry tests that need no stream.
std::unique_ptr<ShadingPatch> GrayPatch(const std::vector<Pt>& points, double c00, double c03, double c33,
                                        double c30) {
    auto p = std::make_unique<CoonsPatch>();
    // Points arrive in stream order, round the outline, and kPatchStreamOrder gives the slot 4 * i
    // + j in the 4 x 4 net, with i along u and j along v. Stream point 4 goes to slot 7 and point
    // 9 to slot 12. The interior slots 5, 6, 9 and 10 are not written for a Coons patch.
    for (int k = 0; k < 12; ++k) {
        p->m_x[kPatchStreamOrder[k]] = points[static_cast<std::size_t>(k)].x;
        p->m_y[kPatchStreamOrder[k]] = points[static_cast<std::size_t>(k)].y;
    }
    // Corner colours go round the patch as the points do: (u, v) = (0, 0), (0, 1), (1, 1), (1, 0).
    // That is why c33 comes before c30.
    const double colors[4] = {c00, c03, c33, c30};
    for (int k = 0; k < 4; ++k) p->m_corner_colors[k].Init4(colors[k], 0, 0, 0);
    p->m_ncomp = 1;
    // No stream or cache prepares this patch, so the transform, clip and colour tolerance are set
    // by hand. 1/128 of the colour range is about 2 levels of 255.
    p->m_matrix = kPage;
    p->m_clip = kPageClip;
    p->m_color_tolerance = 1.0 / 128;
    return p;
}

TEST(PatchStream, FlagsCarryThePreviousPatchEdge) {
    // Patch 0 over (20,20)-(70,60); each later patch continues one of its
    // edges and reads only its new points and colours: 8 boundary points,
    // and in a tensor patch its 4 interior points after them.
    const struct {
        // A shared edge starts at the corner where the one before it ends, so the edge for flag 3
        // wraps round: points 9, 10, 11 and then 0, with colours 3 and 0.
        unsigned flag;
        std::vector<int> shared_points;  // stream indices of the previous patch
        int shared_colors[2];
    } cases[] = {{1, {3, 4, 5, 6}, {1, 2}}, {2, {6, 7, 8, 9}, {2, 3}}, {3, {9, 10, 11, 0}, {3, 0}}};
    for (const bool tensor : {false, true}) {
        const int points = tensor ? 16 : 12;
        auto base = RectPatch(20, 20, 70, 60);
        if (tensor) base.insert(base.end(), {{35, 35}, {35, 45}, {55, 45}, {55, 35}});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tensor ? "tensor" : "Coons") + ", flag " + std::to_string(c.flag));
            PatchWriter w;
            w.Patch(0, base, {{0.1}, {0.3}, {0.5}, {0.7}});
            std::vector<Pt> fresh;
            // The new points are all different and lie clear of the first patch (x from 104, y
            // from 85 to 96), so a point stored in the wrong slot or taken from the old patch
            // shows up. They still fit the /Decode ranges of 200 and 120.
            for (int k = 4; k < points; ++k) fresh.push_back({100.0 + k, 100.0 - k});
            w.Patch(c.flag, fresh, {{0.9}, {1.0}});
            MeshDoc doc(PatchWriter::Layout(tensor ? 7 : 6, 1) + " /ColorSpace /DeviceGray", w.Bytes());
            const auto patches = Parse(doc, tensor);
            // An assertion that stops the test, because both patches are indexed next.
            ASSERT_EQ(patches.size(), 2u);
            const ShadingPatch& prev = *patches[0];
            const ShadingPatch& next = *patches[1];
            for (int k = 0; k < 4; ++k) {
                // Both sides are translated from stream order to slots. With flag 2, stream point
                // 0 of the new patch must equal stream point 6 of the previous one, which is slot
                // 15.
                const int from = kPatchStreamOrder[c.shared_points[static_cast<std::size_t>(k)]];
                EXPECT_NEAR(next.m_x[kPatchStreamOrder[k]], prev.m_x[from], 1e-9) << k;
                EXPECT_NEAR(next.m_y[kPatchStreamOrder[k]], prev.m_y[from], 1e-9) << k;
            }
            for (int k = 4; k < points; ++k) {
                // Points read from the stream carry rounding: a 16-bit step over 200 units is
                // about 0.003, so 0.01 is enough. The shared points above are carried over rather
                // than read again, hence their much tighter bound.
                EXPECT_NEAR(next.m_x[kPatchStreamOrder[k]], 100.0 + k, 0.01) << k;
                EXPECT_NEAR(next.m_y[kPatchStreamOrder[k]], 100.0 - k, 0.01) << k;
            }
            EXPECT_NEAR(next.m_corner_colors[0][0], prev.m_corner_colors[c.shared_colors[0]][0], 1e-9);
            EXPECT_NEAR(next.m_corner_colors[1][0], prev.m_corner_colors[c.shared_colors[1]][0], 1e-9);
            // 0.9 * 255 = 229.5 has to round to a whole level, which puts the decoded value about
            // 0.002 off; 0.003 allows for that.
            EXPECT_NEAR(next.m_corner_colors[2][0], 0.9, 0.003);
            EXPECT_NEAR(next.m_corner_colors[3][0], 1.0, 0.003);
            EXPECT_EQ(next.m_ncomp, 1);
        }
    }
}

TEST(PatchStream, CoordinatesDecodeInDoublePrecision) {
    // A tiny patch far from the Decode minimum, as in GeoTopo-komprimiert.pdf:
    // decoded in single precision its points would all move by about half a
    // step, 0.00097 units, which is several pixels once the patch fills a page.
    const UInt32 raw_x = 8434034, raw_y = 8415376;
    // PatchWriter is fixed to 16-bit coordinates and 8-bit colours, so the 24-bit and 16-bit
    // fields are packed directly.
    BitWriter data;
    data.Put(0, 8);
    // The small offsets give each point its own raw pair, so swapped slots would fail as well as
    // lost precision. For k = 4 the pair is (raw_x - 1, raw_y - 4).
    for (int k = 0; k < 16; ++k) data.Put(raw_x - (k % 3), 24).Put(raw_y - k, 24);
    for (int k = 0; k < 4; ++k) data.Put(0, 16);
    MeshDoc doc("/ShadingType 7 /BitsPerCoordinate 24 /BitsPerComponent 16 /BitsPerFlag 8 "
                "/Decode [-16384 16384 -16384 16384 0 1] /ColorSpace /DeviceGray",
                data.Bytes());
    const auto patches = Parse(doc, true);
    ASSERT_EQ(patches.size(), 1u);
    // The range of 32768 units is spread over 2^24 - 1 steps, about 0.00195 units each.
    const double step = 32768.0 / 16777215.0;
    for (int k = 0; k < 16; ++k) {
        const int at = kPatchStreamOrder[k];
        EXPECT_NEAR(patches[0]->m_x[at], -16384 + (raw_x - (k % 3)) * step, 1e-9) << k;
        EXPECT_NEAR(patches[0]->m_y[at], -16384 + (raw_y - k) * step, 1e-9) << k;
    }
    // Literal values check the result independently of the step formula above. The bound of 1e-7
    // is far below the half step of 0.00097 that single precision would lose.
    EXPECT_NEAR(patches[0]->m_x[0], 88.7236381, 1e-7);
    EXPECT_NEAR(patches[0]->m_y[0], 52.2822297, 1e-7);
}

TEST(PatchStream, TensorReadsSixteenPointsAndIndexedLooksUpLowEightBits) {
    PatchWriter w;
    auto pts = RectPatch(20, 20, 80, 80);
    // The interior points follow the 12 boundary points as (30, 40), (31, 41), (32, 42), (33, 43),
    // so each coordinate tells which stream point reached a slot.
    for (int k = 0; k < 4; ++k) pts.push_back({30.0 + k, 40.0 + k});
    w.Patch(0, pts, {{0}, {0}, {0}, {0}});
    MeshDoc tensor_doc(PatchWriter::Layout(7, 1) + " /ColorSpace /DeviceGray", w.Bytes());
    const auto tensors = Parse(tensor_doc, true);
    ASSERT_EQ(tensors.size(), 1u);
    // Stream points 12 to 15 are p11, p12, p22, p21.
    EXPECT_NEAR(tensors[0]->m_x[5], 30, 0.01);
    EXPECT_NEAR(tensors[0]->m_x[6], 31, 0.01);
    EXPECT_NEAR(tensors[0]->m_x[10], 32, 0.01);
    // The last stream point lands in slot 9, not 10, because the interior is also listed going
    // round rather than row by row.
    EXPECT_NEAR(tensors[0]->m_y[9], 43, 0.01);

    // An index decoded to 300 uses palette entry 44.
    BitWriter data;
    data.Put(0, 8);
    // All points coincide, so the patch has no area. Parsing still has to return it, and only its
    // corner colours matter here.
    for (int k = 0; k < 12; ++k) data.Put(0, 16).Put(0, 16);
    // /Decode [0 65535] at 16 bits leaves the raw number unchanged, so the first corner's index
    // really is 300, and 300 - 256 = 44.
    for (int k = 0; k < 4; ++k) data.Put(k == 0 ? 300 : 1, 16);
    std::string palette = "<";
    // Only entry 44 is white. Clamping 300 to the last entry, 255, would read 00 and give gray 0
    // instead of 1.
    for (int i = 0; i < 256; ++i) palette += i == 44 ? "FF" : "00";
    MeshDoc indexed("/ShadingType 6 /BitsPerCoordinate 16 /BitsPerComponent 16 /BitsPerFlag 8 "
                    "/Decode [0 1 0 1 0 65535] /ColorSpace [/Indexed /DeviceGray 255 " + palette + ">]",
                    data.Bytes());
    const auto patches = Parse(indexed, false);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]->m_corner_colors[0][0], 1.0);
    EXPECT_EQ(patches[0]->m_corner_colors[1][0], 0.0);
}

TEST(PatchStream, DamagedStreamsAreRefused) {
    const auto good = RectPatch(20, 20, 70, 60);
    PatchWriter one;
    one.Patch(0, good, {{0}, {0}, {0}, {0}});
    // The valid patch takes 53 bytes: 1 for the flag, 48 for the coordinates and 4 for the
    // colours. One more byte begins a patch that can't be completed.
    std::vector<unsigned char> extra_byte = one.Bytes();
    extra_byte.push_back(0);
    std::vector<unsigned char> cut = one.Bytes();
    // Dropping 3 of the 53 bytes leaves the flag, the 12 points and just one of the four corner
    // colours.
    cut.resize(cut.size() - 3);
    PatchWriter first_continues;
    // A continuing patch stores 8 points, so the four of the shared edge are left off. With flag 1
    // on the very first patch there is no previous edge to supply them.
    std::vector<Pt> eight(good.begin() + 4, good.end());
    first_continues.Patch(1, eight, {{0}, {0}});
    PatchWriter bad_flag;
    bad_flag.Patch(0, good, {{0}, {0}, {0}, {0}}).Patch(4, eight, {{0}, {0}});
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const struct {
        const char* what;
        std::string entries;
        std::vector<unsigned char> data;
        bool tensor;
        const char* message;
    } cases[] = {
        {"one byte after the last patch", PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray", extra_byte, false,
         "BitsPerSample per sample is not valid."},
        {"data ending inside a patch", PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray", cut, false,
         "BitsPerSample per sample is not valid."},
        {"a first patch continuing an edge", PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray",
         first_continues.Bytes(), false, "Invalid edge flag in type 6 shading"},
        {"edge flag 4", PatchWriter::Layout(7, 1) + " /ColorSpace /DeviceGray", bad_flag.Bytes(), true,
         "Invalid edge flag in type 7 shading"},
        {"two colour values with a function",
         PatchWriter::Layout(6, 2) + " /ColorSpace /DeviceGray /Function " + fn, one.Bytes(), false,
         "Invalid parameter in type 6 shading"},
        {"three outputs over gray",
         PatchWriter::Layout(6, 1) +
             " /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
         one.Bytes(), false, "Bad Function entry in Type 6 shading"},
        {"Decode short of the RGB ranges", PatchWriter::Layout(6, 2) + " /ColorSpace /DeviceRGB", one.Bytes(), false,
         "Bad Decode Array"},
        {"Decode of five numbers",
         "/ShadingType 7 /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0] "
         "/ColorSpace /DeviceGray",
         one.Bytes(), true, "Bad Decode array"},
        {"flag width 3",
         "/ShadingType 6 /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 3 /Decode [0 1 0 1 0 1] "
         "/ColorSpace /DeviceGray",
         one.Bytes(), false, "Invalid BitsPerFlag in type 6 shading"},
        {"component width 0",
         "/ShadingType 6 /BitsPerCoordinate 16 /BitsPerComponent 0 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] "
         "/ColorSpace /DeviceGray",
         one.Bytes(), false, "Invalid BitsPerComponent in type 6 shading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeshDoc doc(c.entries, c.data);
        const support::ExceptionReport report = support::CatchReport([&] { Parse(doc, c.tensor); });
        EXPECT_TRUE(report.thrown);
        // The text is compared whole, letter case included: "Bad Decode Array" (too few colour
        // ranges) and "Bad Decode array" (an odd count) are two separate refusals.
        EXPECT_EQ(report.message, c.message);
    }
}

TEST(PatchEvaluation, CornersAreExactAndFlatPatchesAreBilinear) {
    // Corner grays are 0 at (0, 0), 1 at (0, 1), 0.5 at (1, 1) and 0.25 at (1, 0), all different
    // so that a swapped corner can't go unnoticed.
    auto coons = GrayPatch(RectPatch(10, 20, 70, 80), 0.0, 1.0, 0.5, 0.25);
    auto tensor = std::make_unique<TensorPatch>();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Evenly spaced control points (x = 10, 30, 50, 70) make position linear in u and v.
            // The tensor patch then covers the same rectangle as the Coons patch and one table of
            // expected values serves both.
            tensor->m_x[4 * i + j] = 10 + 20.0 * i;
            tensor->m_y[4 * i + j] = 20 + 20.0 * j;
        }
    }
    for (int k = 0; k < 4; ++k) tensor->m_corner_colors[k] = coons->m_corner_colors[k];
    for (const ShadingPatch* p : {static_cast<const ShadingPatch*>(coons.get()),
                                  static_cast<const ShadingPatch*>(tensor.get())}) {
        MeshVertex out;
        // The grays are bilinear in the corners. At (0.25, 0.75) the weights are 0.1875, 0.5625,
        // 0.1875 and 0.0625, giving 0.5625 * 1 + 0.1875 * 0.5 + 0.0625 * 0.25 = 0.671875; the
        // position is 10 + 60 * 0.25 = 25 and 20 + 60 * 0.75 = 65.
        const struct {
            double u, v, x, y, gray;
        } points[] = {{0, 0, 10, 20, 0.0},        {0, 1, 10, 80, 1.0},   {1, 1, 70, 80, 0.5},
                      {1, 0, 70, 20, 0.25},       {0.5, 0.5, 40, 50, 0.4375}, {0.25, 0.75, 25, 65, 0.671875}};
        for (const auto& q : points) {
            // The first flag asks for the colour and the second for the position; calls elsewhere
            // in these tests set only the one whose result they read.
            p->Evaluate(out, 1, true, true, q.u, q.v);
            EXPECT_NEAR(out.x, q.x, 1e-9) << q.u << "," << q.v;
            EXPECT_NEAR(out.y, q.y, 1e-9) << q.u << "," << q.v;
            EXPECT_NEAR(out.color[0], q.gray, 1e-12) << q.u << "," << q.v;
        }
    }
    // The Coons corner (1, 0) is p30 as stored, bit for bit.
    coons->m_x[12] = 0.1 + 0.2;
    MeshVertex out;
    coons->Evaluate(out, 1, false, true, 1.0, 0.0);
    // 0.1 + 0.2 is not exactly 0.3 in binary, so a corner that came out of rounded arithmetic
    // could differ in its last bit. Exact equality rules that out.
    EXPECT_EQ(out.x, 0.1 + 0.2);
}

TEST(PatchSubdivision, CutsFollowShapeAndColour) {
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    {
        // Straight edges, uniform parametrisation: no cuts at all.
        auto p = GrayPatch(RectPatch(10, 10, 190, 110), 0, 1, 1, 0);
        // Gray runs from 0 to 1 along v, but linearly, so interpolating between the two ends
        // already matches it and colour asks for no cut either.
        subdPatchEdges(*p, gray, 2.0, false);
        EXPECT_EQ(p->m_u_values, (std::set<double>{0, 1}));
        EXPECT_EQ(p->m_v_values, (std::set<double>{0, 1}));
    }
    {
        // Bowed edges are cut until each piece is within the tolerance.
        auto p = GrayPatch(RectPatch(20, 20, 180, 100, 30), 0, 0, 0, 0);
        // The corner colours are equal, so any cuts found here come from the shape alone.
        subdPatchEdges(*p, gray, 2.0, false);
        EXPECT_GT(p->m_u_values.size(), 3u);
        EXPECT_GT(p->m_v_values.size(), 3u);
        const std::vector<double> us(p->m_u_values.begin(), p->m_u_values.end());
        for (std::size_t i = 1; i < us.size(); ++i) {
            MeshVertex a, b;
            p->Evaluate(a, 1, false, true, us[i - 1], 0);
            p->Evaluate(b, 1, false, true, us[i], 0);
            double flat = 0, dist = 0;
            // Measures each piece of the v = 0 edge afresh from its two evaluated ends, rather
            // than trusting that the cutting stopped at the right place.
            evalEdgeDistortion(*p, flat, dist, a, b, us[i - 1], 0, us[i], 0);
            EXPECT_LT(flat, 0.5 * 1.5) << us[i];
        }
    }
    {
        // Tiny: one cell whatever the colours.
        auto p = GrayPatch(RectPatch(10, 10, 10.2, 10.3, 5), 0, 1, 0, 1);
        // The control points bow out by 5 units and the corner grays alternate, yet the corners
        // are only 0.2 by 0.3 apart, and neither set may gain a value beyond 0 and 1.
        subdPatchEdges(*p, gray, 2.0, true);
        EXPECT_EQ(p->m_u_values.size(), 2u);
        EXPECT_EQ(p->m_v_values.size(), 2u);
    }
    {
        // Edge 0 falls in one device pixel (a thin sliver), its colour
        // changes: it is cut by colour, at most floor(width / tol) + 2 values.
        auto p = GrayPatch(RectPatch(10.1, 10.1, 10.8, 110, 0), 0, 0, 1, 1);
        // The identity transform makes device positions equal patch positions: the edge runs from
        // x = 10.1 to 10.8 at y = 10.1, inside one pixel.
        p->m_matrix = Common::Matrix2D();
        subdPatchEdges(*p, gray, 0.1, false);
        EXPECT_GT(p->m_u_values.size(), 2u);
        // The width 0.7 over the tolerance 0.1 is 7, and 7 + 2 gives the limit of 9.
        EXPECT_LE(p->m_u_values.size(), 9u);
    }
    {
        auto p = GrayPatch(RectPatch(0, 0, 1, 1), 0, 0, 0, 0);
        MeshVertex a, b;
        double flat, dist;
        // The second u of 1.5 lies outside 0 to 1 and must be refused with an exception, not
        // extrapolated.
        EXPECT_EQ(support::MessageOf([&] { evalEdgeDistortion(*p, flat, dist, a, b, 0, 0, 1.5, 0); }),
                  "Bad parameter values");
    }
}

TEST(PatchTessellation, GridCellsTrianglesAndBoundary) {
    {
        // A straight patch of one colour gives no reason to cut, so the whole patch becomes a
        // single cell whose counts can be worked out by hand.
        auto p = GrayPatch(RectPatch(10, 10, 190, 110), 0.5, 0.5, 0.5, 0.5);
        subdPatchEdges(*p, ColorSpace::CreateDeviceGray(), 2.0, false);
        BuildRefinedGrid(*p);
        // EmitTriangles can clear this flag but is not relied on to set it, so it is raised
        // beforehand. It stays true here and turns false in the clipped case below.
        p->m_all_cells_visible = true;
        EmitTriangles(*p);
        const GouraudMesh m = p->GetMesh();
        EXPECT_EQ(m.num_vertices, 4);
        ASSERT_EQ(p->m_cells.size(), 1u);
        const PatchCell& c = p->m_cells[0];
        // The only cell touches all four sides of the patch, so each of its side marks must be
        // set.
        EXPECT_TRUE(c.bottom && c.right && c.top && c.left);
        EXPECT_EQ(m.num_triangles, 2);
        // Each triangle has its own three edges, 2 * 3 = 6, so the diagonal is counted twice. Four
        // of the six form the outline.
        EXPECT_EQ(m.num_edges, 6);
        ASSERT_EQ(m.num_boundary_edges, 4);
        // The outline chains round the patch through out_edge / in_edge.
        for (int k = 0; k < 4; ++k) {
            const MeshEdge& e = m.edges[m.boundary_edges[k]];
            EXPECT_EQ(m.vertices[e.v0].out_edge, m.boundary_edges[k]);
            EXPECT_EQ(m.vertices[e.v1].in_edge, m.boundary_edges[k]);
            EXPECT_TRUE(m.triangles[e.triangle].patch);
            // An outline edge belongs to one triangle only; -1 stands for no neighbour.
            EXPECT_EQ(e.second_triangle, -1);
            const MeshTriangle& t = m.triangles[e.triangle];
            // `opposite` must be the triangle's third corner: one of its vertices, but neither end
            // of the edge.
            EXPECT_TRUE(t.v[0] == e.opposite || t.v[1] == e.opposite || t.v[2] == e.opposite);
            EXPECT_NE(e.opposite, e.v0);
            EXPECT_NE(e.opposite, e.v1);
        }
        EXPECT_TRUE(p->m_all_cells_visible);
    }
    {
        // A colour that is not bilinear-flat along the diagonal splits.
        auto p = GrayPatch(RectPatch(10, 10, 190, 110), 0, 1, 0, 1);
        // Corners 0, 1, 0, 1 form a saddle: the bilinear gray at the centre is 0.5, while a
        // diagonal from (0, 0) to (1, 1) would paint 0 there. The edges themselves are linear, so
        // it is the refined grid that has to react.
        subdPatchEdges(*p, ColorSpace::CreateDeviceGray(), 2.0, false);
        BuildRefinedGrid(*p);
        EXPECT_GT(p->m_cells.size(), 1u);
        // A cell that was cut may not stay in the list beside its pieces, or the same area would
        // be painted twice.
        for (const PatchCell& c : p->m_cells) EXPECT_FALSE(c.split);
        EXPECT_FALSE(p->m_spare_cells.empty());
    }
    {
        // Outside the clip: nothing is emitted.
        auto p = GrayPatch(RectPatch(10, 10, 190, 110), 0.5, 0.5, 0.5, 0.5);
        // The patch covers x from 10 to 190 on the page, so a clip starting at 300 misses it
        // altogether.
        p->m_clip = SDF::Rect(300, 300, 400, 400);
        subdPatchEdges(*p, ColorSpace::CreateDeviceGray(), 2.0, false);
        BuildRefinedGrid(*p);
        p->m_all_cells_visible = true;
        EmitTriangles(*p);
        EXPECT_EQ(p->m_triangles.size(), 0u);
        EXPECT_FALSE(p->m_all_cells_visible);
        // The vertices may still exist without triangles, but none of them may be marked visible.
        for (const MeshVertex& v : p->m_vertices) EXPECT_FALSE(v.visible);
    }
}

TEST(PatchTessellation, DiagonalAvoidsTheReflexCorner) {
    auto p = GrayPatch(RectPatch(0, 0, 1, 1), 0, 0, 0, 0);
    // The patch only serves as a holder: its vertices are replaced by the four corners of each
    // case, and the cell refers to them by index.
    p->m_vertices.resize(4);
    PatchCell cell;
    for (int k = 0; k < 4; ++k) cell.c[k] = k;
    const struct {
        double pts[4][2];
        int diagonal;
    } cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},   // convex
        {{{0, 0}, {10, 0}, {0, 10}, {3, 3}}, 0},     // c3 inside c0 c1 c2: cut c1-c3
        {{{0, 0}, {3, 3}, {10, 10}, {0, 10}}, 1},    // c1 reflex: cut c0-c2
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 4; ++k) {
            p->m_vertices[static_cast<std::size_t>(k)].x = c.pts[k][0];
            p->m_vertices[static_cast<std::size_t>(k)].y = c.pts[k][1];
        }
        // 1 means the cut c0-c2 and 0 the cut c1-c3. In the second case c3 = (3, 3) lies inside
        // the triangle c0 c1 c2, so a cut along c0-c2 would lay one triangle over the other;
        // cutting from c3 keeps them apart.
        EXPECT_EQ(ChooseDiagonal(*p, cell), c.diagonal);
    }
}

TEST(PatchFoldOver, FoldedPatchesAreSplitAndPaintedInOrder) {
    // Straight: no fold, cells stay in grid order.
    auto flat = GrayPatch(RectPatch(10, 10, 190, 110, 20), 0, 1, 0, 1);
    // Bowed edges alone don't count as a fold. The check works on the control points, before any
    // cuts are made.
    EXPECT_FALSE(DetectFoldOver(*flat));
    // The top edge drawn back over the bottom: constant-v curves cross.
    std::vector<Pt> folded = {{20, 20}, {20, 160}, {180, 160}, {180, -20}, {80, -20}, {120, -20},
                              {180, 20}, {180, 40}, {180, 60}, {180, 80}, {80, 20}, {120, 20}};
    auto fold = GrayPatch(folded, 0, 1, 0, 1);
    EXPECT_TRUE(DetectFoldOver(*fold));
    // The cells must exist before the fold is resolved, since ResolveFoldOver works on the grid
    // built here.
    subdPatchEdges(*fold, ColorSpace::CreateDeviceGray(), 2.0, false);
    BuildRefinedGrid(*fold);
    fold->m_all_cells_visible = true;
    ResolveFoldOver(*fold, 100, 1.0);
    EXPECT_EQ(fold->m_fold_state, 1);
    EXPECT_EQ(fold->m_u_values.size(), fold->m_v_values.size());
    for (std::size_t i = 1; i < fold->m_cells.size(); ++i) {
        const PatchCell& a = fold->m_cells[i - 1];
        const PatchCell& b = fold->m_cells[i];
        // Where the patch lies over itself the later cell covers the earlier one, so order decides
        // the picture. Cells go by v first and then u: (u 0.75, v 0.25) comes before (u 0, v 0.5).
        EXPECT_TRUE(a.v < b.v || (a.v == b.v && a.u <= b.u)) << i;
        EXPECT_FALSE(b.split);
    }
    EXPECT_LE(fold->m_cells.size(), 2 * MeshLimits::kMaxCellsPerPatch);
}

// With a function a patch interpolates its corners' t and colours through
// the function: here t = u and the colour u squared, which the corner colours
// (0 and 1) interpolated would make u. Cells refine where the function bends.
TEST(PatchTessellation, FunctionColoursTheInterpolatedParameter) {
    PatchWriter w;
    // The corner parameters 0, 0, 1, 1 belong to (0, 0), (0, 1), (1, 1), (1, 0), so t equals u and
    // does not depend on v.
    w.Patch(0, RectPatch(10, 10, 190, 110), {{0}, {0}, {1}, {1}});
    MeshDoc doc(PatchWriter::Layout(6, 1) +
                    " /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
                w.Bytes());
    {
        const auto patches = Parse(doc, false);
        ASSERT_EQ(patches.size(), 1u);
        MeshVertex out;
        // Asks for the colour only. At u = 0.5 the parameter is 0.5 and the function gives 0.25;
        // mixing the corner colours would give 0.5.
        patches[0]->Evaluate(out, 1, true, false, 0.5, 0.3);
        EXPECT_DOUBLE_EQ(out.t, 0.5);
        EXPECT_DOUBLE_EQ(out.color[0], 0.25);
    }
    Shading sh(doc.Shading());
    std::vector<GouraudMesh> meshes;
    sh.GetImpl()->GetGouraudMeshes(meshes, kPage, kPageClip, true, 2.0);
    ASSERT_EQ(meshes.size(), 1u);
    const GouraudMesh& m = meshes[0];
    ASSERT_TRUE(m.HasFunction());
    EXPECT_EQ(m.num_components, 1);
    // Two triangles would be enough for the straight outline, so any more come from refining where
    // the function curves.
    EXPECT_GT(m.num_triangles, 2);
    for (int i = 0; i < m.num_vertices; ++i) {
        EXPECT_NEAR(m.vertices[i].t, m.vertices[i].u, 1e-12) << i;
        EXPECT_NEAR(m.vertices[i].color[0], m.vertices[i].u * m.vertices[i].u, 1e-12) << i;
    }
    for (int t = 0; t < m.num_triangles; ++t) {
        double mean_t = 0;
        // The expected gray is the square of the mean parameter, not the mean of the squares. A
        // triangle with t = 0, 0, 1 must give 1/9 at its centre, where interpolated vertex colours
        // would give 1/3.
        for (Int32 v : m.triangles[t].v) mean_t += m.vertices[v].t / 3;
        Common::ColorComponents color;
        MeshColorAt(m, t, 1.0 / 3, 1.0 / 3, 1.0 / 3, color);
        EXPECT_NEAR(color[0], mean_t * mean_t, 1e-12) << t;
    }
}

MeshDoc TwoPatchDoc() {
    PatchWriter w;
    // Both patches have flag 0 and share nothing. The control points of the right one start at x =
    // 100, so a clip ending at 95 leaves it out.
    w.Patch(0, RectPatch(10, 10, 90, 100, 10), {{0.1}, {0.9}, {0.4}, {0.6}});
    w.Patch(0, RectPatch(110, 10, 190, 100, 10), {{0.2}, {0.8}, {0.3}, {0.7}});
    return MeshDoc(PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray", w.Bytes());
}

TEST(PatchMeshCache, RequestsRebuildOnlyWhatChanged) {
    MeshDoc doc = TwoPatchDoc();
    Shading sh(doc.Shading());
    ShadingImpl& impl = *sh.GetImpl();
    ASSERT_EQ(impl.GetType(), ShadingImpl::e_coons_shading);
    // The cast relies on the type asserted just above. The cache is held by reference, so it shows
    // the state after each later request.
    const PatchMeshCache& cache = static_cast<PatchShading&>(impl).GetMeshCache();
    std::vector<GouraudMesh> meshes;
    impl.GetGouraudMeshes(meshes, kPage, kPageClip, true, 2.0);
    ASSERT_EQ(meshes.size(), 2u);
    // A copy, because later requests may change the set in the cached patch.
    const std::set<double> us = cache.GetPatch(0).m_u_values;
    const MeshVertex* first = meshes[0].vertices;

    // The same request: the same arrays.
    std::vector<GouraudMesh> again;
    impl.GetGouraudMeshes(again, kPage, kPageClip, true, 2.0);
    ASSERT_EQ(again.size(), 2u);
    // Equal addresses show that the cached array was handed out again, not an equal mesh in new
    // storage.
    EXPECT_EQ(again[0].vertices, first);
    EXPECT_EQ(again[0].num_triangles, meshes[0].num_triangles);

    // A pan keeps the cuts; a zoom cuts again, more finely.
    impl.GetGouraudMeshes(again, Common::Matrix2D(1, 0, 0, -1, 5, 125), kPageClip, true, 2.0);
    EXPECT_EQ(cache.GetPatch(0).m_u_values, us);
    // At eight times the scale a bow of 10 units measures 80 device units against the same
    // tolerance of 2, so the old cuts are too coarse.
    impl.GetGouraudMeshes(again, Common::Matrix2D(8, 0, 0, -8, 0, 960), SDF::Rect(0, 0, 1600, 960), true, 2.0);
    EXPECT_GT(cache.GetPatch(0).m_u_values.size(), us.size());

    // A clip holding only the left patch, then a pan that brings the right
    // one in: it is tessellated then.
    impl.GetGouraudMeshes(again, kPage, SDF::Rect(0, 0, 95, 120), true, 2.0);
    // A patch outside the clip adds no mesh to the result, so positions in `meshes` need not match
    // patch numbers in the cache.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FALSE(cache.GetPatch(1).m_visible);
    // Shifting by -105 brings the right patch from 110-190 to 5-85 and pushes the left one to -95
    // to -15. There is again one mesh, but now it comes from patch 1.
    impl.GetGouraudMeshes(again, Common::Matrix2D(1, 0, 0, -1, -105, 120), SDF::Rect(0, 0, 95, 120), true, 2.0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(cache.GetPatch(1).m_visible);
    EXPECT_GT(again[0].num_triangles, 0);
}

TEST(PatchMeshCache, FailedParseIsTriedAgain) {
    PatchWriter w;
    w.Patch(0, RectPatch(10, 10, 90, 100), {{0.1}, {0.9}, {0.4}, {0.6}});
    std::vector<unsigned char> data = w.Bytes();
    data.push_back(0);
    MeshDoc doc(PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray", data);
    // Construction has to succeed even with the stray byte; the patch data is refused only when
    // meshes are requested.
    Shading sh(doc.Shading());
    std::vector<GouraudMesh> meshes;
    // The second round matters: if the failed attempt were remembered as done, the next request
    // would return without an error and the shading would silently stay empty.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(support::MessageOf([&] { sh.GetImpl()->GetGouraudMeshes(meshes, kPage, kPageClip, true, 2.0); }),
                  "BitsPerSample per sample is not valid.");
    }
    // A patch shading refuses the single-mesh call because of its type, so the message differs
    // from the one about the damaged data.
    EXPECT_EQ(support::MessageOf([&] { sh.GetImpl()->GetGouraudMesh(); }),
              "GetGouraudMesh() can't be applied to this shading type");
}

// Ten thousand patches tessellate within the named limits; a wild patch
// under a huge zoom stays within the per-patch limits.
TEST(PatchMeshCache, LargeMeshesStayWithinTheLimits) {
    {
        PatchWriter w;
        for (int k = 0; k < 10000; ++k) {
            // Lays the patches out in 100 columns and 100 rows: k = 250 is column 50, row 2, at x
            // = 100, y = 2.4.
            const double x = (k % 100) * 2.0, y = (k / 100) * 1.2;
            w.Patch(0, RectPatch(x, y, x + 2.0, y + 1.2, 0.3), {{0.0}, {0.5}, {1.0}, {0.25}});
        }
        MeshDoc doc(PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray", w.Bytes());
        Shading sh(doc.Shading());
        std::vector<GouraudMesh> meshes;
        // Four times the page size, so each patch is cut.
        sh.GetImpl()->GetGouraudMeshes(meshes, Common::Matrix2D(4, 0, 0, -4, 0, 480), SDF::Rect(0, 0, 800, 480),
                                       true, 2.0);
        EXPECT_EQ(meshes.size(), 10000u);
        const auto& cache = static_cast<PatchShading*>(sh.GetImpl())->GetMeshCache();
        // The cache may pass its budget by up to 2^24 bytes (16 MiB) before this fails.
        EXPECT_LE(cache.GetMeshBytes(), MeshLimits::kMaxMeshCacheBytes + (std::size_t{1} << 24));
        Int64 triangles = 0;
        for (const GouraudMesh& m : meshes) triangles += m.num_triangles;
        // 10000 uncut patches would give two triangles each, 20000 in total, so a larger sum shows
        // that cutting took place.
        EXPECT_GT(triangles, 20000);
    }
    {
        PatchWriter w;
        w.Patch(0, RectPatch(0, 0, 200, 120, 150), {{0.0}, {1.0}, {0.0}, {1.0}});
        MeshDoc doc(PatchWriter::Layout(6, 1) + " /ColorSpace /DeviceGray", w.Bytes());
        Shading sh(doc.Shading());
        std::vector<GouraudMesh> meshes;
        // At a scale of a million with a tolerance of 0.01 the limits have to end the cutting. The
        // clip of 1e9 is wider than the scaled page (200 * 1e6 = 2e8), so clipping doesn't hide
        // the work.
        sh.GetImpl()->GetGouraudMeshes(meshes, Common::Matrix2D(1e6, 0, 0, -1e6, 0, 0), SDF::Rect(-1e9, -1e9, 1e9, 1e9),
                                       true, 0.01);
        ASSERT_EQ(meshes.size(), 1u);
        const auto& patch = static_cast<PatchShading*>(sh.GetImpl())->GetMeshCache().GetPatch(0);
        EXPECT_LE(patch.m_u_values.size(), MeshLimits::kMaxEdgeValues);
        EXPECT_LE(patch.m_v_values.size(), MeshLimits::kMaxEdgeValues);
        EXPECT_LE(patch.m_cells.size(), 2 * MeshLimits::kMaxCellsPerPatch);
    }
    {
        // A function that jumps at t = 0.5 is never flat across the jump:
        // the cells along it stop at the narrowest refined size, a line of
        // them and their coarser siblings, instead of taking all of
        // kMaxCellsPerPatch.
        PatchWriter w;
        // With these corner parameters the line t = 0.5 runs aslant, from u = 0.83 at v = 0 to u =
        // 0.29 at v = 1, so no single cut in u or v can follow it. Gray jumps there from 0.2 to 1.
        w.Patch(0, RectPatch(10, 10, 190, 110), {{0}, {0.3}, {1}, {0.6}});
        MeshDoc doc(PatchWriter::Layout(6, 1) +
                        " /ColorSpace /DeviceGray /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] "
                        "/Encode [0 1 0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.2] /N 1 >> "
                        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.8] /N 1 >>] >>",
                    w.Bytes());
        Shading sh(doc.Shading());
        std::vector<GouraudMesh> meshes;
        sh.GetImpl()->GetGouraudMeshes(meshes, kPage, kPageClip, true, 2.0);
        ASSERT_EQ(meshes.size(), 1u);
        const auto& patch = static_cast<PatchShading*>(sh.GetImpl())->GetMeshCache().GetPatch(0);
        // The lower bound shows that cells do gather along the jump; the upper one ties their
        // number to the length of a line, not to the patch's area.
        EXPECT_GT(patch.m_cells.size(), MeshLimits::kMaxEdgeValues);
        EXPECT_LE(patch.m_cells.size(), 16 * MeshLimits::kMaxEdgeValues);
    }
}

}  // namespace
}  // namespace kzr::PDF::Shd
