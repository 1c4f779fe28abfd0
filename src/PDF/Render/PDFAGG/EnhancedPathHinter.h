#pragma once
// kzr::PDF::EnhancedPathHinter: the path hinter the render context uses.
// Fills are snapped in fixed point (1/512 pixel): rectangles get whole-pixel
// edges and widths, horizontal and vertical edges of large shapes and clips
// land on pixel boundaries. Every coordinate moved once is remembered per
// axis for the page, so that later paths on the same unsnapped value get the
// same pixel edge (abutting fills keep their shared edge). Clip rectangles
// narrow an integer clip box saved and restored with the clip nesting; the
// layer offset of a displaced buffer is added so decisions are made in page
// coordinates. Complex paths (score 5.3 or more) and even-odd fills other
// than up to 10 disjoint rectangles are left alone. Strokes use the legacy
// grid fit. Zero-area parts of a fill are offered as hairlines.
//
// Untrusted coordinates: a fill or quadrilateral with a device coordinate
// outside +-1047483640/512 pixels (NaN and infinities included) is not
// hinted; all fixed-point sums run in 64 bits and are clamped back.
#include <cstdint>
#include <vector>

#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

namespace kzr { namespace PDF {

// Open-addressing map of fixed-point coordinates; key -1 marks a free slot.
// The table (capacity slots, a power of two) is made at the first insert,
// and a clear frees the slots taken since: a page sets few of them.
class CoordSnapMap
{
public:
    explicit CoordSnapMap(uint32_t capacity = 8192);
    bool Find(int32_t key, int32_t& value) const;
    void Insert(int32_t key, int32_t value);
    void Clear();
    uint32_t Count() const { return m_count; }

private:
    struct Slot
    {
        int32_t key;
        int32_t value;
    };
    uint32_t m_count = 0;
    uint32_t m_capacity;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_taken;  // the slots that hold a key
};

class EnhancedPathHinter final : public LegacyPathHinter
{
public:
    struct FixPoint
    {
        int32_t x, y;
    };
    // ymin, ymax, xmin, xmax in 1/512 pixel.
    struct IntBox
    {
        int32_t ymin, ymax, xmin, xmax;
    };
    static constexpr int32_t kOne = 512;
    static constexpr double kLimit = 1047483640.0;

    EnhancedPathHinter();

    void BeginPage() override;
    bool HintFill(const Element& element, const Common::Matrix2D& mtx) override;
    bool HintStroke(const Element& element, const Common::Matrix2D& mtx, double device_width) override;
    bool HintQuad(double* corners) override;
    void PushClip() override;
    void PopClip() override;
    void PushOffset(int32_t x, int32_t y) override;
    void PopOffset() override;
    bool IsStrokeMode() const override { return m_mode == 1; }
    PathHintView<uint8_t> GetHairlineOps() override;
    PathHintView<double> GetHairlineCoords() override;

    // The fixed-point value of a device coordinate; false when out of range.
    static bool ToFixed(double v, int32_t& out);
    // Rounding to whole pixels (half away from zero) and of sizes.
    static int64_t Snap(int64_t v);
    static int64_t SnapSize(int64_t s);

    const IntBox& TopPixelClip() const { return m_pixel_clips.back(); }
    const IntBox& TopSubpixelClip() const { return m_subpixel_clips.back(); }
    size_t ClipDepth() const { return m_pixel_clips.size(); }
    // The displacement of the buffer drawn into, in 1/512 pixel.
    FixPoint GetLayerOffset() const { return {m_offset_x, m_offset_y}; }

private:
    struct Cursor
    {
        size_t op = 0, pt = 0;
    };

    bool PreparePath() override;
    void ResetClipBoxes();
    void UpdateBands();
    void IntersectClipBoxes();
    bool SnapPath();
    bool SnapSubpath(Cursor& cur, int32_t& kind, bool snap_x, bool snap_y);
    void ShiftThinRectToClip(int64_t* x, int64_t* y, bool on_x, bool on_y) const;
    bool PropagateSnaps();
    // Maps o to c per axis through the page's decisions; resolved axes.
    void RecordSnap(int32_t ox, int32_t oy, int32_t& cx, int32_t& cy, bool moved_x, bool moved_y, bool& rx,
                    bool& ry);
    void RecordAxis(int axis, int32_t o, int32_t& c, bool moved, bool& resolved);
    bool IsDisjointRectangleSet() const;
    void WriteBackCoords();
    void ExtractHairlines();

    std::vector<FixPoint> m_work;
    std::vector<FixPoint> m_unsnapped;
    std::vector<uint32_t> m_unresolved;
    std::vector<IntBox> m_pixel_clips;
    std::vector<IntBox> m_subpixel_clips;
    std::vector<uint32_t> m_rect_starts;
    std::vector<uint8_t> m_hair_ops;
    std::vector<double> m_hair_coords;
    Common::Matrix2D m_fill_matrix;
    bool m_hairlines_done = false;
    IntBox m_outer{};
    IntBox m_inner{};
    int32_t m_offset_x = 0;
    int32_t m_offset_y = 0;
    std::vector<FixPoint> m_offsets;
    // Per axis (0 x, 1 y): the active map and the one that takes over.
    CoordSnapMap m_maps[2][2];
    int m_active[2] = {0, 0};
    int32_t m_mode = 0;
};

}}  // namespace kzr::PDF
