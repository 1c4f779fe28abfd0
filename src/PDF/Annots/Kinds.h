#pragma once
// The annotation kinds that add nothing to their base here but their place
// in the class tree. The factory of the kinds picks the class by subtype;
// subtypes without a class of their own are plain Annot handles.
#include "PDF/Annots/Markup.h"

namespace kzr::PDF::Annots {

#define KZR_ANNOT_KIND(Name, Base)                                  \
    class Name : public Base {                                      \
    public:                                                         \
        Name() noexcept = default;                                  \
        explicit Name(SDF::Obj* annot) noexcept : Base(annot) {}    \
        explicit Name(const Annot& annot) noexcept : Base(annot) {} \
    }

// Subtype Movie, Screen and Watermark.
KZR_ANNOT_KIND(Movie, Annot);
KZR_ANNOT_KIND(Screen, Annot);
KZR_ANNOT_KIND(Watermark, Annot);

// Markup kinds: Text (the note), FreeText, Line, PolyLine and Polygon (a
// closed polyline), Square, Circle, Ink, Caret, Sound, FileAttachment.
KZR_ANNOT_KIND(Text, Markup);
KZR_ANNOT_KIND(FreeText, Markup);
KZR_ANNOT_KIND(Line, Markup);
KZR_ANNOT_KIND(PolyLine, Line);
KZR_ANNOT_KIND(Polygon, PolyLine);
KZR_ANNOT_KIND(Square, Markup);
KZR_ANNOT_KIND(Circle, Markup);
KZR_ANNOT_KIND(Ink, Markup);
KZR_ANNOT_KIND(Caret, Markup);
KZR_ANNOT_KIND(Sound, Markup);
KZR_ANNOT_KIND(FileAttachment, Markup);

#undef KZR_ANNOT_KIND

// Subtype Stamp. It draws rotations that are not quarter turns itself, and
// a new opacity is carried into its normal appearance.
class RubberStamp : public Markup {
public:
    RubberStamp() noexcept = default;
    explicit RubberStamp(SDF::Obj* annot) noexcept : Markup(annot) {}
    explicit RubberStamp(const Annot& annot) noexcept : Markup(annot) {}

    bool SupportsNonStandardRotation() const override;
    // Both opacities, and the normal appearance stream made to draw with
    // them.
    void SetOpacity(double opacity) override;
};

}  // namespace kzr::PDF::Annots
