#pragma once
// kzr::PDF::LegacyPathHinter: the state both path hinters share (the
// normalised device path, the hinted path, their bounds, kind and stroke
// width) with the path reader and the first-generation hinting rules: thin
// bars and near-axis quadrilaterals rounded to whole pixels, near-axis
// edges rounded, strokes fitted to the pixel grid with whole widths.
// It stays abstract (IsStrokeMode); EnhancedPathHinter replaces its fill,
// stroke, quadrilateral and preparation rules.
//
// The path reader transforms every point with the device matrix, expands
// rectangles, drops degenerate move-tos and closes, closes open fill
// subpaths and gathers the statistics of the complexity score. Operators
// whose numbers would run past the end of the coordinates are skipped.
#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "PDF/Render/PDFAGG/PathHinter.h"

namespace kzr { namespace PDF {

class LegacyPathHinter : public PathHinter
{
public:
    enum Op : uint8_t { e_move = 1, e_line = 2, e_cubic = 3, e_quad = 4, e_rect = 5, e_close = 6, e_retired = 7 };
    // Pass flags as the hinters read them.
    static constexpr uint32_t kThinShapes = 0x1;
    // Set by the fill and stroke set-ups when anti-aliasing is off.
    static constexpr uint32_t kNoHinting = PathHinter::e_no_anti_alias;

    LegacyPathHinter();

    uint32_t GetPassFlags() const override { return m_flags; }
    bool HintFill(const Element& element, const Common::Matrix2D& mtx) override;
    bool HintStroke(const Element& element, const Common::Matrix2D& mtx, double device_width) override;
    bool HintQuad(double* corners) override;
    void PushClip() override {}
    void PopClip() override {}
    void PushOffset(int32_t, int32_t) override {}
    void PopOffset() override {}

    bool IsEmpty() const override { return m_empty; }
    bool IsHinted() const override { return m_hinted; }
    int32_t GetShapeKind() const override { return m_shape_kind; }
    double GetStrokeWidth() const override { return m_stroke_width; }
    PathHintView<uint8_t> GetHintedOps() const override { return View(m_hinted_ops); }
    PathHintView<double> GetHintedCoords() const override { return View(m_hinted_coords); }
    Rect GetHintedBBox() const override { return m_hinted_bbox; }
    PathHintView<uint8_t> GetOps() const override { return View(m_path_ops); }
    PathHintView<double> GetCoords() const override { return View(m_path_coords); }
    Rect GetBBox() const override { return m_path_bbox; }

    // What the last read measured.
    double GetComplexityScore() const { return m_score; }
    int32_t GetSubpathCount() const { return m_subpaths; }

    // Reader statistics.
    struct VertexStats
    {
        int32_t count = 0;
        double last_x = 0, last_y = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // vertex bounds
        double longest_axis = 0;               // longest near-axis segment
        double total = 0;
        double weighted = 0;
        double short_factor = 0;
    };
    // Adds a vertex of the given weight; returns the value the measure
    // gives back (its callers ignore it).
    static double AddVertexStats(VertexStats& st, double x, double y, double weight);

    // Snaps one quadrilateral (x[i], y[i]); `pad` grows a thin bar by half
    // a pixel on both sides instead of rounding it (clips), `thin` allows
    // the thin-bar rule with threshold t. kind becomes 1 when snapped, else
    // 3; `thin_bar` tells whether the thin-bar test held.
    static void SnapQuad(double* x, double* y, bool pad, bool thin, bool& thin_bar, int32_t& kind, double t);
    // The general edge snapping of SnapQuad; false when a side could not
    // be snapped or the figure would collapse (then nothing moved).
    static bool SnapQuadEdges(double* x, double* y);

    // Fits near-horizontal and near-vertical segments of a device stroke to
    // the pixel grid and its width to whole pixels; true when anything was
    // fitted (points and width then replaced).
    bool SnapStroke(const uint8_t* ops, uint32_t op_count, double* coords, uint32_t coord_count, double& width);

protected:
    template <class T>
    static PathHintView<T> View(const std::vector<T>& v)
    {
        return {v.empty() ? nullptr : v.data(), uint32_t(v.size())};
    }

    void StartPass(const Element& element, bool non_zero) override;
    void AddPassFlags(uint32_t flags) override { m_flags |= flags; }
    void EndPass() override { m_flags = 0; }

    // Reads the element's path into the path arrays (device space).
    void ReadPath(const Element& element, const Common::Matrix2D& mtx, bool stroke);
    virtual bool PreparePath();
    // The legacy pass over the hinted subpaths (clip value 2 for clips).
    bool HintSubpaths(double t, double s, int32_t clip);
    bool HintSubpath(size_t& op, size_t& pt, int32_t clip, bool thin, double t, int32_t& kind, bool& replaced);

    uint32_t m_flags = 0;
    std::vector<uint8_t> m_hinted_ops;
    std::vector<double> m_hinted_coords;
    std::vector<double> m_backup;
    Rect m_hinted_bbox;
    Rect m_unsnapped_bbox;
    int32_t m_shape_kind = 21;
    VertexStats m_stats;
    std::vector<uint8_t> m_path_ops;
    std::vector<double> m_path_coords;
    Common::Matrix2D m_matrix;
    Rect m_path_bbox{0, 0, 0, 0};
    int32_t m_subpaths = 0;
    double m_score = 0;
    bool m_quadratic = false;
    bool m_stroke_mode = false;
    double m_stroke_width = 0;
    bool m_hinted = false;
    bool m_empty = true;
};

}}  // namespace kzr::PDF
