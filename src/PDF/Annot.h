#pragma once
// kzr::PDF::Annot: a handle on one annotation dictionary with what the page
// layer and content placement need of it: its validity, type, rectangle and
// flags, its appearance streams, the rectangle it is shown in, and a refresh
// of its appearance.
//
// Appearance generation belongs to the annotation layer above this one,
// which installs its generator here (SetAppearanceGenerator); without one,
// RefreshAppearance leaves the annotation as it is.
//
// The handle borrows the dictionary (valid while its document lives).
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot {
public:
    enum Type : int {
        e_Text, e_Link, e_FreeText, e_Line, e_Square, e_Circle, e_Polygon, e_Polyline, e_Highlight,
        e_Underline, e_Squiggly, e_StrikeOut, e_Stamp, e_Caret, e_Ink, e_Popup, e_FileAttachment,
        e_Sound, e_Movie, e_Widget, e_Screen, e_PrinterMark, e_TrapNet, e_Watermark, e_3D, e_Redact,
        e_Projection, e_RichMedia, e_Unknown
    };
    // Appearance kinds: the keys "N", "R" and "D" of "AP".
    enum AppearanceKind : int { e_normal, e_rollover, e_down };
    // Bits of "F" by index (GetFlag); GetFlags gives the whole word.
    enum Flag : int { e_invisible, e_hidden, e_print, e_no_zoom, e_no_rotate, e_no_view, e_read_only,
                      e_locked, e_toggle_no_view, e_locked_contents };

    Annot() noexcept = default;
    explicit Annot(SDF::Obj* annot) noexcept : mp_annot(annot) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_annot; }
    // The object exists, is not a free entry and is a dictionary.
    bool IsValid() const;
    // From "Subtype"; e_Unknown when missing or unknown. Fails on an
    // invalid handle.
    int GetType() const;
    // The normalised "Rect"; false (rect untouched) when it is not an array
    // of four finite numbers.
    bool GetRect(Rect& rect) const;
    // The normal appearance: /AP /N when it is a stream; when /N is a
    // dictionary of states, the stream of the state given, else of the
    // annotation's /AS. Null when there is none.
    SDF::Obj* GetAppearance(const char* state = nullptr) const;
    // The stream of an appearance kind for the current state ("AS" picks
    // one of a state dictionary), or null.
    SDF::Obj* GetAppearanceOfKind(int kind) const;
    // Regenerates the appearance streams through the installed generator;
    // may throw.
    void RefreshAppearance() const;
    // /F, 0 when missing or not a number.
    int GetFlags() const;
    // Bit index of "F" (read as an integer; 0 when absent).
    bool GetFlag(int index) const;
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
