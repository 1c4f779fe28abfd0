/*
 * Decodes the vertex streams of free-form (type 4) and lattice (type 5) Gouraud shadings into
 * lists of vertices, triangles and edges. ParseGouraudMesh reads one vertex at a time;
 * FreeFormBuilder joins each free-form vertex to its strip at once, while BuildLattice connects a
 * lattice after the last vertex is read. Triangles and edges refer to their parts by index, so the
 * lists may grow while they are built. GetGouraudMesh parses on request under a lock and returns a
 * view into the stored lists.
 */
#include "PDF/Shading/GouraudShading.h"

#include <cmath>

#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/MeshLimits.h"
#include "PDF/Shading/MeshStream.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Shd {
namespace {

constexpr char kFile[] = "PDF/Shading/GouraudShading";
constexpr MeshReportTexts kTexts{kFile, "Bad Decode array", "Bad Function entry in Type 4 shading",
                                 "Invalid parameter in type 4 shading", 4};

MeshEdge Edge(Int32 a, Int32 b, Int32 first, Int32 second) {
    MeshEdge e;
    e.v0 = a;
    e.v1 = b;
    e.triangle = first;
    e.second_triangle = second;
    return e;
}

MeshTriangle Triangle(Int32 a, Int32 b, Int32 c) {
    MeshTriangle t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    return t;
}

// The free-form strips: each vertex after the first two of a strip makes a
// triangle with the previous one's edge its flag names. The last two edges
// of the list are always the previous triangle's (b, c) and (c, a).
class FreeFormBuilder {
public:
    explicit FreeFormBuilder(GouraudMeshLists& lists) : m_lists(lists) {}

    // Must be called once for each vertex, right after it is appended, because j is taken to be
    // the newest vertex. While a first triangle is still being collected the flag is ignored.
    void Add(UInt32 flag) {
        const Int32 j = static_cast<Int32>(m_lists.vertices.size()) - 1;
        const Int32 t = static_cast<Int32>(m_lists.triangles.size());
        auto& edges = m_lists.edges;
        switch (m_state) {
            case 0:
            case 1:
                ++m_state;
                return;
            case 2:
                m_lists.triangles.push_back(Triangle(j - 2, j - 1, j));
                // The order (a, b), (b, c), (c, a) matters: the next vertex finds the edge it
                // shares by its distance from the end of the list.
                edges.push_back(Edge(j - 2, j - 1, t, -1));
                edges.push_back(Edge(j - 1, j, t, -1));
                edges.push_back(Edge(j, j - 2, t, -1));
                m_state = 3;
                return;
            default:
                break;
        }
        // Any flag other than 1 or 2 starts a new strip. The current vertex is already its first,
        // so the state goes back to 1, not 0, and two more vertices complete the triangle.
        if (flag != 1 && flag != 2) {
            m_state = 1;
            return;
        }
        const MeshTriangle prev = m_lists.triangles.back();
        const Int32 a = prev.v[0], b = prev.v[1], c = prev.v[2];
        // Taken before new edges are appended, so n - 2 and n - 1 still mean the previous
        // triangle's (b, c) and (c, a). After triangle (0, 1, 2), vertex 3 with flag 1 makes (1,
        // 2, 3), and with flag 2 makes (0, 2, 3).
        const std::size_t n = edges.size();
        if (flag == 1) {
            m_lists.triangles.push_back(Triangle(b, c, j));
            edges[n - 2].second_triangle = t;
            // (c, j) and (j, b) are the new triangle's (b, c) and (c, a).
            edges.push_back(Edge(j, c, t, -1));
            edges.push_back(Edge(b, j, t, -1));
        } else {
            m_lists.triangles.push_back(Triangle(a, c, j));
            edges[n - 1].second_triangle = t;
            edges.push_back(Edge(c, j, t, -1));
            edges.push_back(Edge(j, a, t, -1));
        }
    }

private:
    GouraudMeshLists& m_lists;
    // Vertices collected for the first triangle of a strip, 0 to 2; 3 once there is a triangle to
    // extend.
    int m_state = 0;
};

void BuildLattice(GouraudMeshLists& lists, Int64 w) {
    // The division drops an incomplete last row; its vertices stay in the list but belong to no
    // triangle.
    const Int64 rows = static_cast<Int64>(lists.vertices.size()) / w;
    if (rows < 2) return;
    lists.triangles.reserve(static_cast<std::size_t>(2 * (rows - 1) * (w - 1)));
    for (Int64 i = 0; i + 1 < rows; ++i) {
        for (Int64 j = 0; j + 1 < w; ++j) {
            const Int32 k = static_cast<Int32>(i * w + j);
            const Int32 wi = static_cast<Int32>(w);
            // Each cell makes two triangles, numbered row by row. In a lattice 3 vertices wide,
            // cell i = 1, j = 0 has k = 3, t0 = 4 and t1 = 5; the triangle above it is 1, made of
            // vertices 1, 3 and 4, which shares edge (3, 4).
            const Int32 t0 = static_cast<Int32>(2 * (i * (w - 1) + j));
            const Int32 t1 = t0 + 1;
            lists.triangles.push_back(Triangle(k, k + 1, k + wi));
            lists.triangles.push_back(Triangle(k + 1, k + wi, k + wi + 1));
            const Int32 above = i == 0 ? -1 : static_cast<Int32>(2 * ((i - 1) * (w - 1) + j)) + 1;
            const Int32 right = j + 2 == w ? -1 : t0 + 2;
            lists.edges.push_back(Edge(k, k + 1, above, t0));
            lists.edges.push_back(Edge(k + 1, k + wi, t1, t0));
            lists.edges.push_back(Edge(k + 1, k + wi + 1, right, t1));
            // A cell adds its top, diagonal and right edges; its left and bottom edges come from
            // its neighbours. Only the first column and the last row must add those themselves, so
            // no edge is listed twice.
            if (j == 0) lists.edges.push_back(Edge(k, k + wi, t0, -1));
            if (i + 2 == rows) lists.edges.push_back(Edge(k + wi, k + wi + 1, t1, -1));
        }
    }
}

}  // namespace

// The view borrows the lists' storage, so changing or clearing a list afterwards can leave its
// pointers dangling.
GouraudMesh GouraudMeshLists::GetMesh() const noexcept {
    GouraudMesh mesh;
    mesh.num_vertices = static_cast<Int32>(vertices.size());
    mesh.num_triangles = static_cast<Int32>(triangles.size());
    mesh.num_edges = static_cast<Int32>(edges.size());
    mesh.vertices = vertices.empty() ? nullptr : vertices.data();
    mesh.triangles = triangles.empty() ? nullptr : triangles.data();
    mesh.edges = edges.empty() ? nullptr : edges.data();
    mesh.num_components = ncomp;
    mesh.num_functions = static_cast<Int32>(functions.size());
    mesh.functions = functions.empty() ? nullptr : functions.data();
    return mesh;
}

void ParseGouraudMesh(SDF::Obj* shading, const ColorSpace& cs, bool lattice, GouraudMeshLists& out) {
    out.Clear();
    MeshStreamFormat format;
    Int64 per_row = 0;
    if (lattice) {
        const double w = std::trunc(shading->Get(SDF::Name(SDF::BuiltinName::kVerticesPerRow))->second->GetNumber());
        // Written as a negation so that NaN is caught as well. The value was truncated first, so
        // 2.9 counts as 2.
        if (!(w >= 2)) {
            Common::ReportText({"vertices_per_row>=2", __LINE__, kFile, "Parse"},
                               "VerticesPerRow must be greater than 2");
        }
        // A row wider than the vertex limit can never be complete.
        per_row = w > static_cast<double>(MeshLimits::kMaxMeshVertices) ? MeshLimits::kMaxMeshVertices + 1
                                                                          : static_cast<Int64>(w);
    }
    ReadMeshStreamFormat(shading, cs, !lattice, kTexts, format);

    Filters::FilterPtr data = shading->GetDecodedStream();
    Filters::BitStreamReader reader(data.get(), 8);
    FreeFormBuilder strips(out);
    const int values = format.ColorValues();
    UInt32 raw[32];
    try {
        while (reader.Peek() >= 0) {
            if (static_cast<Int64>(out.vertices.size()) >= MeshLimits::kMaxMeshVertices) {
                Common::Report({"num_vertices <= kMaxMeshVertices", __LINE__, kFile, "Parse"},
                               "Type %d shading holds more than %lld vertices", lattice ? 5 : 4,
                               static_cast<long long>(MeshLimits::kMaxMeshVertices));
            }
            const UInt32 flag = lattice ? 0 : reader.GetSample(format.bits_per_flag);
            MeshVertex vertex;
            vertex.x = format.DecodeX(reader.GetSample(format.bits_per_coordinate));
            vertex.y = format.DecodeY(reader.GetSample(format.bits_per_coordinate));
            for (int i = 0; i < values; ++i) raw[i] = reader.GetSample(format.bits_per_component);
            // Each vertex starts on a byte boundary, as other readers and
            // writers of these streams have it: a vertex of 2 + 2x16 + 8
            // bits fills six bytes, not 42 bits.
            reader.ClearPendingBits();
            format.DecodeColor(raw, vertex.color);
            // The parameter comes from the same raw samples as the colour, and only when there are
            // functions; otherwise t stays 0.
            if (!format.functions.empty()) vertex.t = format.DecodeParameter(raw);
            out.vertices.push_back(vertex);
            if (!lattice) strips.Add(flag);
        }
        // The lattice has to wait for the whole stream, since the number of rows follows from the
        // vertex count.
        if (lattice) BuildLattice(out, per_row);
        out.functions = format.functions;
        out.ncomp = format.ncomp;
    } catch (...) {
        // A failure halfway leaves empty lists, not vertices without their triangles, functions or
        // component count.
        out.Clear();
        throw;
    }
}

GouraudShading::GouraudShading(SDF::Obj* obj, bool lattice) : ShadingImpl(obj), m_lattice(lattice) {}

GouraudShading::~GouraudShading() = default;

GouraudMesh GouraudShading::GetGouraudMesh() {
    std::lock_guard<std::mutex> lock(m_parse_mutex);
    if (!m_parsed) {
        ParseGouraudMesh(mp_obj, GetColorSpace(), m_lattice, m_lists);
        // Set only after a parse that succeeded: if it throws, the flag stays false and the next
        // request parses again. Later requests reuse the lists, so views returned earlier are not
        // disturbed by them.
        m_parsed = true;
    }
    return m_lists.GetMesh();
}

}  // namespace kzr::PDF::Shd
