/*
 * Reads a widget's /MK, fills in the form dictionary of its appearance and stores a line's caption
 * offsets. The colour and rotation readers go through GetMKDict without create, so they leave the
 * annotation unchanged but fail as it does when given no dictionary. InitWidgetFormDict builds on
 * the rotation reader. The two caption setters share one helper and differ only in the index, so
 * they may be called in either order.
 */
#include "PDF/AnnotsUtil.h"

#include <cmath>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr const char* kSourceFile = "PDF/Annots/AnnotsUtil";

// Element index of /CO: the array is made or mended to hold two numbers, so
// that a short or odd /CO from a file is never read past its end.
void SetCaptionOffsetAt(SDF::Obj& line, UInt32 index, const char* text) {
    // strtod stops at the first character that does not fit: "12.5pt" gives 12.5 and "abc" gives
    // 0. A null text gives 0 too, which is finite, so the warning below never prints a null.
    double value = text ? std::strtod(text, nullptr) : 0.0;
    if (!std::isfinite(value)) {
        Common::Warn({"std::isfinite(value)", __LINE__, kSourceFile, "SetCaptionOffset"},
                     "Caption offset %s is no finite number: 0 is stored", text);
        value = 0.0;
    }
    SDF::Obj* co = line.FindObj(SDF::Name("CO"));
    if (!co || !co->IsArray()) co = SDF::PutArray(line, "CO");
    while (co->Size() < 2) SDF::PushBackNumber(*co, 0.0);
    SDF::Obj* item = co->GetAt(index);
    // Only a direct number is changed in place. A referenced one may be shared with other objects,
    // so the reference is replaced instead.
    if (item && !item->IsIndirect() && item->IsNumber()) {
        item->SetNumber(value);
        return;
    }
    // Erasing and inserting at the same index leaves the other offset where it was.
    co->EraseAt(index);
    SDF::InsertNumber(*co, index, value);
}

}  // namespace

SDF::Obj* GetMKDict(SDF::Obj* annot_dict, bool create) {
    if (!annot_dict || !annot_dict->IsDict()) {
        Common::ReportText({"an_obj && an_obj->IsDict()", __LINE__, kSourceFile, "GetMKDict"},
                           "operation on invalid object");
    }
    SDF::Obj* mk = annot_dict->FindObj(SDF::Name("MK"));
    if ((mk && mk->IsDict()) || !create) return mk;
    mk = SDF::PutDict(*annot_dict, "MK");
    if (!mk || !mk->IsDict()) {
        Common::ReportText({"mk && mk->IsDict()", __LINE__, kSourceFile, "GetMKDict"},
                           "could not create a field inside annotation dictionary");
    }
    return mk;
}

Common::ColorComponents GetMKColor(SDF::Obj* annot_dict, const char* key) {
    Common::ColorComponents color;
    SDF::Obj* mk = GetMKDict(annot_dict, false);
    SDF::Obj* array = mk ? mk->FindObj(SDF::Name(key)) : nullptr;
    if (!array || !array->IsArray()) return color;
    // Four components at most: no colour space of /MK has more.
    const UInt32 n = array->Size() < 4 ? array->Size() : 4;
    // The number of components is not passed on: gray [0.5] and RGB [0.5 0 0] both give (0.5, 0,
    // 0, 0). A caller that must tell them apart needs the array's size.
    for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<int>(i), array->GetAt(i)->GetNumber());
    return color;
}

double GetMKRotation(SDF::Obj* widget) {
    SDF::Obj* mk = GetMKDict(widget, false);
    SDF::Obj* r = (mk && mk->IsDict()) ? mk->FindObj(SDF::Name("R")) : nullptr;
    if (!r) return 0.0;
    const double value = r->GetNumber();
    // The comparison is exact and nothing is reduced to a full turn: -90 and 450 both give 0.
    return (value == 90.0 || value == 180.0 || value == 270.0) ? value : 0.0;
}

SDF::Obj* InitWidgetFormDict(SDF::Obj& form_dict, SDF::Obj* widget, double w, double h) {
    const double r = GetMKRotation(widget);
    Common::Matrix2D matrix(1, 0, 0, 1, 0, 0);
    if (r == 90.0) {
        matrix = Common::Matrix2D(0, 1, -1, 0, h, 0);
    } else if (r == 180.0) {
        matrix = Common::Matrix2D(-1, 0, 0, -1, w, h);
    } else if (r == 270.0) {
        matrix = Common::Matrix2D(0, -1, 1, 0, 0, w);
    }
    SDF::Obj* array = SDF::PutMatrix(form_dict, "Matrix", matrix);
    SDF::PutNumberByName(form_dict, "FormType", 1);
    SDF::PutName(form_dict, "Type", "XObject");
    SDF::PutName(form_dict, "Subtype", "Form");
    // A quarter turn swaps the sides: a widget of 100 by 20 gets the box [0 0 20 100], which the
    // matrix turns to 100 wide and 20 high. Box and matrix must therefore use the same r.
    const bool turned = r == 90.0 || r == 270.0;
    SDF::PutRect(form_dict, "BBox", 0, 0, turned ? h : w, turned ? w : h);
    return array;
}

void SetCaptionOffsetH(SDF::Obj& line, const char* text) { SetCaptionOffsetAt(line, 0, text); }
void SetCaptionOffsetV(SDF::Obj& line, const char* text) { SetCaptionOffsetAt(line, 1, text); }

}  // namespace kzr::PDF::Annots
