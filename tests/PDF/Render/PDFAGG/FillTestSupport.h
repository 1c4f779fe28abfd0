#pragma once
// Path elements and a BGRA page for the fill and stroke tests: an element
// carries its own path data, graphics state and flags; the page is a white
// buffer with its pixel format and renderer, painted black.
#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr::PDF::fill_testing {

// A path: operator bytes of Element::PathOp with their numbers.
struct FillPath
{
    std::vector<UInt8> ops;
    std::vector<double> pts;

    FillPath& M(double x, double y) { return Op(Element::e_moveto, {x, y}); }
    FillPath& L(double x, double y) { return Op(Element::e_lineto, {x, y}); }
    FillPath& C(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        return Op(Element::e_cubicto, {x1, y1, x2, y2, x3, y3});
    }
    FillPath& Re(double x, double y, double w, double h) { return Op(Element::e_rect, {x, y, w, h}); }
    FillPath& H() { return Op(Element::e_closepath, {}); }
    FillPath& Op(UInt8 op, std::initializer_list<double> v)
    {
        ops.push_back(op);
        pts.insert(pts.end(), v);
        return *this;
    }
};

class FillPathElement : public Element
{
public:
    FillPathElement() = default;
    explicit FillPathElement(FillPath path) : m_path(std::move(path)) {}

    FillPath m_path;
    mutable GStateImpl m_gs;
    // Answered instead of m_gs when set (borrowed).
    GState* mp_gs = nullptr;
    Common::Matrix2D m_ctm;
    bool m_clip = false;
    bool m_stroke = false;
    bool m_fill = true;
    bool m_winding = true;

    int GetType() const override { return e_path; }
    GState& GetGState() const override { return mp_gs ? *mp_gs : m_gs; }
    Common::Matrix2D GetCTM() const override { return m_ctm; }
    Common::Matrix2D GetTextMatrix() const override { return Common::Matrix2D(); }
    bool IsClippingPath() const override { return m_clip; }
    bool IsStroked() const override { return m_stroke; }
    bool IsFilled() const override { return m_fill; }
    bool IsWindingFill() const override { return m_winding; }
    bool IsClipWindingFill() const override { return m_winding; }
    const UInt8* GetPathTypes() const override { return m_path.ops.empty() ? nullptr : m_path.ops.data(); }
    Int32 GetPathTypesCount() const override { return Int32(m_path.ops.size()); }
    const double* GetPathPoints() const override { return m_path.pts.empty() ? nullptr : m_path.pts.data(); }
    Int32 GetPathPointCount() const override { return Int32(m_path.pts.size()); }
};

// A white, opaque BGRA page with its pixel format and renderer.
struct FillPage
{
    FillPage(Int32 w, Int32 h) : width(w), height(h), pixels(size_t(w) * h * 4, 255)
    {
        rbuf.Attach(pixels.data(), w, h, Int64(w) * 4);
        pixf.Attach(&rbuf);
        ren.Attach(pixf);
    }
    FillPage(const FillPage&) = delete;
    FillPage& operator=(const FillPage&) = delete;

    // 255 - blue of the pixel: the coverage of black paint on white.
    int Coverage(Int32 x, Int32 y) const { return 255 - pixels[(size_t(y) * width + x) * 4]; }

    Int32 width, height;
    std::vector<UInt8> pixels;
    RenderingBuffer rbuf;
    PixFmt pixf;
    RendererBase ren;
};

inline NColor Black()
{
    NColor c{};
    c[3] = 255;
    return c;
}

}  // namespace kzr::PDF::fill_testing
