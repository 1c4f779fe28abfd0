#pragma once
// kzr::PDF::GlyphPathElement: a light path element over one glyph outline,
// through which the rasteriser draws text as paths. It owns nothing: the
// arrays belong to whoever filled it (the glyph-outline cache) and the
// state, CTM and text matrix are those of the text element it belongs to,
// which must outlive it. Fills and clips by the nonzero rule.
#include "PDF/Content/Element.h"

namespace kzr::PDF {

class GlyphPathElement final : public Element {
public:
    explicit GlyphPathElement(const Element& parent) noexcept : mp_parent(&parent) {}

    void SetPath(const UInt8* types, Int32 type_count, const double* points, Int32 point_count) noexcept;
    void SetFlags(bool clip, bool stroke, bool fill) noexcept;
    const Element& GetParent() const noexcept { return *mp_parent; }

    int GetType() const override { return e_path; }
    GState& GetGState() const override { return mp_parent->GetGState(); }
    Common::Matrix2D GetCTM() const override { return mp_parent->GetCTM(); }
    Common::Matrix2D GetTextMatrix() const override { return mp_parent->GetTextMatrix(); }
    bool IsClippingPath() const override { return m_clip; }
    bool IsStroked() const override { return m_stroke; }
    bool IsFilled() const override { return m_fill; }
    bool IsWindingFill() const override { return true; }
    bool IsClipWindingFill() const override { return true; }
    const UInt8* GetPathTypes() const override { return mp_types; }
    Int32 GetPathTypesCount() const override { return m_type_count; }
    const double* GetPathPoints() const override { return mp_points; }
    Int32 GetPathPointCount() const override { return m_point_count; }

private:
    const Element* mp_parent;
    bool m_clip = false;
    bool m_stroke = false;
    bool m_fill = false;
    const UInt8* mp_types = nullptr;
    Int32 m_type_count = 0;
    const double* mp_points = nullptr;
    Int32 m_point_count = 0;
};

}  // namespace kzr::PDF
