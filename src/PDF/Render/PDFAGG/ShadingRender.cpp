// The shading renderer: the area to paint (the clip, or the caller's shape,
// narrowed to the shading's box), then each kind through its span
// generator and fill, or as triangles.
#include "PDF/Render/PDFAGG/ShadingRender.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/AggSpanGouraud.h"
#include "PDF/Render/PDFAGG/FunctionShadingSpanGen.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/ShadingFill.h"
#include "PDF/Render/PDFAGG/ShadingSpanGen.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"

namespace kzr::PDF {

namespace {

// While function-based and mesh shadings are drawn: a cell covered to more
// than 35 % is painted opaque, so that neighbouring triangles leave no seam.
void LoadShadingCoverageTable(AggRasterizer& ras) {
    // A steep ramp, then flat: entry 45 gives 45 / 0.35 + 0.5 = 129, entry 89 gives 254, and from
    // entry 90 on (90 / 255 = 0.353) it is 255. The table stays in the rasteriser until
    // ShadingExit puts the saved one back.
    Int32 table[256];
    for (int i = 0; i < 256; ++i) {
        const double d = i / 255.0;
        table[i] = d > 0.35 ? 255 : Int32(d / 0.35 * 255 + 0.5);
    }
    ras.SetGammaTable(table);
}

// Added to both end coordinates of an axial shading whose two points coincide, so that the axis
// has a length and a direction.
constexpr double kCoincidentShift = 0.00012357884330202668;
// Taken as the step count when a device length does not fit a signed 32-bit integer.
constexpr Int32 kMaxSteps = 2097151;
// The lower bound of the step count, so that a gradient a few pixels long still gets a ramp of 50
// steps.
constexpr Int32 kMinSteps = 50;

// A range test: it holds only while the mesh kinds stay next to each other in the enumeration,
// from free-form Gouraud to tensor.
bool IsMeshKind(int kind) {
    return kind >= Shd::ShadingImpl::e_free_gouraud_shading && kind <= Shd::ShadingImpl::e_tensor_shading;
}

// The translation of a Matrix2D is h and v, which go last in the AGG constructor.
AggTransAffine ToAffine(const Common::Matrix2D& m) { return AggTransAffine(m.a, m.b, m.c, m.d, m.h, m.v); }

double Distance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// Round half away from zero.
double RoundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The hinter keeps clip levels of its own beside the clip stack. Both must go up and down
// together, so levels are to be changed through this pair of functions only.
void PushClipLevel(PageRenderContext& ctx) {
    ctx.m_clip_stack.Push();
    if (ctx.mp_hinter) ctx.mp_hinter->PushClip();
}

void PopClipLevel(PageRenderContext& ctx) {
    ctx.m_clip_stack.Pop(ctx.m_ras);
    if (ctx.mp_hinter) ctx.mp_hinter->PopClip();
}

// Everything the entry changed, undone in order however the drawing ends.
struct ShadingExit {
    // Filled in step by step by RenderShading: each flag is set right after its change is made, so
    // an exception between two steps undoes just what was done. The destructor also runs before
    // the render lock is released, since the lock is declared earlier.
    PageRenderContext& ctx;
    AggRasterizer& ras;
    int kind;
    bool paint_whole_clip;
    bool bbox_level = false;
    bool shape_level = false;
    bool table_saved = false;

    ~ShadingExit() {
        // In these cases the rasteriser holds an outline made here, a triangle or the clip
        // rectangle, and must not hand it on. Otherwise it still holds the caller's shape and is
        // left alone.
        if (IsMeshKind(kind) || paint_whole_clip) ras.Reset();
        // The levels are popped in the reverse of the order they were pushed: the shape's level
        // lies on top of the box's level.
        if (shape_level) PopClipLevel(ctx);
        if (table_saved && ctx.m_saved_gamma.size() == 256) {
            Int32 table[256];
            std::copy(ctx.m_saved_gamma.begin(), ctx.m_saved_gamma.end(), table);
            ras.SetGammaTable(table);
        }
        if (bbox_level) PopClipLevel(ctx);
    }
};

// The mesh colour space: an Indexed space's colours come in its base.
ColorSpace VertexColorSpace(const Shd::ShadingImpl& impl) {
    ColorSpace cs = impl.GetColorSpace();
    if (!cs.IsEmpty() && cs.GetType() == ColorSpace::e_indexed) return cs.GetBaseColorSpace();
    return cs;
}

// Vertex colours are converted to device channels once per vertex; the triangles then interpolate
// the converted values. The scratch components are dropped.
void ConvertVertexColor(PageRenderContext& ctx, const ColorSpace& cs, const Common::ColorComponents& colour,
                        bool overprint, NColor& out) {
    Common::ColorComponents scratch;
    ctx.m_pixf.ConvertColor(cs, colour, scratch, out.Data(), overprint, 1.0, 1, nullptr, nullptr);
}

void DrawTriangle(PageRenderContext& ctx, AggRasterizer& ras, const double* const pos[3], const NColor* const col[3],
                  const ColorSpace& cs, const GState* gs) {
    // One component more than the pixel format has channels, cut to the room in the generator: 4
    // channels give 5 components.
    const UInt32 components = std::min<UInt32>(ctx.m_pixf.m_num_channels + 1, AggSpanGouraud::kMaxComponents);
    AggSpanGouraud gen(components);
    for (UInt32 i = 0; i < 3; ++i) {
        AggGouraudVertex& v = gen.Vertex(i);
        v.x = pos[i][0];
        v.y = pos[i][1];
        for (UInt32 c = 0; c < components; ++c) v.colour[c] = col[i]->v[c];
    }
    // Positions and colours of all three vertices must be in place before the generator is
    // prepared.
    gen.Prepare();
    // The previous triangle is still in the rasteriser; without the reset the two outlines would
    // be filled together.
    ras.Reset();
    ras.MoveTo(gen.Vertex(0).x, gen.Vertex(0).y);
    ras.LineTo(gen.Vertex(1).x, gen.Vertex(1).y);
    ras.LineTo(gen.Vertex(2).x, gen.Vertex(2).y);
    FillGouraudTriangle(ctx, ras, ctx.m_base_renderer, gen, &cs, gs);
}

// The mesh's triangles (with drawn_only, those whose drawn flag is set) at
// the given device positions (two a vertex) in the vertices' colours; a
// triangle naming a vertex the mesh does not have is left out.
void DrawTriangles(PageRenderContext& ctx, const Shd::GouraudMesh& mesh, const std::vector<double>& positions,
                   const std::vector<NColor>& colours, bool drawn_only, const ColorSpace& cs, const GState* gs,
                   AggRasterizer& ras) {
    // The number of colours stands for the number of vertices, so positions must hold twice as
    // many values.
    const size_t count = colours.size();
    for (Int32 t = 0; t < mesh.num_triangles; ++t) {
        const Shd::MeshTriangle& tri = mesh.triangles[t];
        if (drawn_only && !tri.patch) continue;
        const double* pos[3];
        const NColor* col[3];
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k) {
            const Int32 v = tri.v[k];
            // The sign is tested first, since a negative index cast to size_t would become huge.
            // Nothing of a triangle is drawn when one of its three indices fails.
            valid = v >= 0 && size_t(v) < count;
            if (!valid) break;
            pos[k] = &positions[2 * size_t(v)];
            col[k] = &colours[size_t(v)];
        }
        if (valid) DrawTriangle(ctx, ras, pos, col, cs, gs);
    }
}

void DrawGouraudMesh(PageRenderContext& ctx, Shd::ShadingImpl& impl, const Common::Matrix2D& matrix, bool overprint,
                     const GState* gs, AggRasterizer& ras) {
    const ColorSpace cs = VertexColorSpace(impl);
    const Shd::GouraudMesh mesh = impl.GetGouraudMesh();
    // A negative vertex count is taken as zero; each triangle then fails the index test and
    // nothing is drawn.
    const size_t count = size_t(std::max(mesh.num_vertices, 0));
    std::vector<double> positions(2 * count, 0.0);
    std::vector<NColor> colours(count, NColor{});
    for (size_t i = 0; i < count; ++i) {
        double x = mesh.vertices[i].x, y = mesh.vertices[i].y;
        matrix.Mult(x, y);
        positions[2 * i] = x;
        positions[2 * i + 1] = y;
        ConvertVertexColor(ctx, cs, mesh.vertices[i].color, overprint, colours[i]);
    }
    // Loaded only now: the caller's shape was clipped and the background painted with the
    // rasteriser's own table, and just the triangles are to get the steep one.
    LoadShadingCoverageTable(ras);
    DrawTriangles(ctx, mesh, positions, colours, false, cs, gs, ras);
}

// One patch mesh: boundary vertices pushed outwards so that neighbouring
// patches leave no seam, then its drawn triangles.
void DrawPatchMesh(PageRenderContext& ctx, const Shd::GouraudMesh& mesh, const Common::Matrix2D& matrix,
                   const ColorSpace& cs, bool overprint, const GState* gs, AggRasterizer& ras) {
    const size_t count = size_t(std::max(mesh.num_vertices, 0));
    std::vector<double> base(2 * count, 0.0);
    std::vector<double> moved(2 * count, 0.0);
    std::vector<NColor> colours(count, NColor{});
    bool any = false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const Shd::MeshVertex& v = mesh.vertices[i];
        // A vertex that is not visible keeps the position 0, 0 and a zero colour, and does not
        // widen the box that sets the push distance.
        if (!v.visible) continue;
        double x = v.x, y = v.y;
        matrix.Mult(x, y);
        // Two copies are kept: normals are computed from base while moved receives the result, so
        // a vertex already pushed does not bend the normals of its neighbours.
        base[2 * i] = moved[2 * i] = x;
        base[2 * i + 1] = moved[2 * i + 1] = y;
        if (!any) {
            bx1 = bx2 = x;
            by1 = by2 = y;
            any = true;
        } else {
            bx1 = std::min(bx1, x);
            bx2 = std::max(bx2, x);
            by1 = std::min(by1, y);
            by2 = std::max(by2, y);
        }
        ConvertVertexColor(ctx, cs, v.color, overprint, colours[i]);
    }
    // The push distance d follows the longer side t of the mesh's device box. Up to 0.45 nothing
    // moves, from 3.5 on it is 0.75, and between them it rises in a straight line: t = 2 gives
    // 1.55 * 0.75 / 3.05 = 0.38. Tiny patches are thus not blown up by a push as large as
    // themselves.
    const double t = any ? std::max(bx2 - bx1, by2 - by1) : 0.0;
    double d = 0;
    if (t >= 3.5)
        d = 0.75;
    else if (t > 0.45)
        d = (t - 0.45) * 0.75 / 3.05;

    if (t > 0 && d != 0) {
        const size_t edges = size_t(std::max(mesh.num_edges, 0));
        // One unit normal for each edge, two numbers apiece. An entry left at 0, 0 means no
        // normal: an inner edge, one too short or one with a bad index.
        std::vector<double> normals(2 * edges, 0.0);
        std::vector<bool> seen(count, false);
        std::vector<Int32> listed;
        auto valid_vertex = [&](Int32 v) { return v >= 0 && size_t(v) < count; };
        for (Int32 b = 0; b < mesh.num_boundary_edges; ++b) {
            const Int32 e = mesh.boundary_edges[b];
            if (e < 0 || size_t(e) >= edges) continue;
            const Shd::MeshEdge& edge = mesh.edges[e];
            for (Int32 v : {edge.v0, edge.v1}) {
                // Neighbouring boundary edges share a vertex; seen keeps it from being listed
                // twice. Vertices are listed even if their edge gets no normal below, and the
                // later test on both normals sorts them out.
                if (valid_vertex(v) && !seen[size_t(v)]) {
                    seen[size_t(v)] = true;
                    listed.push_back(v);
                }
            }
            if (!valid_vertex(edge.v0) || !valid_vertex(edge.v1) || !valid_vertex(edge.opposite)) continue;
            const double x0 = base[2 * size_t(edge.v0)], y0 = base[2 * size_t(edge.v0) + 1];
            double X = base[2 * size_t(edge.v1)] - x0;
            double Y = base[2 * size_t(edge.v1) + 1] - y0;
            // An edge this short has no dependable direction, so it gets no normal and its two
            // ends stay where they are.
            if (std::hypot(X, Y) <= 0.1) continue;
            const double xo = base[2 * size_t(edge.opposite)], yo = base[2 * size_t(edge.opposite) + 1];
            // The sign of the cross product tells on which side of the edge the triangle's third
            // vertex lies, and the normal is turned to the other side. For the edge 0,0 to 10,0
            // with the third vertex at 5,5 the product is 50, X becomes -10 and the normal is
            // 0,-10, scaled to 0,-1: away from the triangle.
            if ((yo - y0) * X - (xo - x0) * Y > 0)
                X = -X;
            else
                Y = -Y;
            double nx = Y, ny = X;
            const double len = std::hypot(nx, ny);
            if (len != 0) {
                nx /= len;
                ny /= len;
            }
            normals[2 * size_t(e)] = nx;
            normals[2 * size_t(e) + 1] = ny;
        }
        // Gives 0, 0 for an edge index out of range as well as for an edge without a normal, so
        // the caller has one case to test.
        auto normal_of = [&](Int32 e, double& nx, double& ny) {
            nx = ny = 0;
            if (e < 0 || size_t(e) >= edges) return;
            nx = normals[2 * size_t(e)];
            ny = normals[2 * size_t(e) + 1];
        };
        for (Int32 v : listed) {
            const Shd::MeshVertex& vertex = mesh.vertices[v];
            if (!vertex.visible) continue;
            double ux1, uy1, ux2, uy2;
            normal_of(vertex.out_edge, ux1, uy1);
            normal_of(vertex.in_edge, ux2, uy2);
            // A vertex moves only when both its incoming and its outgoing edge have a normal; with
            // one of them the direction at the corner would be a guess.
            if ((ux1 == 0 && uy1 == 0) || (ux2 == 0 && uy2 == 0)) continue;
            // The mean of the two normals is scaled back to length 1, so the push is d at any
            // corner. Normals 0,-1 and 1,0 average to 0.5,-0.5 and become 0.707,-0.707; with d =
            // 0.75 the vertex moves by 0.53 in x and -0.53 in y. Opposite normals cancel out and
            // the vertex stays.
            double mx = (ux1 + ux2) / 2, my = (uy1 + uy2) / 2;
            const double len = std::hypot(mx, my);
            if (len != 0) {
                mx /= len;
                my /= len;
            }
            moved[2 * size_t(v)] = base[2 * size_t(v)] + d * mx;
            moved[2 * size_t(v) + 1] = base[2 * size_t(v) + 1] + d * my;
        }
    }

    // Loaded for each mesh; a second load of the same table changes nothing.
    LoadShadingCoverageTable(ras);
    DrawTriangles(ctx, mesh, moved, colours, true, cs, gs, ras);
}

void DrawPatches(PageRenderContext& ctx, Shd::ShadingImpl& impl, const Common::Matrix2D& matrix, const Rect& request,
                 bool overprint, const GState* gs, AggRasterizer& ras) {
    const ColorSpace cs = VertexColorSpace(impl);
    std::vector<Shd::GouraudMesh> meshes;
    // The meshes are requested for the narrowed device area, but their vertices come in shading
    // coordinates: DrawPatchMesh applies the matrix itself. Each mesh gets a push distance of its
    // own.
    impl.GetGouraudMeshes(meshes, matrix, request, true, 2.0);
    for (const Shd::GouraudMesh& mesh : meshes) DrawPatchMesh(ctx, mesh, matrix, cs, overprint, gs, ras);
}

// The number of ramp steps from a device length.
Int32 StepsOf(double length) {
    // A length of 120.3 gives 121 steps and one of 12 gives 50. The range tests come before the
    // cast because converting a double that does not fit an integer is undefined; the negated
    // comparison also sends a NaN to the minimum.
    const double c = std::ceil(length);
    if (c >= 2147483647.0) return kMaxSteps;
    if (!(c > -2147483648.0) || c < kMinSteps) return kMinSteps;
    return Int32(c);
}

void DrawAxial(PageRenderContext& ctx, Shd::ShadingImpl& impl, const Shading& shading,
               const Common::Matrix2D& matrix, const NColor& bg, bool overprint, const GState* gs,
               const ColorSpace* spot_cs, PageRenderContext* ras_ctx) {
    const double t0 = impl.GetParamStart();
    const double t1 = impl.GetParamEnd();
    double x0, y0, x1, y1;
    impl.GetCoords(x0, y0, x1, y1);
    if (x0 == x1 && y0 == y1) {
        x1 += kCoincidentShift;
        y1 += kCoincidentShift;
    }
    // The step count is taken from the axis as it lies on the device, so a zoomed gradient gets a
    // finer ramp, about one step per device unit.
    double dx0 = x0, dy0 = y0, dx1 = x1, dy1 = y1;
    matrix.Mult(dx0, dy0);
    matrix.Mult(dx1, dy1);
    const Int32 n = StepsOf(Distance(dx0, dy0, dx1, dy1));

    AxialShadingSpanGen gen;
    gen.matrix = ToAffine(AxialGradientMatrix(matrix, x0, y0, x1, y1, double(n)));
    ShadingColorRamp ramp(shading, UInt32(n), ctx.m_pixf, overprint, 1, t0, t1 - t0);
    // The generator only points to the ramp, which must live until the fill returns.
    gen.ramp = &ramp;
    gen.d1 = 0;
    // The generator's distances run in sixteenths of a step: 121 steps give a range of 0 to 1936.
    gen.d2 = 16 * n;
    // Beyond an end that is not extended the background shows, which is an all-zero colour when
    // the caller gave none. Ramp entries run from 0 to n inclusive, so the end colour is entry n
    // and not n - 1.
    gen.start_colour = impl.IsExtendStart() ? ramp.GetColor(0) : bg;
    gen.end_colour = impl.IsExtendEnd() ? ramp.GetColor(UInt32(n)) : bg;
    gen.outside_colour = bg;
    gen.last_step = n;
    FillAxialShading(ctx, gen, true, overprint, gs, spot_cs, 1, ras_ctx);
}

void DrawRadial(PageRenderContext& ctx, Shd::ShadingImpl& impl, const Shading& shading,
                const Common::Matrix2D& matrix, const NColor& bg, bool overprint, const GState* gs,
                const ColorSpace* spot_cs, PageRenderContext* ras_ctx) {
    const double t0 = impl.GetParamStart();
    const double t1 = impl.GetParamEnd();
    double x0, y0, r0, x1, y1, r1;
    impl.GetCoords(x0, y0, r0, x1, y1, r1);
    // Two circles without a radius cover no area, so nothing is painted, not even the background
    // colour.
    if (r0 == 0 && r1 == 0) return;
    const bool e0 = impl.IsExtendStart();
    const bool e1 = impl.IsExtendEnd();

    double dx0 = x0, dy0 = y0, dx1 = x1, dy1 = y1;
    matrix.Mult(dx0, dy0);
    matrix.Mult(dx1, dy1);
    const double cd = std::ceil(Distance(dx0, dy0, dx1, dy1));
    double c = cd;
    if (cd >= 2147483647.0)
        c = kMaxSteps;
    else if (cd <= -2147483648.0)
        c = -kMaxSteps;
    const double k = 0.707106781;
    // The length of a diagonal unit vector after the matrix, taken as its scale. A plain scaling
    // by 2 gives hypot(1.414, 1.414) = 2.
    const double s = std::hypot(matrix.a * k + matrix.c * k, matrix.b * k + matrix.d * k);
    // Steps follow the growth of the radius plus the distance of the centres, both in device
    // units. Radii 0 and 50 at scale 2 with centres 30 apart give 100 + 30 = 130 steps.
    const double nd = std::fabs(r1 - r0) * s + c;
    Int32 n;
    if (nd >= 2147483647.0)
        n = kMaxSteps;
    else if (!(nd > -2147483648.0) || std::trunc(nd) < kMinSteps)
        n = kMinSteps;
    else
        n = Int32(nd);

    // Built from the gradient's space to the device and then inverted: divide by n, move to the
    // start centre, apply the page matrix. The inverse takes a device point to a space with the
    // start centre at the origin and n units to one shading unit, which is why the radii and the
    // centre offset below are multiplied by n.
    AggTransAffine g(1.0 / n, 0, 0, 1.0 / n, 0, 0);
    g.Multiply(AggTransAffine(1, 0, 0, 1, x0, y0));
    g.Multiply(ToAffine(matrix));
    g.Invert();

    ShadingColorRamp ramp(shading, UInt32(n), ctx.m_pixf, overprint, 1, t0, t1 - t0);
    RadialShadingSpanGen gen;
    // Rounding comes after the scaling, so small radii keep their size: r0 = 0.5 with n = 130
    // becomes 65, where rounding first would give 130.
    gen.r0 = RoundAway(r0 * n);
    gen.r1 = RoundAway(r1 * n);
    gen.dx = RoundAway((x1 - x0) * n);
    gen.dy = RoundAway((y1 - y0) * n);
    gen.r0_sq = gen.r0 * gen.r0;
    gen.dr = gen.r1 - gen.r0;
    gen.dr_sq = gen.dr * gen.dr;
    gen.r0_dr = gen.r0 * gen.dr;
    // The factor of the squared term when a point is solved for its circle. Radii 10 and 50 with
    // centres 30 apart give 1600 - 900 = 700; it is positive when one circle lies inside the other
    // and zero when they touch from within, where the equation is no longer quadratic.
    gen.a = gen.dr_sq - (gen.dx * gen.dx + gen.dy * gen.dy);
    // Judged on the rounded values, so circles that differ by less than the rounding also count as
    // identical.
    gen.identical = gen.dr == 0 && gen.dx == 0 && gen.dy == 0;
    gen.extend_start = e0;
    gen.extend_end = e1;
    gen.ramp = &ramp;
    gen.background = bg;
    gen.start_colour = e0 ? ramp.GetColor(0) : bg;
    gen.end_colour = e1 ? ramp.GetColor(UInt32(n)) : bg;
    gen.n = n;
    gen.matrix = g;
    FillRadialShading(ctx, gen, true, overprint, gs, spot_cs, 1, ras_ctx);
}

void DrawFunctionBased(PageRenderContext& ctx, Shd::ShadingImpl& impl, const Common::Matrix2D& matrix,
                       const NColor& bg, bool overprint, const GState* gs, const ColorSpace* spot_cs,
                       PageRenderContext* ras_ctx) {
    // The shading's own matrix takes its domain to shading space and the given one goes on to the
    // device. The inverse below takes each device point back to the function's inputs.
    const Common::Matrix2D k = matrix * impl.GetMatrix();
    double x0, x1, y0, y1;
    impl.GetDomain(x0, x1, y0, y1);
    // A domain given backwards is put in order, so that the lower bound is not above the upper
    // one.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    AggTransAffine to_shading;
    to_shading.Multiply(ToAffine(k));
    to_shading.Invert();

    FunctionShadingSpanGen gen;
    // The generator keeps pointers to this local matrix and to the shading, so it must not be used
    // after this function returns.
    gen.mp_matrix = &to_shading;
    gen.mp_shading = &impl;
    gen.m_cs = impl.GetColorSpace();
    gen.m_outside = bg;
    gen.m_x0 = x0;
    gen.m_x1 = x0 + (x1 - x0);
    gen.m_y0 = y0;
    gen.m_y1 = y0 + (y1 - y0);
    gen.mp_pixf = &ctx.m_pixf;
    gen.m_record_kind = overprint;
    gen.m_paint_kind = 1;
    FillFunctionShading(ctx, gen, true, overprint, gs, spot_cs, 1, ras_ctx);
}

void DrawUnknownKind(PageRenderContext& ctx, Shd::ShadingImpl& impl, bool overprint, const GState* gs,
                     const ColorSpace* spot_cs, PageRenderContext* ras_ctx) {
    ColorSpace cs;
    Common::ColorComponents colour;
    // The shading's own background is used here, not the colour handed to RenderShading; without
    // one the area is filled with a light grey, 0.75 in each of red, green and blue.
    if (impl.HasBackground()) {
        cs = impl.GetColorSpace();
        colour = impl.GetBackground();
    } else {
        cs = ColorSpace::CreateDeviceRGB();
        colour = Common::ColorComponents(0.75, 0.75, 0.75, 0);
    }
    NColor device{};
    Common::ColorComponents scratch;
    ctx.m_pixf.ConvertColor(cs, colour, scratch, device.Data(), overprint, 1.0, 1, nullptr, nullptr);
    FillShadingSolid(ctx, device, true, overprint, gs, spot_cs, 1, ras_ctx);
}

// A mesh covers only its triangles: a pattern's background goes under
// them over the whole area, the clip (which holds the caller's shape by now).
void PaintMeshBackground(PageRenderContext& ctx, AggRasterizer& ras, const NColor& bg, bool overprint,
                         const GState* gs, const ColorSpace* spot_cs, PageRenderContext* ras_ctx) {
    // The rectangle may be larger than the clip's real outline; the fill intersects it with the
    // clip coverage, so nothing is painted outside. FillShadingSolid finds the shape through
    // ras_ctx, so ras must be the rasteriser of that same context.
    const Rect top = ctx.m_clip_stack.TopRect();
    ras.Reset();
    ras.MoveTo(top.x1, top.y1);
    ras.LineTo(top.x2, top.y1);
    ras.LineTo(top.x2, top.y2);
    ras.LineTo(top.x1, top.y2);
    ras.ClosePolygon();
    FillShadingSolid(ctx, bg, true, overprint, gs, spot_cs, 1, ras_ctx);
    ras.Reset();
}

// Draws a mesh; a mesh that cannot be read or drawn is reported and the
// page goes on. Running out of memory or room is no damage of the mesh and
// goes to the caller.
template <class Draw>
void DrawMeshReportingDamage(PageRenderContext& ctx, const char* report, const Draw& draw) {
    try {
        draw();
    } catch (const Common::Exception& e) {
        // Triangles painted before the failure stay on the page.
        if (Common::IsResourceFailure(e)) throw;
        ctx.ReportRenderError(report);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        ctx.ReportRenderError(report);
    }
}

}  // namespace

void RenderShading(PageRenderContext& ctx, const Shading& shading, const Common::Matrix2D& matrix,
                   const NColor* background, bool paint_whole_clip, bool overprint, const GState* gs,
                   const ColorSpace* spot_cs, PageRenderContext* ras_ctx) {
    Shd::ShadingImpl* impl = shading.GetImpl();
    KZR_VERIFY(impl, "NULL Shading");
    // Held for the whole drawing, since the generators and mesh readers work on the shared shading
    // object. A std::mutex cannot be locked twice by one thread, so nothing called from here may
    // render the same shading again.
    std::lock_guard<std::mutex> lock(impl->RenderMutex());
    PageRenderContext& rctx = ras_ctx ? *ras_ctx : ctx;
    AggRasterizer& ras = rctx.m_ras;
    const int kind = impl->GetType();
    NColor bg{};
    if (background) bg = *background;

    // The clip's rectangle is the area to paint until a box narrows it. The early return below
    // comes before ShadingExit exists, so nothing has been changed and the caller's shape is still
    // in the rasteriser.
    const Rect clip_rect = ctx.m_clip_stack.TopRect();
    Rect request = clip_rect;
    const bool has_box = impl->HasBBox();
    if (has_box) {
        Rect box = impl->GetBBox();
        ctx.TransformRect(box, matrix);
        // A box that misses the clip paints nothing.
        if (!Rect::IntersectRect(request, box, clip_rect)) return;
    }
    ShadingExit exit{ctx, ras, kind, paint_whole_clip};
    if (has_box) {
        PushClipLevel(ctx);
        exit.bbox_level = true;
        // The box goes through a rasteriser of its own, because the context's one may hold the
        // caller's shape. The clip takes the four corners and not the upright rectangle around
        // them, so a rotated box cuts along its slanted sides.
        AggRasterizer box_ras;
        box_ras.ClipBox(request.x1, request.y1, request.x2, request.y2);
        const double (&q)[4][2] = ctx.m_device_quad;
        box_ras.SetQuad(q[0][0], q[0][1], q[1][0], q[1][1], q[2][0], q[2][1], q[3][0], q[3][1]);
        ctx.m_clip_stack.ClipToRasterizer(box_ras, nullptr);
    }

    // The table must be saved before a drawing function loads the steep one. The flag is set after
    // the copy, so a failed resize does not lead to a restore from incomplete data.
    ctx.m_saved_gamma.resize(256);
    std::copy(ras.GammaTable(), ras.GammaTable() + 256, ctx.m_saved_gamma.begin());
    exit.table_saved = true;

    if (IsMeshKind(kind)) {
        // Triangles will reuse the rasteriser, so the caller's shape is first turned into a clip
        // level. With paint_whole_clip there is no shape to keep.
        if (!paint_whole_clip) {
            PushClipLevel(ctx);
            exit.shape_level = true;
            ctx.m_clip_stack.ClipToRasterizer(ras, nullptr);
        }
        if (background) PaintMeshBackground(ctx, ras, bg, overprint, gs, spot_cs, ras_ctx);
    } else if (paint_whole_clip) {
        const Rect top = ctx.m_clip_stack.TopRect();
        ras.Reset();
        ras.MoveTo(top.x1, top.y1);
        ras.LineTo(top.x2, top.y1);
        ras.LineTo(top.x2, top.y2);
        ras.LineTo(top.x1, top.y2);
        ras.ClosePolygon();
    }

    switch (kind) {
        case Shd::ShadingImpl::e_function_shading:
            // The axial and radial cases below do not load this table and keep the smooth edges of
            // the rasteriser's own one.
            LoadShadingCoverageTable(ras);
            DrawFunctionBased(ctx, *impl, matrix, bg, overprint, gs, spot_cs, ras_ctx);
            break;
        case Shd::ShadingImpl::e_axial_shading:
            DrawAxial(ctx, *impl, shading, matrix, bg, overprint, gs, spot_cs, ras_ctx);
            break;
        case Shd::ShadingImpl::e_radial_shading:
            DrawRadial(ctx, *impl, shading, matrix, bg, overprint, gs, spot_cs, ras_ctx);
            break;
        case Shd::ShadingImpl::e_free_gouraud_shading:
        case Shd::ShadingImpl::e_lattice_gouraud_shading:
            DrawMeshReportingDamage(ctx, "Error: Rendering Gouraud Shading",
                                    [&] { DrawGouraudMesh(ctx, *impl, matrix, overprint, gs, ras); });
            break;
        case Shd::ShadingImpl::e_coons_shading:
        case Shd::ShadingImpl::e_tensor_shading:
            DrawMeshReportingDamage(ctx, "shading error",
                                    [&] { DrawPatches(ctx, *impl, matrix, request, overprint, gs, ras); });
            break;
        default:
            // Kinds numbered above the tensor mesh get the one-colour fill; any other value that
            // reaches this point paints nothing.
            if (kind > Shd::ShadingImpl::e_tensor_shading) DrawUnknownKind(ctx, *impl, overprint, gs, spot_cs, ras_ctx);
            break;
    }
}

}  // namespace kzr::PDF
