#pragma once
// kzr::PDF::Annots::Redaction: an area marked for removal, its
// quadrilaterals (/QuadPoints, else its rectangle) and the text to show on
// it once redacted (/OverlayText). Counting as for TextMarkup; the
// quadrilaterals keep their stored order.
#include "Common/UnicodeFwd.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Quad.h"

namespace kzr::PDF::Annots {

class Redaction : public Markup {
public:
    Redaction() noexcept = default;
    explicit Redaction(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Redaction(const Annot& annot) noexcept : Markup(annot) {}

    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;

    int GetQuadPointCount() const;
    Quad GetQuadPoint(int index) const;
    // The text of /OverlayText when it is a string, else empty.
    UString GetOverlayText() const;
};

}  // namespace kzr::PDF::Annots
