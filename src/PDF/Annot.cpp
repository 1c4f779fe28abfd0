#include "PDF/Annot.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/DocSupport.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

const char* const kAnnotTypeNames[] = {
    "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Widget",
    "Screen", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact", "Projection", "RichMedia"};

}  // namespace

bool Annot::IsValid() const {
    if (!mp_obj) return false;
    if (mp_obj->IsIndirect() && mp_obj->IsFree()) return false;
    SDF::Obj* dict = ResolvedObj(mp_obj);
    return dict && dict->IsDict();
}

int Annot::GetType() const {
    if (!IsValid()) {
        Common::ReportText({"this->IsValid()", __LINE__, "PDF/Annot", "GetType"}, "Operation on invalid object");
    }
    SDF::Obj* subtype = ResolvedEntry(mp_obj, "Subtype");
    if (!subtype || !subtype->IsName()) return e_Unknown;
    for (int i = 0; i < e_Unknown; ++i) {
        if (std::strcmp(subtype->GetName(), kAnnotTypeNames[i]) == 0) return i;
    }
    return e_Unknown;
}

bool Annot::GetRect(Rect& rect) const { return ReadFiniteRect(ResolvedEntry(mp_obj, "Rect"), rect); }

SDF::Obj* Annot::GetAppearance(int kind) const {
    static const char* const kKeys[] = {"N", "R", "D"};
    if (kind < e_normal || kind > e_down) return nullptr;
    SDF::Obj* appearance = ResolvedEntry(ResolvedEntry(mp_obj, "AP"), kKeys[kind]);
    if (!appearance) return nullptr;
    if (appearance->IsStream()) return appearance;
    if (!appearance->IsDict()) return nullptr;
    SDF::Obj* state = ResolvedEntry(mp_obj, "AS");
    if (!state || !state->IsName()) return nullptr;
    SDF::Obj* chosen = ResolvedObj(appearance->FindObj(SDF::Name(state->GetName())));
    return chosen && chosen->IsStream() ? chosen : nullptr;
}

bool Annot::GetFlag(int index) const {
    if (index < 0 || index > 31) return false;
    SDF::Obj* flags = ResolvedEntry(mp_obj, "F");
    if (!flags || !flags->IsNumber()) return false;
    const double value = flags->GetNumber();
    // Integers are cut toward zero; out-of-range values carry no flags.
    if (!(value >= -2147483648.0 && value <= 4294967295.0)) return false;
    const UInt32 bits = value < 0 ? static_cast<UInt32>(static_cast<Int32>(value)) : static_cast<UInt32>(value);
    return (bits >> index) & 1u;
}

}  // namespace kzr::PDF
