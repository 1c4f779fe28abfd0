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

#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr { namespace PDF {

struct AggStroke
{
    // Codes of the stroke generator; the graphics state's codes differ
    // (see LineCapFromGState and LineJoinFromGState).
    enum LineCap : int32_t { e_butt_cap = 0, e_square_cap = 1, e_round_cap = 2 };
    enum LineJoin : int32_t {
        e_miter_join = 0,         // the miter is cut at the limit
        e_miter_join_revert = 1,  // beyond the limit, a bevel
        e_round_join = 2,
        e_bevel_join = 3,
        e_miter_join_round = 4
    };

    // Half width 0.5 (a line 1 wide), miter limit 4, inner miter limit
    // 1.01, approximation scale 1, butt caps, miter joins.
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
    AggStrokeGenerator();
    ~AggStrokeGenerator();
    AggStrokeGenerator(const AggStrokeGenerator&) = delete;
    AggStrokeGenerator& operator=(const AggStrokeGenerator&) = delete;

    // Width, caps, joins, miter limits and approximation scale of the
    // strokes that follow. A half width far above any device (over 2^16
    // pixels at the approximation scale) draws its round joins and caps
    // with fewer steps, so that one arc stays below about 800 vertices.
    void SetParams(const AggStroke& params);
    const AggStroke& GetParams() const { return m_params; }

    void RemoveAll() override;
    void AddVertex(double x, double y, unsigned cmd) override;
    void Rewind(unsigned path_id = 0) override;
    unsigned Vertex(double* x, double* y) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    AggStroke m_params;
};

class AggDashGenerator final : public iAggVertexGenerator
{
public:
    // Dash values kept: 16 (on, off) pairs.
    static constexpr unsigned kMaxDashes = 32;
    // Points closer than this to the previous point are merged with it.
    static constexpr double kMergeDistance = 1e-8;

    AggDashGenerator();
    ~AggDashGenerator();
    AggDashGenerator(const AggDashGenerator&) = delete;
    AggDashGenerator& operator=(const AggDashGenerator&) = delete;

    // Clears the dash values, their count, the period and the current dash.
    void RemoveAllDashes();
    // Appends (on, off) while fewer than kMaxDashes values are held and adds
    // both to the period; later pairs are ignored.
    void AddDash(double on, double off);
    // The phase; the dash index and offset to start at are found by walking
    // the dash values with its absolute value.
    void DashStart(double phase);

    unsigned GetDashCount() const { return m_dash_count; }
    double GetDashValue(unsigned i) const { return i < m_dash_count ? m_dashes[i] : 0.0; }
    double GetPeriod() const { return m_period; }

    void RemoveAll() override;
    void AddVertex(double x, double y, unsigned cmd) override;
    // Applies the dash start; Vertex then gives a move-to at the start of
    // every dash and line-tos along it.
    void Rewind(unsigned path_id = 0) override;
    unsigned Vertex(double* x, double* y) override;

private:
    void Feed();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    double m_dashes[kMaxDashes];
    unsigned m_dash_count;
    double m_period;
};

}}  // namespace kzr::PDF
