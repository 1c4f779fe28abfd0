/*
 * Joins one widget to the form's field tree and then refreshes its appearance.
 * UpdateFieldsAndRefreshWidgetAPEntry looks for another leaf with the widget's full name: if there
 * is one, the widget is merged into that field, otherwise AddAsTopLevelField lists it in /Fields
 * where needed and may give it the value the map holds for that name. The caller's map is extended
 * as well as read, so what one call enters is seen by the next call with the same map.
 */
#include "PDF/Annots/FieldTree.h"

#include <cstdint>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/WidgetOnState.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::PDF {

using SDF::Name;
using SDF::Obj;

namespace {

constexpr const char* kUpdateSource = "PDF/PDFDocFDF";
constexpr const char* kUpdateFunction = "UpdateFieldsAndRefreshWidgetAPEntry";

// The first leaf of the form, other than the widget itself, whose full name
// is name; null when there is none.
Obj* FindOtherFieldNamed(SDF::SDFDoc& doc, const UString& name, Obj* widget) {
    const Obj* self = widget->Resolve(true);
    for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) {
        // Without this test a widget already in the tree would find itself and be merged into
        // itself. Both sides are resolved, so the comparison is between objects, not references.
        if (it.Current()->Resolve(true) == self) continue;
        if (GetFullFieldName(it.Current()) == name) return it.Current();
    }
    return nullptr;
}

bool IsListedIn(Obj* array, Obj* node) {
    const Obj* self = node->Resolve(true);
    for (UInt32 i = 0, n = array->Size(); i < n; ++i) {
        Obj* item = array->GetAt(i);
        if (item && item->Resolve(true) == self) return true;
    }
    return false;
}

// The widget's own /FT as a name, or "".
std::string OwnFieldTypeName(Obj* widget) {
    Obj* ft = widget->FindObj(Name("FT"));
    if (ft) ft = ft->Resolve(true);
    return ft && ft->IsName() ? ft->GetName() : std::string();
}

void AddAsTopLevelField(SDF::SDFDoc& doc, Obj* widget, const UString& name, FieldValueMap& values, bool set_values) {
    Obj* fields = GetOrCreateFormFields(doc, kUpdateSource, kUpdateFunction);
    // A widget the tree holds already, below a field or in /Fields, would
    // be listed twice.
    if (!IsFieldDict(widget->FindObj(Name("Parent"))) && !IsListedIn(fields, widget)) fields->PushBack(widget);
    const std::string key = name.ConvertToUtf8();
    const auto found = values.find(key);
    if (found == values.end()) {
        // A name without a value is entered with empty text, which the test below treats as
        // nothing to set when the name comes again.
        values.emplace(key, std::string());
        return;
    }
    const std::string& text = found->second;
    const std::string type = OwnFieldTypeName(widget);
    // Only the widget's own /FT counts; for a type it would inherit, no /V is written.
    if (!set_values || text.empty() || type.empty()) return;
    // A button's value is the name of a state, while the other field types get a text string.
    if (type == "Btn") {
        SDF::PutName(*widget, "V", text);
    } else if (text.size() <= static_cast<std::size_t>(INT32_MAX)) {
        SDF::PutText(*widget, "V", UString(text.data(), static_cast<int>(text.size()), UString::e_utf8));
    }
}

}  // namespace

void UpdateFieldsAndRefreshWidgetAPEntry(SDF::SDFDoc& doc, Obj* widget, FieldValueMap& values, bool set_and_refresh) {
    // A direct widget belongs to the array that holds it and cannot join
    // the form; one of another document cannot be linked.
    if (!IsFieldDict(widget) || !widget->IsIndirect() || !widget->GetDoc() ||
        widget->GetDoc()->GetImpl() != doc.GetImpl()) {
        return;
    }
    const Annot annot(widget);
    if (!annot.IsValid() || annot.GetType() != Annot::e_Widget) return;
    // Read before the merge and the refresh can change the widget; the rename after the refresh
    // needs it.
    const std::string on_state = GetImportedOnState(widget, true);

    const UString name = GetFullFieldName(widget);
    if (Obj* field = FindOtherFieldNamed(doc, name, widget)) {
        Field(field).MergeField(widget, true);
    } else {
        AddAsTopLevelField(doc, widget, name, values, set_and_refresh);
    }
    if (!set_and_refresh) return;
    try {
        AppearanceRefreshOptions options;
        options.SetBool("RefreshExisting", false);
        annot.RefreshAppearance(options, nullptr);
        if (!on_state.empty() && on_state != "Yes") RenameOnState(widget, on_state.c_str());
    } catch (const FieldTypeException& e) {
        Common::Warn({"false", __LINE__, kUpdateSource, kUpdateFunction}, "%s", e.GetMessage());
    } catch (const Common::Exception& e) {
        // Resource failures go on to the caller. Others end as a warning, and the widget stays
        // linked, since the merge or listing above is not undone.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kUpdateSource, kUpdateFunction}, "%s", e.GetMessage());
    }
}

}  // namespace kzr::PDF
