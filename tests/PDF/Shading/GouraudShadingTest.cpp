/*
 * Checks how packed vertex data of free-form (type 4) and lattice (type 5) triangle meshes becomes
 * vertices, triangles and shared edges, and how colours are decoded and interpolated. A test packs
 * vertices with a BitWriter, joins the bytes to a string of dictionary entries in a MeshDoc, and
 * passes that to Parse, which returns the filled lists. Topology and vertex values are read
 * straight from those lists; colours between vertices go through GetMesh and MeshColorAt. Bad
 * input shows up as an exception out of Parse, which the last test catches and compares by
 * message.
 */
#include "PDF/Shading/GouraudShading.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/MeshFixture.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Shd {
namespace {

using testing::BitWriter;
using testing::MeshDoc;

// A gray free-form vertex of 8-bit flag, coordinates and component.
void GrayVertex(BitWriter& w, unsigned flag, unsigned x, unsigned y, unsigned gray) {
    // One vertex is exactly four bytes, so it ends on a byte boundary and needs no Align. The
    // values must be 0 to 255 to fit their fields.
    w.Put(flag, 8).Put(x, 8).Put(y, 8).Put(gray, 8);
}

// With 8 bits over [0 255] a coordinate decodes to its raw value, while gray is raw / 255. /Decode
// has to stay the last entry: the damaged layouts cut the string at "/Decode" and append an array
// of their own.
const std::string kGrayFree =
    "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 255 0 255 0 1]";
// Lattice vertices carry no flag, so there is no BitsPerFlag and a vertex takes three bytes.
// /VerticesPerRow is left for each test to append.
const std::string kGrayLattice =
    "/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/Decode [0 255 0 255 0 1]";

// Parse errors are not caught here but pass to the caller, which the refusal test relies on. The
// lists are returned by value and outlive the local colour space; the document belongs to the
// caller.
GouraudMeshLists Parse(MeshDoc& doc, bool lattice) {
    SDF::Obj* sh = doc.Shading();
    ColorSpace cs(sh->Get(SDF::Name(SDF::BuiltinName::kColorSpace))->second);
    GouraudMeshLists lists;
    ParseGouraudMesh(sh, cs, lattice, lists);
    return lists;
}

// An expected triangle as indices into the vertex list, which is in stream order. The corner order
// counts, since the test compares corner by corner.
struct Tri {
    int a, b, c;
};
// An expected edge: its end vertices in the stored direction, then the triangle that created it
// and the one that joined it later, or -1 for an edge with one triangle.
struct EdgeRow {
    int a, b, first, second;
};

// The strips of free-form flags: which triangles they make and how the
// edges between them are shared.
TEST(GouraudShading, FreeFormFlagsBuildStripsAndSharedEdges) {
    // Edges are listed in order of creation: a new strip appends three, a continuing vertex
    // appends two and fills in the second triangle of the edge it continues over. With flags 0 0 0
    // 1, vertex 3 makes triangle (1, 2, 3): edge 1-2 gets second triangle 1, then 3-2 and 1-3 are
    // appended. After a further flag 1, triangle (2, 3, 4) shares 3-2, an edge of the newest
    // triangle.
    const struct {
        const char* what;
        // One flag per vertex. In the last case the flag 3 opens a strip at vertex 3 that the data
        // leaves with two vertices, so it yields no triangle.
        std::vector<unsigned> flags;
        std::vector<Tri> triangles;
        std::vector<EdgeRow> edges;
    } cases[] = {
        {"one triangle", {0, 0, 0}, {{0, 1, 2}}, {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}},
        {"flag 1 continues over (b, c)",
         {0, 0, 0, 1},
         {{0, 1, 2}, {1, 2, 3}},
         {{0, 1, 0, -1}, {1, 2, 0, 1}, {2, 0, 0, -1}, {3, 2, 1, -1}, {1, 3, 1, -1}}},
        {"flag 2 continues over (c, a)",
         {0, 0, 0, 2},
         {{0, 1, 2}, {0, 2, 3}},
         {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, 1}, {2, 3, 1, -1}, {3, 0, 1, -1}}},
        {"flag 1 twice follows the newest triangle",
         {0, 0, 0, 1, 1},
         {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}},
         {{0, 1, 0, -1}, {1, 2, 0, 1}, {2, 0, 0, -1}, {3, 2, 1, 2}, {1, 3, 1, -1}, {4, 3, 2, -1}, {2, 4, 2, -1}}},
        {"flags on the second and third vertex are ignored",
         {0, 1, 2},
         {{0, 1, 2}},
         {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}},
        {"flag 0 after a triangle starts a new strip",
         {0, 0, 0, 0, 0, 0},
         {{0, 1, 2}, {3, 4, 5}},
         {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}, {3, 4, 1, -1}, {4, 5, 1, -1}, {5, 3, 1, -1}}},
        {"an unknown flag starts a new strip too", {0, 0, 0, 3, 0}, {{0, 1, 2}}, {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        // Vertex i lies at (10i, 5i), so all points are on one line and the triangles have no
        // area. They are expected nonetheless: the lists follow the flags, not the geometry.
        for (std::size_t i = 0; i < c.flags.size(); ++i) GrayVertex(w, c.flags[i], 10 * i, 5 * i, 20 * i);
        MeshDoc doc(kGrayFree, w.Bytes());
        const GouraudMeshLists lists = Parse(doc, false);
        // Vertices of an unfinished strip are kept in the list as well, so the count is that of
        // the stream.
        EXPECT_EQ(lists.vertices.size(), c.flags.size());
        // Must stop the test on a mismatch, because the loop below indexes the parsed list by the
        // expected rows.
        ASSERT_EQ(lists.triangles.size(), c.triangles.size());
        for (std::size_t i = 0; i < c.triangles.size(); ++i) {
            EXPECT_EQ(lists.triangles[i].v[0], c.triangles[i].a) << i;
            EXPECT_EQ(lists.triangles[i].v[1], c.triangles[i].b) << i;
            EXPECT_EQ(lists.triangles[i].v[2], c.triangles[i].c) << i;
            EXPECT_FALSE(lists.triangles[i].patch);
        }
        ASSERT_EQ(lists.edges.size(), c.edges.size());
        for (std::size_t i = 0; i < c.edges.size(); ++i) {
            EXPECT_EQ(lists.edges[i].v0, c.edges[i].a) << i;
            EXPECT_EQ(lists.edges[i].v1, c.edges[i].b) << i;
            EXPECT_EQ(lists.edges[i].triangle, c.edges[i].first) << i;
            EXPECT_EQ(lists.edges[i].second_triangle, c.edges[i].second) << i;
            // Parsing leaves this at -1 on every edge, the shared ones included.
            EXPECT_EQ(lists.edges[i].opposite, -1) << i;
        }
    }
}

// For c vertices a row and r full rows there are 2(c-1)(r-1) triangles, and r(c-1) edges along
// rows, c(r-1) between rows and (c-1)(r-1) diagonals. For 4 by 3 that is 12 triangles and 9 + 8 +
// 6 = 23 edges. A single row has no edges at all, since edges exist only as sides of triangles.
TEST(GouraudShading, LatticeRowsMakeTwoTrianglesPerCellAndEachEdgeOnce) {
    const struct {
        int per_row;
        int vertices;
        std::size_t triangles;
        std::size_t edges;
    } cases[] = {
        {3, 6, 4, 9},   // two rows of three
        {3, 7, 4, 9},   // the seventh vertex is in no triangle
        {3, 3, 0, 0},   // one row: nothing to join
        {2, 6, 4, 9},   // three rows of two
        {4, 12, 12, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.per_row << " per row, " << c.vertices << " vertices");
        BitWriter w;
        // The column is x, the row is y and the index is the gray value, so vertex 4 of a
        // three-wide lattice is at (1, 1).
        for (int i = 0; i < c.vertices; ++i) w.Put(i % c.per_row, 8).Put(i / c.per_row, 8).Put(i, 8);
        MeshDoc doc(kGrayLattice + " /VerticesPerRow " + std::to_string(c.per_row), w.Bytes());
        const GouraudMeshLists lists = Parse(doc, true);
        // Vertices of an incomplete last row still count here, though no triangle uses them.
        EXPECT_EQ(lists.vertices.size(), static_cast<std::size_t>(c.vertices));
        EXPECT_EQ(lists.triangles.size(), c.triangles);
        ASSERT_EQ(lists.edges.size(), c.edges);
        // Every triangle side is one edge of the list, listing that triangle.
        for (std::size_t t = 0; t < lists.triangles.size(); ++t) {
            for (int s = 0; s < 3; ++s) {
                const int a = lists.triangles[t].v[s], b = lists.triangles[t].v[(s + 1) % 3];
                int found = 0;
                for (const MeshEdge& e : lists.edges) {
                    // Compared in both directions, since two triangles may run along their common
                    // side in opposite order.
                    if ((e.v0 == a && e.v1 == b) || (e.v0 == b && e.v1 == a)) {
                        ++found;
                        // An inner edge is visited from both of its triangles, so this makes it
                        // name both of them, in either field.
                        EXPECT_TRUE(e.triangle == static_cast<int>(t) || e.second_triangle == static_cast<int>(t));
                    }
                }
                // Zero would be a missing edge; two would mean that neighbours each stored their
                // own copy instead of sharing one.
                EXPECT_EQ(found, 1) << "triangle " << t << " side " << s;
            }
        }
    }
}

// Coordinates and colours decode through /Decode, the palette or the
// functions at parse time.
TEST(GouraudShading, VertexValuesDecodeToFinalColours) {
    {
        // Plain /Decode without a function: gray 255 becomes 1 and 51 becomes 51 / 255 = 0.2.
        BitWriter w;
        GrayVertex(w, 0, 10, 20, 255);
        GrayVertex(w, 0, 30, 40, 0);
        GrayVertex(w, 0, 50, 60, 51);
        MeshDoc doc(kGrayFree, w.Bytes());
        const GouraudMeshLists lists = Parse(doc, false);
        ASSERT_EQ(lists.vertices.size(), 3u);
        EXPECT_EQ(lists.vertices[0].x, 10);
        EXPECT_EQ(lists.vertices[0].y, 20);
        EXPECT_DOUBLE_EQ(lists.vertices[0].color[0], 1.0);
        EXPECT_DOUBLE_EQ(lists.vertices[2].color[0], 0.2);
        // A vertex of a free-form mesh has no u, which is marked by -1.
        EXPECT_EQ(lists.vertices[1].u, -1.0);
    }
    {
        // 16-bit coordinates over [-100 100]; a function of t into RGB.
        BitWriter w;
        // Align fills each vertex up to a whole byte; without it the next flag would start in the
        // middle of a byte. Raw 65535 is the top of the range and decodes to 100, raw 0 to -100.
        for (unsigned t : {0u, 255u, 128u}) w.Put(0, 2).Put(65535, 16).Put(0, 16).Put(t, 8).Align();
        // With a function the stream holds a single t per vertex, so /Decode has one colour range
        // although the space has three components.
        MeshDoc doc("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                    "/BitsPerFlag 2 /Decode [-100 100 -100 100 0 1] /Function 5 0 R",
                    w.Bytes());
        // The shading refers to this object as 5 0 R, so it has to be added before Parse is
        // called. At t = 0 the function gives C0, which is red, the colour expected of vertex 0.
        doc.Obj(5, "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
        // Each vertex is 2 + 16 + 16 + 8 = 42 bits, padded to six bytes.
        const GouraudMeshLists lists = Parse(doc, false);
        ASSERT_EQ(lists.vertices.size(), 3u);
        EXPECT_DOUBLE_EQ(lists.vertices[0].x, 100);
        EXPECT_DOUBLE_EQ(lists.vertices[0].y, -100);
        EXPECT_DOUBLE_EQ(lists.vertices[0].color[0], 1.0);
        EXPECT_DOUBLE_EQ(lists.vertices[0].color[2], 0.0);
    }
    {
        BitWriter w;
        // The colour value is a palette index, and /Decode [0 255] at 8 bits leaves it unchanged.
        // The vertices use indices 1, 0, 1, so vertex 0 shows the second palette entry and vertex
        // 1 the first.
        for (unsigned i : {1u, 0u, 1u}) w.Put(0, 8).Put(i, 8).Put(i, 8).Put(i, 8);
        MeshDoc doc("/ShadingType 4 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerCoordinate 8 "
                    "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 255]",
                    w.Bytes());
        const GouraudMeshLists lists = Parse(doc, false);
        ASSERT_EQ(lists.vertices.size(), 3u);
        // Indexed meshes carry base-space colours.
        EXPECT_DOUBLE_EQ(lists.vertices[0].color[1], 1.0);
        EXPECT_DOUBLE_EQ(lists.vertices[1].color[0], 1.0);
    }
}

// With a function a point's colour is the function of the t interpolated
// there (at the centre of a triangle of t 0, 1, 1: the value at 2/3), not the
// interpolated vertex colours; vertex colours are the function at their t.
TEST(GouraudShading, FunctionColoursThePointsInterpolatedParameter) {
    // Equal weights for the three corners give the centre, where t = (0 + 1 + 1) / 3 = 2/3.
    const double third = 1.0 / 3;
    // Squaring t = 2/3 gives 4/9, where interpolated vertex colours would give 2/3; that component
    // tells the two methods apart. In the RGB case the second function gives 1 - 2/3 = 1/3. The
    // third is stitched at 0.5: t = 2/3 falls into its upper half, is mapped to (2/3 - 1/2) /
    // (1/2) = 1/3, and gives 0.5 + 0.5 / 3.
    const struct {
        const char* what;
        std::string entries;
        std::vector<double> centre;  // the colour at the centre
    } cases[] = {
        {"no function: the vertex colours", kGrayFree, {2.0 / 3}},
        {"one function", kGrayFree + " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
         {4.0 / 9}},
        {"one function a component",
         "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 255 0 255 0 1] /Function [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> "
         "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
         "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.2] /N 1 >> "
         "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [1] /N 1 >>] >>]",
         {4.0 / 9, 1.0 / 3, 0.5 + 0.5 / 3}},
    };
    // The same bytes serve every case, RGB included, because each layout reads one colour value a
    // vertex: a gray level or a t.
    BitWriter w;
    GrayVertex(w, 0, 0, 0, 0);
    GrayVertex(w, 0, 90, 0, 255);
    GrayVertex(w, 0, 0, 90, 255);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeshDoc doc(c.entries, w.Bytes());
        const GouraudMeshLists lists = Parse(doc, false);
        const GouraudMesh mesh = lists.GetMesh();
        ASSERT_EQ(mesh.num_triangles, 1);
        const int n = static_cast<int>(c.centre.size());
        EXPECT_EQ(mesh.num_components, n);
        // The expectation is read off the entries, so a case added without a function must not
        // contain "/Function" anywhere, /FunctionType included.
        EXPECT_EQ(mesh.HasFunction(), c.entries.find("/Function") != std::string::npos);
        // The vertices' t is checked just for meshes with a function; without one the stream value
        // is itself the colour.
        if (mesh.HasFunction()) {
            EXPECT_EQ(lists.vertices[0].t, 0.0);
            EXPECT_EQ(lists.vertices[1].t, 1.0);
        }
        Common::ColorComponents color;
        MeshColorAt(mesh, 0, third, third, third, color);
        // The tolerance is for the weights, as 1/3 has no exact double. At the vertex below, the
        // weights are exactly 0, 1, 0.
        for (int k = 0; k < n; ++k) EXPECT_NEAR(color[k], c.centre[static_cast<std::size_t>(k)], 1e-12) << k;
        // At a vertex the answer is the vertex colour.
        MeshColorAt(mesh, 0, 0, 1, 0, color);
        for (int k = 0; k < n; ++k) EXPECT_DOUBLE_EQ(color[k], lists.vertices[1].color[k]) << k;
    }
}

// No data is a valid mesh without triangles, not an error, unlike data that stops inside a vertex.
TEST(GouraudShading, EmptyStreamGivesAnEmptyMesh) {
    MeshDoc doc(kGrayFree, {});
    // The lists are a temporary that is gone after this statement, so the pointers below are
    // compared with null and not followed.
    const GouraudMesh mesh = Parse(doc, false).GetMesh();
    EXPECT_EQ(mesh.num_vertices, 0);
    EXPECT_EQ(mesh.num_triangles, 0);
    EXPECT_EQ(mesh.num_edges, 0);
    // Empty arrays must come out as null, not as some non-null pointer to no elements.
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.triangles, nullptr);
    EXPECT_EQ(mesh.edges, nullptr);
    EXPECT_EQ(mesh.boundary_edges, nullptr);
}

// Damaged dictionaries and streams are refused with a report, never read
// past their data.
TEST(GouraudShading, DamagedLayoutsAreRefused) {
    // Twelve bytes, three whole vertices in the gray 8-bit layout, so in the cases built on
    // kGrayFree the entries alone are at fault.
    BitWriter three;
    for (int i = 0; i < 3; ++i) GrayVertex(three, 0, i, i, i);
    const std::string gray_fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    // Each message pins down which check refuses the input. /Decode needs four numbers for the
    // coordinates and two per colour value: ten for RGB without a function, so eight are too few.
    // The width 1e30 fits no integer and must still be reported as a bad width.
    const struct {
        const char* what;
        std::string entries;
        // The case that supplies its own six bytes has one whole vertex and half of a second,
        // which ends after its x.
        std::vector<unsigned char> data;
        // Selects the lattice parser; it has to match the /ShadingType in the entries, as Parse
        // does not derive one from the other.
        bool lattice;
        const char* message;
    } cases[] = {
        {"coordinate width 0",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         three.Bytes(), false, "Invalid BitsPerCoordinate in type 4 shading"},
        {"coordinate width 33",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         three.Bytes(), false, "Invalid BitsPerCoordinate in type 4 shading"},
        {"component width 32",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 32 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         three.Bytes(), false, "Invalid BitsPerComponent in type 4 shading"},
        {"flag width 1",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 1 "
         "/Decode [0 1 0 1 0 1]",
         three.Bytes(), false, "Invalid BitsPerFlag in type 4 shading"},
        {"huge width",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 1e30 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         three.Bytes(), false, "Invalid BitsPerCoordinate in type 4 shading"},
        {"Decode of five numbers", kGrayFree.substr(0, kGrayFree.find("/Decode")) + "/Decode [0 1 0 1 0]",
         three.Bytes(), false, "Bad Decode array"},
        {"Decode without a range per RGB component",
         "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1 0 1]",
         three.Bytes(), false, "Bad Decode array"},
        {"two colour values with a function",
         kGrayFree.substr(0, kGrayFree.find("/Decode")) + "/Decode [0 1 0 1 0 1 0 1] /Function " + gray_fn,
         three.Bytes(), false, "Invalid parameter in type 4 shading"},
        {"a function of three outputs over gray",
         kGrayFree + " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
         three.Bytes(), false, "Bad Function entry in Type 4 shading"},
        {"two one-output functions over RGB",
         "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1] /Function [" + gray_fn + " " + gray_fn + "]",
         three.Bytes(), false, "Bad Function entry in Type 4 shading"},
        {"a function over an Indexed space",
         "/ShadingType 4 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function " + gray_fn,
         three.Bytes(), false, "Indexed color space is not allowed if evaluation function is present"},
        {"two colour values over an Indexed space",
         "/ShadingType 4 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1]",
         three.Bytes(), false, "Invalid parameter in type 4 shading"},
        {"data ending inside a vertex", kGrayFree, {0, 1, 2, 3, 0, 1}, false,
         "BitsPerSample per sample is not valid."},
        {"one row vertex", kGrayLattice + " /VerticesPerRow 1", three.Bytes(), true,
         "VerticesPerRow must be greater than 2"},
        {"missing BitsPerFlag",
         "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
         three.Bytes(), false, "The dictionary does not contain required key: BitsPerFlag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built outside the caught call, so that an exception from the fixture's constructor is
        // not taken for the parser's refusal.
        MeshDoc doc(c.entries, c.data);
        const support::ExceptionReport report = support::CatchReport([&] { Parse(doc, c.lattice); });
        EXPECT_TRUE(report.thrown);
        // Checked as well as the throw, since a case refused for another reason would otherwise
        // pass.
        EXPECT_EQ(report.message, c.message);
    }
}

}  // namespace
}  // namespace kzr::PDF::Shd
