#include "PDF/Annot.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/DocSupport.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

std::atomic<AppearanceGenerator> g_generator{nullptr};

const char* const kAnnotTypeNames[] = {
    "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Widget",
    "Screen", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact", "Projection", "RichMedia"};


SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict ? dict->Resolve(true) : nullptr;
    return value && (value->IsDict() || value->IsStream()) ? value->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace

AppearanceGenerator SetAppearanceGenerator(AppearanceGenerator generator) noexcept {
    return g_generator.exchange(generator);
}

bool Annot::IsValid() const {
    if (!mp_annot) return false;
    if (mp_annot->IsIndirect() && mp_annot->IsFree()) return false;
    SDF::Obj* dict = ResolvedObj(mp_annot);
    return dict && dict->IsDict();
}

SDF::Obj* Annot::GetAppearance(const char* state) const {
    SDF::Obj* normal = Entry(Entry(mp_annot, "AP"), "N");
    if (!normal) return nullptr;
    if (normal->IsStream()) return normal;
    if (!normal->IsDict()) return nullptr;
    SDF::Obj* chosen = nullptr;
    if (state) {
        chosen = Entry(normal, state);
    } else if (SDF::Obj* as = Entry(mp_annot, "AS"); as && as->IsName()) {
        chosen = Entry(normal, as->GetName());
    }
    return chosen && chosen->IsStream() ? chosen : nullptr;
}

void Annot::RefreshAppearance() const {
    if (AppearanceGenerator generator = g_generator.load()) generator(mp_annot);
}

int Annot::GetFlags() const {
    SDF::Obj* flags = Entry(mp_annot, "F");
    if (!flags || !flags->IsNumber()) return 0;
    const double value = flags->GetNumber();
    // Flags are bits of a 32-bit integer.
    if (!std::isfinite(value) || value < 0 || value > 4294967295.0) return 0;
    return static_cast<int>(static_cast<UInt32>(value));
}

Rect Annot::GetDisplayRect(SDF::Obj* page) const {
    Rect rect(Entry(mp_annot, "Rect"));
    rect.Normalize();
    const int turns = page ? Page::GetRotation(page) : 0;
    if (!(GetFlags() & (1 << e_no_rotate)) || turns == 0) return rect;
    // Turn the rectangle about its upper-left corner (x1, y2) by the page's
    // quarter turns, counter-clockwise, which undoes the clockwise display
    // rotation of the page.
    const double w = rect.Width();
    const double h = rect.Height();
    const double x = rect.x1;
    const double y = rect.y2;
    switch (turns) {
        case 1: return Rect(x, y, x + h, y + w);
        case 2: return Rect(x - w, y, x, y + h);
        default: return Rect(x - h, y - w, x, y);
    }
}

int Annot::GetType() const {
    if (!IsValid()) {
        Common::ReportText({"this->IsValid()", __LINE__, "PDF/Annot", "GetType"}, "Operation on invalid object");
    }
    SDF::Obj* subtype = ResolvedEntry(mp_annot, "Subtype");
    if (!subtype || !subtype->IsName()) return e_Unknown;
    for (int i = 0; i < e_Unknown; ++i) {
        if (std::strcmp(subtype->GetName(), kAnnotTypeNames[i]) == 0) return i;
    }
    return e_Unknown;
}

bool Annot::GetRect(Rect& rect) const { return ReadFiniteRect(ResolvedEntry(mp_annot, "Rect"), rect); }

SDF::Obj* Annot::GetAppearanceOfKind(int kind) const {
    static const char* const kKeys[] = {"N", "R", "D"};
    if (kind < e_normal || kind > e_down) return nullptr;
    SDF::Obj* appearance = ResolvedEntry(ResolvedEntry(mp_annot, "AP"), kKeys[kind]);
    if (!appearance) return nullptr;
    if (appearance->IsStream()) return appearance;
    if (!appearance->IsDict()) return nullptr;
    SDF::Obj* state = ResolvedEntry(mp_annot, "AS");
    if (!state || !state->IsName()) return nullptr;
    SDF::Obj* chosen = ResolvedObj(appearance->FindObj(SDF::Name(state->GetName())));
    return chosen && chosen->IsStream() ? chosen : nullptr;
}

bool Annot::GetFlag(int index) const {
    if (index < 0 || index > 31) return false;
    SDF::Obj* flags = ResolvedEntry(mp_annot, "F");
    if (!flags || !flags->IsNumber()) return false;
    const double value = flags->GetNumber();
    // Integers are cut toward zero; out-of-range values carry no flags.
    if (!(value >= -2147483648.0 && value <= 4294967295.0)) return false;
    const UInt32 bits = value < 0 ? static_cast<UInt32>(static_cast<Int32>(value)) : static_cast<UInt32>(value);
    return (bits >> index) & 1u;
}

}  // namespace kzr::PDF
