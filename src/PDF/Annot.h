#pragma once
// kzr::PDF::Annot: a handle on one annotation dictionary of a page, with
// what content placement needs of it: its validity, its normal appearance
// stream, the rectangle it is shown in, and a refresh of its appearance.
//
// Appearance generation belongs to the annotation layer above this one,
// which installs its generator here (SetAppearanceGenerator); without one,
// RefreshAppearance leaves the annotation as it is.
//
// The handle borrows the dictionary (valid while its document lives).
// Failures are kzr::Common::Exception reports of the object layer (a /Rect
// that is no array of numbers, for one).
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot {
public:
    // Annotation flags read here.
    enum Flag : int {
        e_no_zoom = 8,
        e_no_rotate = 16,
    };

    Annot() noexcept = default;
    explicit Annot(SDF::Obj* annot) noexcept : mp_annot(annot) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_annot; }
    // A dictionary (an indirect one not free) with a /Rect.
    bool IsValid() const;
    // The normal appearance: /AP /N when it is a stream; when /N is a
    // dictionary of states, the stream of the state given, else of the
    // annotation's /AS. Null when there is none.
    SDF::Obj* GetAppearance(const char* state = nullptr) const;
    // Regenerates the appearance streams through the installed generator;
    // may throw.
    void RefreshAppearance() const;
    // /F, 0 when missing or not a number.
    int GetFlags() const;
    // The /Rect as shown on the page, normalised. With NoRotate on a
    // rotated page the annotation stays upright about its upper-left
    // corner, so its rectangle turns against the page's rotation.
    Rect GetDisplayRect(SDF::Obj* page) const;

private:
    SDF::Obj* mp_annot = nullptr;
};

// Generates the appearance streams of an annotation.
using AppearanceGenerator = void (*)(SDF::Obj* annot);
// Installs the generator (null removes it); answers the one it replaces.
AppearanceGenerator SetAppearanceGenerator(AppearanceGenerator generator) noexcept;

}  // namespace kzr::PDF
