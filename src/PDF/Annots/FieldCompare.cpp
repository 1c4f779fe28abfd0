#include "PDF/Annots/FieldCompare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

// The value an entry stands for: null for a missing or free entry.
const Obj* FieldCompareValue(const Obj* obj) {
    if (!obj || (obj->IsIndirect() && obj->IsFree())) return nullptr;
    return obj->Resolve(true);
}

bool FieldCompareIsString(const Obj* obj) {
    obj = FieldCompareValue(obj);
    return obj && obj->IsString();
}

std::string FieldCompareNameText(const Obj* obj) {
    obj = FieldCompareValue(obj);
    return obj && obj->IsName() ? std::string(obj->GetName()) : std::string();
}

// The entry of first found up its /Parent chain; null for a first that is
// no field dictionary, so that a callback never fails on a missing side.
Obj* InheritedOf(Obj* first, const char* key) {
    if (!IsFieldDict(first)) return nullptr;
    Obj* node = first;
    return FindInheritableAttribute(node, key);
}

Obj* OwnOf(Obj* second, const char* key) { return IsFieldDict(second) ? second->FindObj(Name(key)) : nullptr; }

// /Ff as written in files: a number rounded half up and truncated toward
// zero to its low 32 bits; 0 when missing, no number, or out of range.
UInt32 FieldCompareFlagWord(const Obj* value) {
    value = FieldCompareValue(value);
    if (!value || !value->IsNumber()) return 0;
    const double v = std::trunc(value->GetNumber() + 0.5);
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(v)));
}

// first's field-level key against second's own by ValuesEqual; a missing
// side agrees when the other is empty by the test.
bool FieldLevelSameOrEmpty(Obj* first, Obj* second, const char* key, bool (*empty)(const Obj*)) {
    const Obj* a = FieldCompareValue(FindFieldLevelAttribute(first, key));
    const Obj* b = FieldCompareValue(OwnOf(second, key));
    if (a && b) return ValuesEqual(a, b);
    const Obj* one = a ? a : b;
    return !one || empty(one);
}

}  // namespace

// Text views ------------------------------------------------------------------

bool TextValuesEqual(const Obj* a, const Obj* b) {
    if (FieldCompareIsString(a) && FieldCompareIsString(b)) {
        UString ta;
        UString tb;
        FieldCompareValue(a)->GetAsPDFText(ta);
        FieldCompareValue(b)->GetAsPDFText(tb);
        return ta == tb || ta.EqualsIgnoringLineEnds(tb);
    }
    return ValuesEqual(a, b);
}

bool IsEmptyText(const Obj* obj) { return FieldCompareIsString(obj) && GetStringTextUtf8(obj).empty(); }

bool IsEmptyValue(const Obj* obj) {
    obj = FieldCompareValue(obj);
    if (!obj) return false;
    if (obj->IsString()) return IsEmptyText(obj);
    if (obj->IsName()) return obj->GetName()[0] == '\0';
    if (obj->IsArray()) return obj->Size() == 0;
    return false;
}

std::string GetStringTextUtf8(const Obj* obj) {
    obj = FieldCompareValue(obj);
    if (!obj || !obj->IsString()) return std::string();
    UString text;
    obj->GetAsPDFText(text);
    return text.ConvertToUtf8();
}

std::string GetNumberText(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

const char* GetBoolText(bool value) noexcept { return value ? "true" : "false"; }

std::string GetPlainText(const Obj* obj) {
    if (FieldCompareIsString(obj)) return GetStringTextUtf8(obj);
    return FieldCompareNameText(obj);
}

std::string GetSummaryText(const Obj* obj) {
    obj = FieldCompareValue(obj);
    if (!obj) return std::string();
    if (obj->IsString()) return GetStringTextUtf8(obj);
    if (obj->IsNumber()) return GetNumberText(obj->GetNumber());
    if (obj->IsName()) return obj->GetName();
    if (obj->IsStream()) return GetFieldValueStreamData(*obj);
    return std::string();
}

// Callbacks -------------------------------------------------------------------

bool SameFieldQuadding(Obj* first, Obj* second) {
    const Obj* a = FieldCompareValue(InheritedOf(first, "Q"));
    const Obj* b = FieldCompareValue(OwnOf(second, "Q"));
    if (a && b) return ValuesEqual(a, b);
    const Obj* one = a ? a : b;
    if (!one) return true;
    return one->IsNumber() && std::trunc(one->GetNumber()) == 0.0;
}

bool SameFieldType(Obj* first, Obj* second) {
    const Obj* a = FieldCompareValue(InheritedOf(first, "FT"));
    const Obj* b = FieldCompareValue(OwnOf(second, "FT"));
    if (a && b) return ValuesEqual(a, b);
    return !a && !b;
}

bool SameFieldTooltip(Obj* first, Obj* second) {
    return FieldLevelSameOrEmpty(first, second, "TU", &IsEmptyText);
}

bool SameFieldDefaultValue(Obj* first, Obj* second) {
    const Obj* a = FieldCompareValue(FindFieldLevelAttribute(first, "DV"));
    const Obj* b = FieldCompareValue(OwnOf(second, "DV"));
    if (a && b) {
        if (a->IsString() && b->IsString()) return TextValuesEqual(a, b);
        return GetSummaryText(a) == GetPlainText(b);
    }
    const Obj* one = a ? a : b;
    return !one || IsEmptyValue(one);
}

unsigned FieldFlagsCompareMask(const char* field_type) noexcept {
    if (!field_type) return 0;
    // Bits 0-2 (read-only, required, no-export) and those of each type's own
    // flags that change what the field is or does.
    if (std::strcmp(field_type, "Btn") == 0) return 0x201C007;
    if (std::strcmp(field_type, "Tx") == 0) return 0x3D03007;
    if (std::strcmp(field_type, "Ch") == 0) return 0x46E007;
    if (std::strcmp(field_type, "Sig") == 0) return 7;
    return 0;
}

bool SameFieldFlags(Obj* first, Obj* second) {
    Obj* a = FindFieldLevelAttribute(first, "Ff");
    Obj* b = OwnOf(second, "Ff");
    const UInt32 differing = FieldCompareFlagWord(a) ^ FieldCompareFlagWord(b);
    const std::string type = FieldCompareNameText(InheritedOf(first, "FT"));
    const unsigned mask = FieldFlagsCompareMask(type.c_str());
    if (mask == 0) return FieldCompareValue(a) == FieldCompareValue(b);
    return (differing & mask) == 0;
}

bool SameFieldName(Obj* first, Obj* second) {
    Obj* a = InheritedOf(first, "T");
    Obj* b = OwnOf(second, "T");
    if (FieldCompareValue(a) && FieldCompareIsString(a) && FieldCompareIsString(b)) {
        UString b_text;
        FieldCompareValue(b)->GetAsPDFText(b_text);
        return GetFullFieldName(first) == b_text;
    }
    if (FieldCompareValue(a)) return IsEmptyText(a);
    if (FieldCompareValue(b)) return IsEmptyText(b);
    return true;
}

bool SameFieldMaxLen(Obj* first, Obj* second) { return Field(first).GetMaxLen() == Field(second).GetMaxLen(); }

bool SameFieldOptions(Obj* first, Obj* second) {
    return FieldLevelSameOrEmpty(first, second, "Opt", &IsEmptyValue);
}

bool AlwaysSame(Obj*, Obj*) { return true; }

bool HasLineEndings(int annot_type, Obj* annot) {
    switch (annot_type) {
        case Annot::e_Line:
        case Annot::e_Polyline:
            return true;
        case Annot::e_FreeText:
            return IsFieldDict(annot) && FieldCompareNameText(annot->FindObj(Name("IT"))) == "FreeTextCallout";
        default:
            return false;
    }
}

}  // namespace kzr::PDF
