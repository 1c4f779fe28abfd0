#pragma once
// kzr::PDF::Annots::Redaction: an area marked for removal, its
// quadrilaterals (/QuadPoints, else its rectangle) and the text to show on
// it once redacted (/OverlayText). Counting as for TextMarkup; the
// quadrilaterals keep their stored order.
#include "Common/UnicodeFwd.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Quad.h"
#include "PDF/Rect.h"

namespace kzr::PDF::Annots {

class Redaction : public Markup {
public:
    Redaction() noexcept = default;
    explicit Redaction(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit Redaction(const Annot& annot) noexcept : Markup(annot) {}

    // The mark look becomes the normal appearance, the overlay look /RO
    // (made once: an /RO stream already there is kept), and /RO the
    // rollover and down appearances. With a target that is not the normal
    // appearance only the target is rewritten. Nothing for an invalid
    // handle.
    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
    // One look, its writer ended (no form entries yet). mark: the areas
    // outlined in /C, written into the options' target when there is one;
    // otherwise the overlay, in a new stream: the areas filled with /IC and
    // /OverlayText set in the first area (in every area with /Repeat true).
    // Layout failures propagate.
    SDF::Obj* GenerateAppearance(const AppearanceRefreshOptions& options, bool mark);

    int GetQuadPointCount() const;
    Quad GetQuadPoint(int index) const;
    // The text of /OverlayText when it is a string, else empty.
    UString GetOverlayText() const;
};

// /Repeat: the overlay text made long enough for a rectangle at a font
// size. While it has fewer units than k = floor(2 x w x height / size),
// w = 4 x width / size, it becomes itself, a space and itself again. It
// never grows beyond max_units; empty text, a size that is not a positive
// number and a rectangle that is not finite leave it as it is.
void GrowRepeatedOverlayText(UString& text, const Rect& rect, double font_size, int max_units);

}  // namespace kzr::PDF::Annots
