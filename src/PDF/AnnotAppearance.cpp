// The appearance streams of an annotation: finding the one to draw, storing
// new ones, and the dictionary entries of a new appearance stream.
#include "PDF/Annot.h"

#include <atomic>
#include <cstdint>

#include "Common/Exception.h"
#include "PDF/AnnotOptions.h"
#include "PDF/DocSupport.h"
#include "PDF/Field.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

std::atomic<const AppearanceFramework*> g_annot_framework{nullptr};

const char* AppearanceKey(int kind) {
    switch (kind) {
        case Annot::e_normal: return "N";
        case Annot::e_rollover: return "R";
        default: return "D";
    }
}

// The whole segment is a decimal integer, optionally signed; false for
// anything else and for values beyond 64 bits.
bool ParseIndex(StringRef segment, Int64& index) {
    const char* p = segment.data();
    const char* end = p + segment.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return false;
    Int64 value = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (value > (INT64_MAX - (*p - '0')) / 10) return false;
        value = value * 10 + (*p - '0');
    }
    index = negative ? -value : value;
    return true;
}

}  // namespace

SDF::Obj* Annot::GetAppearance(int kind, const char* state) const {
    CheckValid("GetAppearance");
    SDF::Obj* ap = mp_annot->FindObj(SDF::Name("AP"));
    if (!ap) return nullptr;
    SDF::Obj* entry = ap->FindObj(SDF::Name(AppearanceKey(kind)));
    if (!entry) return nullptr;
    if (!entry->IsDict()) return state ? nullptr : entry;
    if (state) return entry->FindObj(SDF::Name(state));
    if (const char* current = GetCurrentAppearanceStateName()) return entry->FindObj(SDF::Name(current));
    for (auto it = entry->DictBegin(); it != entry->DictEnd(); ++it) {
        // A Null value counts as absent, as it does for every look-up.
        SDF::Obj* value = it->second;
        return value && !value->IsNull() ? value : nullptr;
    }
    return nullptr;
}

void Annot::SetAppearance(SDF::Obj* form, int kind, const char* state) {
    CheckValid("SetAppearance");
    SDF::Obj* ap = mp_annot->FindObj(SDF::Name("AP"));
    if (!ap) ap = SDF::PutDict(*mp_annot, "AP");
    const char* key = AppearanceKey(kind);
    SDF::Obj* entry = ap->FindObj(SDF::Name(key));
    if (!entry) entry = SDF::PutDict(*ap, key);
    if (state && entry->IsDict()) {
        entry->Put(SDF::Name(state), form);
    } else {
        ap->Put(SDF::Name(key), form);
    }
}

const char* Annot::GetActiveAppearanceState() const {
    CheckValid("GetActiveAppearanceState");
    SDF::Obj* as = mp_annot->FindObj(SDF::Name("AS"));
    return as ? as->GetName() : nullptr;
}

void Annot::GetAppearanceStateList(std::vector<std::string>& states, int kind) const {
    CheckValid("GetAppearanceStateList");
    SDF::Obj* ap = mp_annot->FindObj(SDF::Name("AP"));
    if (!ap) return;
    SDF::Obj* entry = ap->FindObj(SDF::Name(AppearanceKey(kind)));
    if (!entry || !entry->IsDict()) return;
    for (auto it = entry->DictBegin(); it != entry->DictEnd(); ++it) {
        const char* key = it->first->GetName();
        SDF::Obj* value = it->second;
        if ((value && value->IsStream()) || IsOffStateName(key)) states.emplace_back(key);
    }
}

const AppearanceFramework* SetAppearanceFramework(const AppearanceFramework* framework) noexcept {
    return g_annot_framework.exchange(framework);
}

const AppearanceFramework* GetAppearanceFramework() noexcept { return g_annot_framework.load(); }

void Annot::RefreshAppearance() const { RefreshAppearanceForRendering(false, nullptr); }

void Annot::RefreshAppearance(AppearanceRefreshOptions& options, SDF::Obj* target) const {
    const AppearanceFramework* framework = g_annot_framework.load();
    if (framework && framework->refresh) framework->refresh(*this, options, target);
}

void Annot::RefreshAppearance(AppearanceRefreshOptions& options) const { RefreshAppearance(options, nullptr); }

void Annot::RefreshAppearanceForRendering(bool active_only, SDF::Obj* target) const {
    AppearanceRefreshOptions options;
    options.SetBool("ActiveOnly", active_only);
    RefreshAppearance(options, target);
}

void Annot::RotateAppearance(SDF::Obj* stream, double angle) const {
    const AppearanceFramework* framework = g_annot_framework.load();
    if (framework && framework->rotate) framework->rotate(*this, stream, angle);
}

void AddDefaultApp(SDF::Obj* stream, const Rect& bbox) {
    if (!stream) {
        Common::ReportText({"appini", __LINE__, "PDF/Annot", "AddDefaultApp"},
                           " Annot::AddDefaultApp(): argument is a 0 pointer.");
    }
    SDF::PutName(*stream, "Subtype", "Form");
    SDF::PutNumberByName(*stream, "FormType", 1);
    SDF::PutName(*stream, "Type", "XObject");
    SDF::PutRect(*stream, "BBox", bbox.x1, bbox.y1, bbox.x2, bbox.y2);
}

Common::Matrix2D GetAppearanceMatrix(const Annot& annot) {
    FormMatrix matrix;
    if (SDF::Obj* appearance = annot.GetAppearance()) {
        if (SDF::Obj* array = appearance->FindObj(SDF::Name("Matrix"))) MatrixFromArrayInto(matrix, array);
    }
    return matrix.m_matrix;
}

Rect GetAppearanceBBox(const Annot& annot, SDF::Obj* target) {
    if (SDF::Obj* appearance = annot.GetAppearance()) {
        if (SDF::Obj* bbox = appearance->FindObj(SDF::Name("BBox"))) {
            Rect bound(bbox);
            Rect rect(bound.x1, bound.y1, bound.x2, bound.y2);
            rect.Normalize();
            return rect;
        }
    }
    return annot.GetTargetRect(target);
}

SDF::Obj* FindObjWithPath(SDF::Obj* container, StringRef path) {
    if (!container || !container->IsContainer()) SDF::IllegalFunctionException("FindObjWithPath");
    SDF::Obj* current = container;
    for (StringRef segment : path.Trim('/').Split('/')) {
        if (!current) break;
        if (segment.size() == 0) continue;
        if (current->IsArray()) {
            Int64 index = 0;
            if (!ParseIndex(segment, index)) return nullptr;
            // A negative index fails in the array's own bounds check.
            if (index < 0) return current->GetAt(static_cast<UInt32>(-1));
            if (index >= static_cast<Int64>(current->Size())) return nullptr;
            current = current->GetAt(static_cast<UInt32>(index));
        } else if (current->IsDict() || current->IsStream()) {
            current = current->FindObj(SDF::Name(segment));
        } else {
            return nullptr;
        }
    }
    return current;
}

}  // namespace kzr::PDF
