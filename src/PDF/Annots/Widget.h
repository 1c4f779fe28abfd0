#pragma once
// kzr::PDF::Annots::Widget: a widget annotation, the visible part of a form
// field, with its link to the field, the caption of a button, and the
// default appearance its text is drawn with. Also the removal of font
// selections from a default-appearance text, and what highlight a viewer
// gives a widget.
#include <string>

#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

class Widget : public Annot {
public:
    Widget() noexcept : Annot(nullptr) {}
    explicit Widget(SDF::Obj* annot) noexcept : Annot(annot) {}
    explicit Widget(const Annot& annot) noexcept : Annot(annot.GetSDFObj()) {}

    // The field handle over the widget's own dictionary (a merged field
    // and widget, or a kid of its field). Fails ("Operation on invalid
    // object") on an invalid handle.
    Field GetField() const;
    // /MK /CA when it is a string; empty otherwise.
    UString GetNormalCaption() const;
    // The field's /DA (inherited, else the form's) as text; "/Helv 0 Tf 0 g "
    // without one. Fails on an invalid handle.
    UString GetDefaultAppearance() const;

    // The widget's appearance by its field's type (WidgetRefresh.cpp).
    void RefreshAppearanceImpl(const AppearanceRefreshOptions* options) override;
};

// What highlight a widget gets.
struct WidgetHighlightInfo {
    // 0 none, 1 a field the user can fill in, 2 an unsigned signature field.
    unsigned kind : 2;
    bool required;  // the field carries e_required
    bool combo;     // a choice field with e_combo
};

// Kind 0 for what is no widget, a widget whose field has no type, a
// read-only field and a signed signature field.
WidgetHighlightInfo GetWidgetHighlightInfo(const Annot& annot);

// Entries of the array under key ("BC" border, "BG" background colour) of
// the widget's /MK; 0 without /MK (none is made), without the key, or when
// the value is no array.
int GetMKColorComponentCount(SDF::Obj* widget, const char* key);

// Removes every font selection ("/Name size Tf") from a default-appearance
// text and makes a non-empty text start and end with white space. A " Tf"
// followed by anything but white space ends the removal; one with no "/"
// before it is passed over.
void StripFontFromDA(std::string& da);

}  // namespace kzr::PDF::Annots
