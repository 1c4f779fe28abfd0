#pragma once
// kzr::PDF::PathHinter: what the page render context asks of a path hinter
// before it fills, strokes or clips a path. A pass starts for one element
// (BeginPath) and ends with its scope; in between the context may ask the
// hinter to transform and hint the path with the render matrix (HintFill,
// HintStroke) and then reads the answers: empty or not, whether a device
// path is there to draw instead of the element's own path, its kind, its two
// forms (hinted and normalised) and the hinted stroke width.
//
// Paths are operator bytes (1 move-to, 2 line-to, 3 cubic, 4 quadratic,
// 5 rectangle, 6 close; codes above 6 carry no points and are skipped) with
// (x, y) coordinate pairs. The views point into the hinter and stay valid
// until its next pass.
//
// Besides the pass, a hinter follows the page (BeginPage), the clip nesting
// (PushClip/PopClip) and the pixel offset of the buffer drawn into
// (PushOffset/PopOffset), hints the device quadrilateral of an image or
// rectangle in place (HintQuad) and may hand back the zero-area parts of a
// fill as open polylines in user space (GetHairlineOps/Coords) for the
// renderer to stroke. The hinters read pass flag 1 as "thin shapes" and
// flag 8 as "transform and normalise only, hint nothing".
//
// UnhintedPathHinter is the hinter that moves nothing: it never offers a
// device path, so every path is drawn from the element's own data with the
// render matrix, and it calls a path empty only when it has no segment.

#include <cstdint>

#include "PDF/Rect.h"

namespace kzr { namespace Common {
class Matrix2D;
}}

namespace kzr { namespace PDF {

class Element;
class PathHinter;

template <class T>
struct PathHintView
{
    const T* data = nullptr;  // null when count is 0
    uint32_t count = 0;
};

// Ends the pass (the pass flags go back to 0) when it goes.
class PathHintScope
{
public:
    explicit PathHintScope(PathHinter& hinter) : mp_hinter(&hinter) {}
    PathHintScope(PathHintScope&& other) noexcept : mp_hinter(other.mp_hinter) { other.mp_hinter = nullptr; }
    PathHintScope(const PathHintScope&) = delete;
    PathHintScope& operator=(const PathHintScope&) = delete;
    PathHintScope& operator=(PathHintScope&&) = delete;
    ~PathHintScope();

    // Adds pass flags (PathHinter::PassFlags).
    void AddFlags(uint32_t flags);

private:
    PathHinter* mp_hinter;
};

class PathHinter
{
public:
    enum PassFlags : uint32_t {
        e_grid_fit = 0x1,  // grid fitting asked for (always set for strokes)
        e_dashed = 0x2,    // the stroke is dashed
        // Aliased rendering: the hinters read the path and leave it
        // unhinted (their no-hinting flag).
        e_no_anti_alias = 0x8
    };
    enum ShapeKind : int32_t { e_rect_kind = 1, e_polygon_kind = 3, e_curved_kind = 7 };

    virtual ~PathHinter();

    // A new page: decisions kept across paths are forgotten.
    virtual void BeginPage() {}

    // Starts the pass for the element, filled or clipped by the non-zero
    // rule when `non_zero`; the answers of the previous pass are dropped.
    PathHintScope BeginPath(const Element& element, bool non_zero);
    virtual uint32_t GetPassFlags() const = 0;

    // Transforms the element's path with the matrix and hints it for a fill
    // or clip; true when the hinted path is to be drawn.
    virtual bool HintFill(const Element& element, const Common::Matrix2D& mtx) = 0;
    // The same for a stroke of the given device width.
    virtual bool HintStroke(const Element& element, const Common::Matrix2D& mtx, double device_width) = 0;
    // Snaps the four device corners (x0, y0 .. x3, y3) in place; true when
    // they moved.
    virtual bool HintQuad(double* corners) = 0;
    virtual void PushClip() = 0;
    virtual void PopClip() = 0;
    // Whole device pixels by which the buffer drawn into is displaced.
    virtual void PushOffset(int32_t x, int32_t y) = 0;
    virtual void PopOffset() = 0;
    // The renderer skips a path for which this holds.
    virtual bool IsCulled() const { return false; }
    // The last hint was a stroke.
    virtual bool IsStrokeMode() const = 0;

    // The path of the pass has nothing to draw.
    virtual bool IsEmpty() const = 0;
    // A device path (the hinted one) is there and replaces the element's.
    virtual bool IsHinted() const = 0;
    virtual int32_t GetShapeKind() const = 0;
    // The hinted stroke's device width (the given one when not hinted).
    virtual double GetStrokeWidth() const = 0;

    virtual PathHintView<uint8_t> GetHintedOps() const = 0;
    virtual PathHintView<double> GetHintedCoords() const = 0;
    virtual Rect GetHintedBBox() const = 0;
    virtual PathHintView<uint8_t> GetOps() const = 0;
    virtual PathHintView<double> GetCoords() const = 0;
    virtual Rect GetBBox() const = 0;
    // Zero-area parts of the last fill, as open polylines in user space.
    virtual PathHintView<uint8_t> GetHairlineOps() { return {}; }
    virtual PathHintView<double> GetHairlineCoords() { return {}; }

protected:
    friend class PathHintScope;
    virtual void StartPass(const Element& element, bool non_zero) = 0;
    virtual void AddPassFlags(uint32_t flags) = 0;
    virtual void EndPass() = 0;
};

class UnhintedPathHinter final : public PathHinter
{
public:
    uint32_t GetPassFlags() const override { return m_flags; }
    // Both record the width and answer false: nothing is moved.
    bool HintFill(const Element& element, const Common::Matrix2D& mtx) override;
    bool HintStroke(const Element& element, const Common::Matrix2D& mtx, double device_width) override;
    bool HintQuad(double*) override { return false; }
    void PushClip() override {}
    void PopClip() override {}
    void PushOffset(int32_t, int32_t) override {}
    void PopOffset() override {}
    bool IsStrokeMode() const override { return false; }
    // No line, curve or rectangle with all its coordinates present.
    bool IsEmpty() const override { return m_empty; }
    bool IsHinted() const override { return false; }
    int32_t GetShapeKind() const override { return e_curved_kind; }
    double GetStrokeWidth() const override { return m_stroke_width; }
    PathHintView<uint8_t> GetHintedOps() const override { return {}; }
    PathHintView<double> GetHintedCoords() const override { return {}; }
    Rect GetHintedBBox() const override { return Rect(); }
    PathHintView<uint8_t> GetOps() const override { return {}; }
    PathHintView<double> GetCoords() const override { return {}; }
    Rect GetBBox() const override { return Rect(); }

    // The path test of IsEmpty, on path data.
    static bool HasSegment(const uint8_t* ops, int64_t op_count, const double* points, int64_t point_count);

protected:
    void StartPass(const Element& element, bool non_zero) override;
    void AddPassFlags(uint32_t flags) override { m_flags |= flags; }
    void EndPass() override { m_flags = 0; }

private:
    uint32_t m_flags = 0;
    bool m_empty = true;
    double m_stroke_width = 0.0;
};

}}  // namespace kzr::PDF
