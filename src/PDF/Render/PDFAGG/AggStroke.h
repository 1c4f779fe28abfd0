#pragma once
// The stroke and dash stages of the path pipeline, as vertex generators:
// vertices go in (RemoveAll, AddVertex), Rewind prepares them, and Vertex
// hands out the result until it returns 0 (stop).
//
// Vertex commands: 0 stop, 1 move-to, 2 to 14 vertices (line-to), and
// end-of-polygon (low four bits 15) with the close flag 0x40 and the
// orientation flags 0x10 and 0x20.
//
// AggStroke holds the stroke parameters in the order the page renderer sets
// them; AggStrokeGenerator outlines a path with them and AggDashGenerator
// cuts a path into dashes. Both keep their vertices between calls, so one
// object serves fill after fill.

#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Render/PDFAGG/AggCurves.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggVertexSequence.h"

namespace kzr { namespace PDF {

struct AggStroke
{
    // Codes of the stroke generator; the graphics state's codes differ
    // (see LineCapFromGState and LineJoinFromGState).
    enum LineCap : int32_t { e_butt_cap = 0, e_square_cap = 1, e_round_cap = 2, e_triangle_cap = 3 };
    enum LineJoin : int32_t {
        e_miter_join = 0,         // the miter is cut at the limit
        e_miter_join_revert = 1,  // beyond the limit, a bevel
        e_round_join = 2,
        e_bevel_join = 3,
        e_miter_join_round = 4
    };
    // The join on the inner side of a turn.
    enum InnerJoin : int32_t { e_inner_bevel = 0, e_inner_miter = 1, e_inner_jag = 2, e_inner_round = 3 };

    // Half width 0.5 (a line 1 wide), miter limit 4, inner miter limit
    // 1.01, approximation scale 1, butt caps, miter joins, inner miters.
    AggStroke();

    // Half width = w / 2, its absolute value and sign, and the epsilon
    // (half width / 1024) below which the generator treats distances as 0.
    void SetWidth(double w);
    double GetWidth() const { return m_width * 2.0; }

    double m_width;       // half width, signed
    double m_width_abs;
    double m_width_eps;
    int32_t m_width_sign;
    double m_miter_limit;
    double m_inner_miter_limit;
    double m_approx_scale;
    int32_t m_line_cap;
    int32_t m_line_join;
    int32_t m_inner_join;
};

// The graphics state's cap (0 butt, 1 round, 2 square) as a stroke cap code;
// any other value keeps `previous`.
int32_t LineCapFromGState(int cap, int32_t previous);
// The graphics state's join (0 miter, 1 round, 2 bevel) as a stroke join
// code: a PDF miter turns into a bevel beyond the limit, so it is
// e_miter_join_revert; any other value keeps `previous`.
int32_t LineJoinFromGState(int join, int32_t previous);

class AggStrokeGenerator final : public iAggVertexGenerator
{
public:
    // Points of one round cap or join at most, whatever the width.
    static constexpr int32_t kMaxArcPoints = 4096;

    AggStrokeGenerator();
    AggStrokeGenerator(const AggStrokeGenerator&) = delete;
    AggStrokeGenerator& operator=(const AggStrokeGenerator&) = delete;

    // Width, caps, joins, miter limits and approximation scale of the
    // strokes that follow. A half width far above any device (over 2^16
    // pixels at the approximation scale) draws its round joins and caps
    // with fewer steps, so that one arc stays below about 800 vertices; a
    // width that is not a number strokes as 0 wide, and a miter limit below
    // 1 (or not a number) as 1.
    void SetParams(const AggStroke& params);
    const AggStroke& GetParams() const { return m_params; }
    // How far the outline reaches from the segments it outlines, at most:
    // half width times (the larger miter limit + 1), which holds caps
    // (square ones reach half width * sqrt 2), miters cut at the limit
    // (half width * sqrt(1 + limit^2)) and inner miters (within the half
    // width of the shorter segment, or half width * inner limit of the
    // vertex). A join starts on the offset line of the segment coming in
    // and ends on that of the segment going out, so changing a run of
    // segments moves the edges of its neighbours only along those lines.
    double OutlineReach() const;
    // Length cut from the end of each sub-path before stroking (default 0).
    void SetShorten(double s) { m_shorten = s; }

    void RemoveAll() override;
    void AddVertex(double x, double y, unsigned cmd) override;
    void Rewind(unsigned path_id = 0) override;
    unsigned Vertex(double* x, double* y) override;

private:
    enum Status : int32_t {
        e_initial = 0,
        e_ready,
        e_cap1,
        e_cap2,
        e_outline1,
        e_close_first,
        e_outline2,
        e_out_vertices,
        e_end_poly1,
        e_end_poly2,
        e_stop
    };
    using Points = std::vector<AggCurvePoint>;

    void CalcCap(Points& out, const AggVertexDist& a, const AggVertexDist& b, double len) const;
    void CalcJoin(Points& out, const AggVertexDist& a, const AggVertexDist& b, const AggVertexDist& c, double len1,
                  double len2) const;
    void CalcMiter(Points& out, const AggVertexDist& a, const AggVertexDist& b, const AggVertexDist& c, double dx1,
                   double dy1, double dx2, double dy2, int32_t kind, double mlimit, double dbevel) const;
    void CalcArc(Points& out, double x, double y, double dx1, double dy1, double dx2, double dy2) const;
    int32_t ArcSteps(double span, double da) const;

    AggStroke m_params;  // as given
    AggStroke m_stroke;  // as used
    AggVertexSequence m_source;
    Points m_output;
    double m_shorten = 0.0;
    bool m_closed = false;
    Status m_status = e_initial;
    Status m_prev_status = e_initial;
    size_t m_src_vertex = 0;
    size_t m_out_vertex = 0;
};

class AggDashGenerator final : public iAggVertexGenerator
{
public:
    // Dash values kept: 16 (on, off) pairs.
    static constexpr unsigned kMaxDashes = 32;
    // Points closer than this to the previous point are merged with it.
    static constexpr double kMergeDistance = kVertexMergeDistance;
    // Points handed out for one path (from DashStart on): tiny dashes along
    // a long path end here instead of giving billions of pieces.
    static constexpr uint64_t kMaxPiecesPerPath = uint64_t(1) << 20;

    AggDashGenerator();
    AggDashGenerator(const AggDashGenerator&) = delete;
    AggDashGenerator& operator=(const AggDashGenerator&) = delete;

    // Clears the dash values, their count, the period and the current dash.
    void RemoveAllDashes();
    // Appends (on, off) while fewer than kMaxDashes values are held and adds
    // both to the period; later pairs are ignored.
    void AddDash(double on, double off);
    // The phase; the dash index and offset to start at are found by walking
    // the dash values with its absolute value (reduced modulo the period).
    // Starts the count of pieces of a path.
    void DashStart(double phase);
    // Whether the values dash at all: some held, all finite and not
    // negative, their sum positive. Callers stroke solid otherwise; the
    // generator itself gives nothing for such values.
    bool IsUsable() const;

    // A length of one sub-path that the walk never gets past, its pieces
    // spent: every period walked crosses at least two dash ends, one piece
    // each, and rounding can at most double what one step walks, so fewer
    // than kMaxPiecesPerPath pieces walk less than (kMaxPiecesPerPath + 1)
    // periods; this is twice that, plus a period. 0 when the values cannot
    // dash.
    double WalkBound() const;

    unsigned GetDashCount() const { return m_dash_count; }
    double GetDashValue(unsigned i) const { return i < m_dash_count ? m_dashes[i] : 0.0; }
    double GetPeriod() const { return m_period; }
    // Length cut from the end of each sub-path before dashing (default 0).
    void SetShorten(double s) { m_shorten = s; }

    void RemoveAll() override;
    void AddVertex(double x, double y, unsigned cmd) override;
    // Applies the dash start; Vertex then gives a move-to at the start of
    // every dash and line-tos along it.
    void Rewind(unsigned path_id = 0) override;
    unsigned Vertex(double* x, double* y) override;

private:
    enum Status : int32_t { e_initial = 0, e_ready = 1, e_polyline = 2, e_stop = 3 };
    void CalcDashStart(double ds);

    double m_dashes[kMaxDashes];
    double m_period = 0.0;  // the total of the values added
    unsigned m_dash_count = 0;
    double m_dash_start = 0.0;  // the phase as set, signed
    double m_start_walk = 0.0;  // its absolute value, reduced
    double m_shorten = 0.0;
    double m_curr_dash_start = 0.0;
    unsigned m_curr_dash = 0;
    double m_curr_rest = 0.0;
    size_t m_seg_from = 0;
    size_t m_seg_to = 0;
    AggVertexSequence m_source;
    bool m_closed = false;
    Status m_status = e_initial;
    size_t m_src_vertex = 0;
    uint64_t m_pieces = 0;
};

}}  // namespace kzr::PDF
