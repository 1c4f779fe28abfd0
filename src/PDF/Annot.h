#pragma once
// kzr::PDF::Annot: a thin handle on one annotation dictionary with the reads
// the document layer needs to place an appearance (type, rectangle, flags,
// appearance streams). The annotation classes with editing and appearance
// generation sit above the content module.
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
    // Bits of "F" by index.
    enum Flag : int { e_invisible, e_hidden, e_print, e_no_zoom, e_no_rotate, e_no_view, e_read_only,
                      e_locked, e_toggle_no_view, e_locked_contents };

    Annot() noexcept = default;
    explicit Annot(SDF::Obj* annot) noexcept : mp_obj(annot) {}

    SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
    // The object exists, is not a free entry and is a dictionary.
    bool IsValid() const;
    // From "Subtype"; e_Unknown when missing or unknown. Fails on an
    // invalid handle.
    int GetType() const;
    // The normalised "Rect"; false (rect untouched) when it is not an array
    // of four finite numbers.
    bool GetRect(Rect& rect) const;
    // The stream of the kind for the current state ("AS" picks one of a
    // state dictionary), or null.
    SDF::Obj* GetAppearance(int kind = e_normal) const;
    // Bit index of "F" (read as an integer; 0 when absent).
    bool GetFlag(int index) const;

private:
    SDF::Obj* mp_obj = nullptr;
};

}  // namespace kzr::PDF
