#pragma once
// The colour ramp of axial and radial shadings and their span generators.
//
// The ramp has the entries 0 .. n of one shading spread evenly over its
// parameter range; an entry is evaluated and converted to device colour the
// first time it is asked for and kept for the life of the ramp. The
// generators give every pixel of a run its colour from the ramp, or the
// start, end or outside colour, with integer steps along the run (axial) or
// the circle equation per pixel (radial); they never evaluate the shading
// function themselves.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Shading/Shading.h"

namespace kzr { namespace PDF {

class PixFmt;

// A ramp whose table of entry addresses (one pointer per entry) takes up
// to this many bytes finds its entries through it; a longer one through a
// map.
constexpr UInt64 kMaxRampIndexBytes = UInt64{1} << 20;

class ShadingColorRamp
{
public:
    // steps is n (entries 0 .. n); t_span is t1 - t0. record_kind and
    // paint_kind go to every conversion. Takes the shading's colour space.
    ShadingColorRamp(const Shading& shading, UInt32 steps, PixFmt& pixf, bool record_kind, Int32 paint_kind,
                     double t0, double t_span);
    ShadingColorRamp(const ShadingColorRamp&) = delete;
    ShadingColorRamp& operator=(const ShadingColorRamp&) = delete;

    // The colour of entry i: the shading at t0 + i * t_span / n, converted
    // once. Failures of the function or the conversion pass through.
    const NColor& GetColor(UInt32 i)
    {
        // Neighbouring pixels mostly ask for the same entry; entries never
        // change or move once made.
        if (mp_last && i == m_last_index) return *mp_last;
        return Find(i);
    }
    UInt32 Steps() const { return m_steps; }
    // Entries converted so far.
    std::size_t Evaluated() const { return m_memo.size() + m_entries.size(); }

private:
    const NColor& Find(UInt32 i);
    // The conversion of entry i into m_converted.
    void Convert(UInt32 i);

    // Entry i's colour in m_entries (null: not made yet), for every entry
    // of a ramp within kMaxRampIndexBytes; empty otherwise.
    std::vector<const NColor*> m_index;
    std::deque<NColor> m_entries;
    // Entries outside the index.
    std::map<UInt32, NColor> m_memo;
    Shading m_shading;
    PixFmt& m_pixf;
    bool m_record_kind;
    Int32 m_paint_kind;
    ColorSpace m_cs;
    double m_t_span;
    double m_t0;
    Common::ColorComponents m_colour;
    Common::ColorComponents m_scratch;
    NColor m_converted{};
    UInt32 m_steps;
    // The entry asked for last.
    const NColor* mp_last = nullptr;
    UInt32 m_last_index = 0;
};

// Axial: the matrix maps device pixels into gradient space, where the axis
// runs along x from 0 (first point) to n (second point).
struct AxialShadingSpanGen
{
    AggTransAffine matrix;
    ShadingColorRamp* ramp = nullptr;
    Int32 d1 = 0;
    Int32 d2 = 0;  // 16 n
    NColor start_colour{};
    NColor end_colour{};
    NColor outside_colour{};  // where the gradient position cannot be had
    Int32 last_step = 0;      // n

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
    // The same with each pixel's colour found afresh: the reference of
    // Generate.
    void GenerateEach(NColor* colours, int32_t x, int32_t y, uint32_t len);

private:
    // kReuse: a pixel at the position of the one before takes its colour.
    template <bool kReuse>
    void Fill(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

// Radial: lengths in ramp units (gradient space = n x (shading space - the
// first centre)); each pixel is sampled at its integer coordinates.
struct RadialShadingSpanGen
{
    double r0 = 0, r1 = 0;
    double dx = 0, dy = 0;
    double r0_sq = 0;
    double dr = 0;
    double dr_sq = 0;
    double r0_dr = 0;
    double a = 0;  // dr^2 - (dx^2 + dy^2)
    bool identical = false;
    bool extend_start = false;
    bool extend_end = false;
    ShadingColorRamp* ramp = nullptr;
    NColor start_colour{};
    NColor end_colour{};
    NColor background{};
    Int32 n = 0;
    AggTransAffine matrix;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
    // The same colours pixel by pixel through Transform: the reference of
    // Generate.
    void GenerateEach(NColor* colours, int32_t x, int32_t y, uint32_t len);
    // The ramp step of gradient point (gx, gy): below 0 for the start or
    // background colour (-n start), above n for the end colour.
    double Step(double gx, double gy) const;
    // Step's answer from its discriminant and two roots (a != 0, circles
    // not identical).
    double StepOfRoots(double disc, double s1, double s2) const;
    // The colour of a step Step gave.
    const NColor& ColourOfStep(double step);
};

}}  // namespace kzr::PDF
