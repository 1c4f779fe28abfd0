// The XFDF merge. PDFDoc::MergeXFDF is declared with the document (PDF/
// PDFDoc.h) but defined here: it drives the XFDF reader of this module,
// which sits above PDF in the layers.
#include "FDF/XFDFMerge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "FDF/XFDFMergeAnnot.h"
#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/AnnotName.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Destination.h"
#include "PDF/FieldEventState.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageEdit.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjText.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveRollback.h"
#include "SDF/Str.h"

namespace kzr::FDF {

using PDF::Annot;
using PDF::Field;
using PDF::PDFDoc;
using SDF::Name;
using SDF::Obj;

namespace {

constexpr UInt64 kXFDFMergeFileBuffer = 65536;
// What a widget's XFDF name and its index among its field's widgets are
// joined with.
constexpr const char* kXFDFMergeWidgetSeparator = "....";

bool XFDFMergeIsDict(Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// Objects compared by the entry that holds them, whether reached through a
// reference or as the entry itself.
Obj* XFDFMergeIdentity(Obj* obj) {
    if (!obj) return nullptr;
    if (SDF::Indirect* entry = obj->GetIndirect()) return entry;
    return obj;
}

Common::CountedRef<SDF::SDFDoc> CreateScratchFDFDoc() {
    Common::CountedRef<SDF::SDFDoc> doc(new SDF::SDFDoc());
    Obj* trailer = doc->GetTrailer();
    if (Obj* info = trailer->FindObj(Name("Info")); XFDFMergeIsDict(info)) {
        for (const char* key : {"Producer", "CreationDate", "ModDate"}) info->Erase(Name(key));
    }
    trailer->Erase(Name("Info"));
    SDF::Indirect* root = SDF::SDFDoc::CreateIndirectDict(*doc);
    SDF::PutDict(*root, "FDF");
    trailer->Put(Name("Root"), root);
    return doc;
}

// The name the merge knows an annotation of the document by: its "NM", else
// the name derived for it (not stored).
std::string ExistingAnnotName(Obj* annot) {
    if (Obj* nm = annot->FindObj(Name("NM"))) return ObjAsUTF8(nm);
    return PDF::GenerateName(annot, PDF::kAnnotNameFromDocId);
}

// Position of the widget among its field's widgets, by object number; -1
// when it is not one of them.
Int32 GetWidgetIndex(const Field& field, Obj* widget) {
    const std::vector<Obj*> widgets = field.GetWidgets();
    const UInt32 number = widget->GetObjNum();
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i]->GetObjNum() == number) return Int32(i);
    }
    return -1;
}

std::string WidgetMergeName(std::string name, UInt32 index) {
    if (index != 0) name += kXFDFMergeWidgetSeparator + std::to_string(index);
    return name;
}

// The name a widget of the document is matched under: its field's full name
// and its index among the field's widgets.
std::string ExistingWidgetName(Obj* widget) {
    const Field field = PDF::Annots::Widget(widget).GetField();
    const Field actual = field.GetActualField();
    Obj* node = actual.GetSDFObj() ? actual.GetSDFObj() : widget;
    const Int32 index = GetWidgetIndex(Field(node), widget);
    return WidgetMergeName(PDF::GetFullFieldName(node).ConvertToUtf8(), index > 0 ? UInt32(index) : 0);
}

// Where a search found an annotation, and the last page it could read.
struct XFDFAnnotMatch {
    Obj* m_annot = nullptr;
    Obj* m_page = nullptr;
    Int32 m_page_num = 0;
    Int32 m_index = -1;
    Obj* m_last_page = nullptr;
    Int32 m_last_page_num = 0;
};

// The page at a number, or null when a damaged tree cannot give it.
Obj* XFDFMergePageAt(SDF::SDFDoc& doc, Int32 number) {
    try {
        Obj* page = PDFDoc::GetPage(doc, number).GetSDFObj();
        return PDF::Page::IsValid(page) || (page && page->IsDummyPage()) ? page : nullptr;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return nullptr;
    }
}

// The page's "Annots" when it is an array.
Obj* XFDFMergeAnnotsOf(Obj* page) {
    Obj* annots = page ? PDF::Page::GetAnnotsArray(page) : nullptr;
    if (!annots || annots->IsFree() || !annots->IsArray()) return nullptr;
    return annots;
}

// The first annotation named name on the page (target_page >= 1) or on any
// page in order; widgets_only compares widgets under their field names.
void FindAnnotByName(SDF::SDFDoc& doc, const std::string& name, bool widgets_only, Int32 target_page,
                     XFDFAnnotMatch& match) {
    const Int32 first = target_page >= 1 ? target_page : 1;
    const Int32 last = target_page >= 1 ? target_page : PDFDoc::GetPageCount(doc);
    for (Int32 number = first; number <= last; ++number) {
        Obj* page = XFDFMergePageAt(doc, number);
        if (!page) continue;
        match.m_last_page = page;
        match.m_last_page_num = number;
        Obj* annots = XFDFMergeAnnotsOf(page);
        if (!annots) continue;
        for (UInt32 i = 0; i < annots->Size(); ++i) {
            Obj* annot = annots->GetAt(i);
            if (!Annot(annot).IsValid()) continue;
            std::string existing;
            if (widgets_only) {
                if (Annot(annot).GetType() != Annot::e_Widget) continue;
                existing = ExistingWidgetName(annot);
            } else {
                existing = ExistingAnnotName(annot);
            }
            if (existing == name) {
                match.m_annot = annot;
                match.m_page = page;
                match.m_page_num = number;
                match.m_index = Int32(i);
                return;
            }
        }
    }
}

// A placeholder page at the number becomes a blank page of its own.
Obj* ReplaceDummyPage(SDF::SDFDoc& doc, Int32 number) {
    Obj* page = XFDFMergePageAt(doc, number);
    if (!page || !page->IsDummyPage()) return page;
    SDF::Indirect* blank = PDF::CreateBlankPageDict(doc, PDF::Rect(0, 0, 612, 792));
    PDF::PageIterator where = PDFDoc::GetPageIterator(doc, number);
    PDF::IMPL_KZR_PDFDocPageRemove(where);
    PDF::PageIterator at = PDFDoc::GetPageIterator(doc, number);
    PDFDoc::PageInsert(doc, at, PDF::Page(blank));
    return XFDFMergePageAt(doc, number);
}

// Takes the annotation (and its popup, unless another annotation shares
// it) off the page.
void RemoveAnnotWithPopup(Obj* page, Obj* annot, int depth = 0) {
    Obj* annots = XFDFMergeAnnotsOf(page);
    if (!annots) return;
    Obj* popup = annot->FindObj(Name("Popup"));
    if (popup && !XFDFMergeIsDict(popup)) popup = nullptr;
    Int32 index = -1;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
        Obj* entry = annots->GetAt(i);
        if (entry->IsEqual(annot)) {
            if (index < 0) {
                annot->Erase(Name("P"));
                annot->Erase(Name("Rotate"));
                index = Int32(i);
            }
        } else if (popup && XFDFMergeIsDict(entry)) {
            Obj* other = entry->FindObj(Name("Popup"));
            if (other && other->IsEqual(popup)) popup = nullptr;
        }
    }
    if (index >= 0) annots->EraseAt(UInt32(index));
    if (popup && depth == 0 && !popup->FindObj(Name("Popup"))) RemoveAnnotWithPopup(page, popup, depth + 1);
}

bool IsNotButton(Field::Type type) { return type > Field::e_radio; }

// A widget kid's own /V under a field that was just given a value is stale;
// left there, the appearance refresh that NeedAppearances asks for would
// take it for the field's value when the document is opened again.
void EraseWidgetValues(Obj* terminal) {
    Obj* kids = terminal->FindObj(Name("Kids"));
    if (!kids || kids->IsFree() || !kids->IsArray()) return;
    for (UInt32 i = 0, n = kids->Size(); i < n; ++i) {
        Obj* kid = kids->GetAt(i);
        if (XFDFMergeIsDict(kid) && !kid->FindObj(Name("T")) && kid->FindObj(Name("V"))) kid->Erase(Name("V"));
    }
}

// The value through the form's script events when they apply (the glue
// above this module decides, through its hook), else set directly; state
// gets the fields whose value changed.
void SetFieldValueWithEvents(PDF::FieldEventState& state, const Field& field, Obj* object, Obj* terminal,
                             bool empty_button) {
    state = PDF::FieldEventState();
    const PDF::FormScriptHooks* hooks = PDF::GetFormScriptHooks();
    bool listed = false;
    if (hooks && hooks->set_field_value_with_events && hooks->set_field_value_with_events(field, object, state)) {
        for (const PDF::FieldHandle& handle : state.m_fields) listed = listed || handle.mp_field == field.GetSDFObj();
        if (empty_button && listed) SDF::PutString(*terminal, "V", "");
        return;
    }
    Obj* old = terminal->FindObj(Name("V"));
    const bool was_empty = old && old->IsString() && old->Size() == 0;
    bool changed = PDF::SetValue(field, object, true);
    if (empty_button) {
        // The field layer keeps button values as names; an empty one stays
        // the empty string it was given, no name of a state.
        changed = changed || !was_empty;
        SDF::PutString(*terminal, "V", "");
    }
    if (changed) state.m_fields.PushBack(PDF::FieldHandle(field.GetSDFObj()));
}

// Sets one field's value from the XFDF text (B.3 to B.6).
void ApplyFieldValue(XFDFMergeContext& context, Obj* node, const UString& value) {
    if (node->FindObj(Name("Kids")) && !node->FindObj(Name("FT")) && value.Empty()) return;
    const Field field(node);
    Field::Type type;
    try {
        type = field.GetType();
    } catch (const PDF::FieldTypeException&) {
        // A node without a type anywhere up its chain holds no value.
        return;
    }
    if (type == Field::e_signature) return;
    const bool button = type == Field::e_check || type == Field::e_radio;
    std::unique_ptr<Obj> object;
    if (button) {
        // An empty value selects no state: the widgets show Off.
        object.reset(new SDF::Name(value.Empty() ? "Off" : value.ConvertToUtf8().c_str()));
    } else {
        object.reset(new SDF::Str(value));
    }
    PDF::FieldEventState state;
    const Field actual = field.GetActualField();
    Obj* terminal = actual.GetSDFObj() ? actual.GetSDFObj() : node;
    SetFieldValueWithEvents(state, field, object.get(), terminal, button && value.Empty());
    // Every field the value changed, the set one and those its scripts
    // calculated: each one's appearance shows its old value.
    for (const PDF::FieldHandle& handle : state.m_fields) {
        const Field changed(handle.mp_field);
        const Field changed_actual = changed.GetActualField();
        Obj* changed_terminal = changed_actual.GetSDFObj() ? changed_actual.GetSDFObj() : handle.mp_field;
        if (!context.m_refresh) EraseWidgetValues(changed_terminal);
        Field::Type changed_type = Field::e_null;
        try {
            changed_type = changed.GetType();
        } catch (const PDF::FieldTypeException&) {
            continue;
        }
        if (!IsNotButton(changed_type)) continue;
        // An appearance that shows the old value is wrong in every viewer;
        // without one, viewers make it from the value (NeedAppearances is
        // set at the end of the run).
        changed.EraseAppearances();
        if (context.m_refresh) PDF::Annots::RefreshFieldWidgets(changed);
        else context.m_stale_appearances = true;
    }
    if (context.m_report) {
        for (const PDF::FieldHandle& handle : state.m_fields) context.m_report->m_changed_fields.PushBack(Field(handle.mp_field));
    }
}

}  // namespace

// PDF::FindFieldName's answers, without walking the form's whole /Fields (or
// a node's whole /Kids) for every name: a merge looks up each of thousands
// of fields. Each array is indexed once by the /T texts of its items; the
// merge drops the indexes whenever an import or a deletion may have changed
// the tree.
class XFDFFieldLookup {
public:
    Obj* Find(SDF::SDFDoc& doc, const UString& name, UString& remainder);
    void Clear() { m_indexes.clear(); }

private:
    struct Index {
        // The first position whose item's /T holds the text.
        std::unordered_map<std::u16string, UInt32> m_first;
        // Positions of items without /T, which pass a name to their kids.
        std::vector<UInt32> m_untitled;
    };
    const Index& IndexOf(Obj* array, bool roots);
    // The first item that takes the component (or, among the roots, whose
    // /T is the whole dotted name: whole is then set).
    Obj* FirstMatch(Obj* array, bool roots, const UString& component, const UString* name, bool& whole);

    std::map<Obj*, Index> m_indexes;
};

namespace {

std::u16string XFDFLookupKey(const UString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.CGetBuffer()), std::size_t(text.GetLength()));
}

bool XFDFLookupIsFree(const Obj* obj) { return obj->IsIndirect() && obj->IsFree(); }

// Root items of /Fields may be streams' dictionaries; kids are dictionaries
// (as PDF::FindFieldName takes them).
bool XFDFLookupTakes(const Obj* item, bool roots) {
    if (!item || XFDFLookupIsFree(item)) return false;
    return item->IsDict() || (roots && item->IsStream());
}

}  // namespace

const XFDFFieldLookup::Index& XFDFFieldLookup::IndexOf(Obj* array, bool roots) {
    const auto found = m_indexes.find(array);
    if (found != m_indexes.end()) return found->second;
    Index& index = m_indexes[array];
    for (UInt32 i = 0, n = array->Size(); i < n; ++i) {
        Obj* item = array->GetAt(i);
        if (!XFDFLookupTakes(item, roots)) continue;
        Obj* t = item->FindObj(Name("T"));
        UString text;
        if (!t) index.m_untitled.push_back(i);
        else if (PDF::GetFieldText(t, text)) index.m_first.emplace(XFDFLookupKey(text), i);
    }
    return index;
}

Obj* XFDFFieldLookup::FirstMatch(Obj* array, bool roots, const UString& component, const UString* name,
                                 bool& whole) {
    const Index& index = IndexOf(array, roots);
    whole = false;
    UInt32 best = UINT32_MAX;
    if (const auto it = index.m_first.find(XFDFLookupKey(component)); it != index.m_first.end()) best = it->second;
    if (name && !(*name == component)) {
        const auto it = index.m_first.find(XFDFLookupKey(*name));
        if (it != index.m_first.end() && it->second < best) {
            best = it->second;
            whole = true;
        }
    }
    for (const UInt32 position : index.m_untitled) {
        if (position >= best) break;
        if (Obj* match = PDF::MatchFieldNode(array->GetAt(position), component)) {
            whole = false;
            return match;
        }
    }
    return best == UINT32_MAX ? nullptr : array->GetAt(best);
}

Obj* XFDFFieldLookup::Find(SDF::SDFDoc& doc, const UString& name, UString& remainder) {
    Obj* form = PDF::GetAcroFormDict(doc);
    if (!form) return nullptr;
    Obj* fields = form->FindObj(Name("Fields"));
    // The form's own search says what is wrong with such a form.
    if (!fields || XFDFLookupIsFree(fields) || !fields->IsArray()) return PDF::FindFieldName(doc, name, remainder);
    UString component;
    PDF::SplitAtFirstDot(name, component, remainder);
    bool whole = false;
    Obj* node = FirstMatch(fields, true, component, &name, whole);
    if (whole) remainder = UString();
    UString rest;
    while (node && !remainder.Empty()) {
        PDF::SplitAtFirstDot(remainder, component, rest);
        Obj* kids = node->FindObj(Name("Kids"));
        if (!kids || XFDFLookupIsFree(kids) || !kids->IsArray()) break;
        Obj* match = FirstMatch(kids, false, component, nullptr, whole);
        if (!match) break;
        node = match;
        remainder = rest;
    }
    return node;
}

namespace {

// The field of the full name when it matches it whole, else null.
Obj* FindExactField(XFDFMergeContext& context, const UString& name) {
    UString remainder;
    Obj* node = context.m_fields->Find(*context.m_doc, name, remainder);
    return node && remainder.Empty() ? node : nullptr;
}

void MergeFieldValue(XFDFMergeContext& context, const UString& name, const UString& value) {
    Obj* node = FindExactField(context, name);
    if (!node) {
        context.m_pending_values.emplace_back(name, value);
        return;
    }
    ApplyFieldValue(context, node, value);
}

UString XFDFMergeText(const std::string& utf8) { return UString(utf8.data(), int(utf8.size()), UString::e_utf8); }

// A field report of the reader (step B).
void MergeFieldReport(XFDFMergeContext& context) {
    XFDFParser& reader = *context.m_reader;
    const UString name = XFDFMergeText(reader.m_ready_field_name);
    const std::vector<std::string>& values = reader.m_field_values;
    if (values.size() >= 2) {
        Obj* node = FindExactField(context, name);
        if (!node) return;
        const Field field(node);
        Field::Type type = Field::e_null;
        try {
            type = field.GetType();
        } catch (const PDF::FieldTypeException&) {
        }
        if (type == Field::e_signature) return;
        if (type == Field::e_choice) {
            std::vector<UString> texts;
            texts.reserve(values.size());
            for (const std::string& value : values) texts.push_back(XFDFMergeText(value));
            if (PDF::SetValue(field, texts)) {
                field.EraseAppearances();
                PDF::Annots::RefreshFieldWidgets(field);
                if (context.m_report) context.m_report->m_changed_fields.PushBack(field);
            }
            return;
        }
        ApplyFieldValue(context, node, XFDFMergeText(values.front()));
        return;
    }
    // A "field" that closes without any "value" (empty, a parent of other
    // "field" elements, or holding only unknown children) says nothing
    // about the value: clearing the field would lose it.
    if (values.empty()) return;
    MergeFieldValue(context, name, XFDFMergeText(values.front()));
}

// For a link whose go-to destination names its page by number: the page
// object instead.
void RetargetLinkDestination(Obj* annot) {
    if (!Annot(annot).IsValid() || Annot(annot).GetType() != Annot::e_Link) return;
    Obj* action = annot->FindObj(Name("A"));
    if (!action || action->IsFree() || PDF::IMPL_KZR_ActionGetType(action) != PDF::Action::e_GoTo) return;
    Obj* dest = PDF::GetResolvedActionDest(action);
    if (!dest || !PDF::IMPL_KZR_DestinationIsValid(dest)) return;
    Obj* page = PDF::Destination::GetPage(dest);
    if (page && page->IsIndirect() && PDF::Page::IsValid(page)) PDF::IMPL_KZR_DestinationSetPage(dest, page);
}

// Sets the reply's "IRT" to the first annotation named name (never the reply
// itself). Answers whether one was found.
template <class Entries>
bool LinkReplyIn(const std::string& name, const Entries& entries, Obj* reply) {
    for (Obj* entry : entries) {
        if (!XFDFMergeIsDict(entry) || XFDFMergeIdentity(entry) == XFDFMergeIdentity(reply)) continue;
        Obj* nm = entry->FindObj(Name("NM"));
        if (!nm || ObjAsUTF8(nm) != name) continue;
        reply->Erase(Name("IRT"));
        reply->Put(Name("IRT"), entry->IsIndirect() ? entry : entry->Clone());
        return true;
    }
    return false;
}

std::vector<Obj*> ArrayEntries(Obj* array) {
    std::vector<Obj*> entries;
    if (!array || array->IsFree() || !array->IsArray()) return entries;
    for (UInt32 i = 0; i < array->Size(); ++i) entries.push_back(array->GetAt(i));
    return entries;
}

void ResolveReplyTarget(Obj* reply, const std::vector<Obj*>& merged, Obj* annots) {
    Obj* irt = reply->FindObj(Name("IRT"));
    if (!irt || !irt->IsString()) return;
    const std::string name = ObjAsUTF8(irt);
    LinkReplyIn(name, ArrayEntries(annots), reply);
    LinkReplyIn(name, merged, reply);
}

// The failure again, its message naming where in the XFDF it happened.
// Resource failures keep their own type and text.
[[noreturn]] void RethrowNaming(const Common::Exception& e, const std::string& where) {
    if (Common::IsResourceFailure(e)) throw;
    const std::string named = std::string(e.GetMessage()) + " (" + where + ")";
    throw Common::Exception(e.GetConditionalExpression(), e.GetLineNumber(), e.GetFileName(), e.GetFunction(),
                            named.c_str(), e.GetCode());
}

// One step of the reader. A failure of its own (bad data in an element)
// says which element it met last; the parser's own errors name their line
// already.
bool AdvanceNamingElement(XFDFParser& reader) {
    try {
        return reader.Advance();
    } catch (const Common::Exception& e) {
        const std::string message = e.GetMessage();
        if (message.rfind("XML Parsing error", 0) == 0 || reader.GetName().empty()) throw;
        std::string name = reader.GetName();
        const std::size_t at = name.rfind('@');
        if (at != std::string::npos) name.erase(0, at + 1);
        RethrowNaming(e, "XFDF element \"" + name + "\"");
    }
}

// An annotation report of the reader (step C).
void MergeAnnotReport(XFDFMergeContext& context) {
    XFDFParser& reader = *context.m_reader;
    SDF::SDFDoc& doc = *context.m_doc;
    Obj* annot = reader.m_annot;
    // The reader builds the next annotation in a dictionary of its own, also
    // when this one is dropped or refused.
    reader.m_annot = SDF::SDFDoc::CreateIndirectDict(reader.GetDoc());
    if (!XFDFMergeIsDict(annot)) return;

    // "Page" is the reader's note of where the annotation goes (from 0); the
    // document keeps that in the page's "Annots". Past the last page the
    // annotation is dropped; before the first it goes where its name is
    // found, as without a page.
    Int32 target_page = 0;
    if (Obj* page = annot->FindObj(Name("Page")); page && page->IsNumber()) {
        const double number = std::round(page->GetNumber()) + 1;
        if (!(number <= double(PDFDoc::GetPageCount(doc)))) {
            if (context.m_report) {
                XFDFDroppedAnnot dropped;
                dropped.m_name = ObjAsUTF8(annot->FindObj(Name("NM")));
                dropped.m_page = number;
                context.m_report->m_dropped_annots.push_back(std::move(dropped));
            }
            return;
        }
        target_page = number >= 1 ? Int32(number) : 0;
    }
    annot->Erase(Name("Page"));

    std::string id = ObjAsUTF8(annot->FindObj(Name("NM")));
    const bool force = context.m_opts->GetForce();
    if (id.empty() && !force) {
        Common::ReportText(Common::ReportSite{"!id.empty() || m_opts.GetForce()", 5676, "PDF/PDFDoc", "ModifyAnnot"},
                           "XFDF contains unnamed annotation or widget - MergeXFDF algorithm is not designed to handle "
                           "this situation. If you still want to proceed and add all the annotations/widgets to the "
                           "document, set Force option to true");
    }
    if (!id.empty() && !force) {
        if (context.m_encounteredIDs.find(id) != context.m_encounteredIDs.end()) {
            Common::Report(Common::ReportSite{"m_encounteredIDs.find(id) == m_encounteredIDs.end()", 5679,
                                              "PDF/PDFDoc", "ModifyAnnot"},
                           "XFDF contains duplicate annotation or widget name (%s) - MergeXFDF algorithm is not "
                           "designed to handle this situation. If you still want to proceed and add only the last "
                           "annotation/widget with duplicate name to the document, set Force option to true",
                           id.c_str());
        }
        context.m_encounteredIDs.insert(id);
    }

    XFDFAnnotMatch match;
    Obj* subtype = annot->FindObj(Name("Subtype"));
    const bool widget = subtype && subtype->IsName() && std::string(subtype->GetName()) == "Widget";
    if (!id.empty()) {
        FindAnnotByName(doc, id, false, target_page, match);
    } else if (widget) {
        id = WidgetMergeName(ObjAsUTF8(annot->FindObj(Name("T"))), reader.m_widget_index);
        FindAnnotByName(doc, id, true, target_page, match);
    }

    Obj* page = match.m_page;
    Int32 page_num = match.m_page_num;
    if (!page) {
        page = match.m_last_page;
        page_num = match.m_last_page_num;
    }
    if (!page && target_page >= 1) {
        page = XFDFMergePageAt(doc, target_page);
        page_num = target_page;
    }
    if (page && page->IsDummyPage()) page = ReplaceDummyPage(doc, page_num);
    Obj* annots = XFDFMergeAnnotsOf(page);

    PDF::RefreshOptions refresh_options;
    if (context.m_opts->GetUseNonStandardRotation()) refresh_options.SetUseNonStandardRotation(true);
    Obj* placed = nullptr;
    try {
        // A replaced annotation is reported on the page it was found on,
        // also when the XFDF gave no page number.
        placed = MergeImportedAnnot(doc, annot, annots, match.m_annot ? match.m_index : -1, page,
                                    match.m_annot ? match.m_page_num : -1, reader, context.m_report,
                                    context.m_refresh, refresh_options);
    } catch (const Common::Exception& e) {
        const char* kind = subtype && subtype->IsName() ? subtype->GetName() : "annotation";
        RethrowNaming(e, std::string("XFDF ") + kind + " \"" + id + "\"");
    }
    if (placed) context.m_merged_annots.insert(XFDFMergeIdentity(placed));
}

// An id report inside "delete" (step D).
void MergeDeletion(XFDFMergeContext& context) {
    XFDFAnnotMatch match;
    FindAnnotByName(*context.m_doc, context.m_reader->m_id, false, 0, match);
    if (!match.m_annot) return;
    if (context.m_report) {
        context.m_report->AddRemovedAnnot(Annot(match.m_annot).GetRect(), match.m_page_num);
        ++context.m_report->m_deleted_annots;
    }
    context.m_merged_annots.erase(XFDFMergeIdentity(match.m_annot));
    RemoveAnnotWithPopup(match.m_page, match.m_annot);
}

}  // namespace

void XFDFMergeReport::AddRemovedAnnot(const PDF::Rect& rect, Int32 page) {
    XFDFRemovedAnnot entry;
    entry.x1 = rect.x1;
    entry.y1 = rect.y1;
    entry.x2 = rect.x2;
    entry.y2 = rect.y2;
    entry.m_page = page;
    m_removed_annots.PushBack(entry);
}

void XFDFMergeReport::AddChangedAnnot(SDF::Obj* annot, UInt32 page_obj_num) {
    XFDFChangedAnnot entry;
    entry.m_annot = annot;
    entry.m_page_obj_num = page_obj_num;
    m_changed_annots.PushBack(entry);
}

std::string ObjAsUTF8(Obj* obj) {
    if (!obj || obj->IsFree()) return std::string();
    if (obj->IsString()) return SDF::StrTextUtf8(*obj);
    if (obj->IsName()) return obj->GetName();
    return std::string();
}

void ModifyAnnot(XFDFMergeContext& context, Filters::FilterPtr input) {
    Filters::FilterReader bytes(input.get());
    Common::CountedRef<SDF::SDFDoc> scratch = CreateScratchFDFDoc();
    XFDFParser reader(&bytes, *scratch);
    XFDFFieldLookup fields;
    context.m_reader = &reader;
    context.m_fields = &fields;
    struct ReaderRelease {
        XFDFMergeContext& context;
        ~ReaderRelease() {
            context.m_reader = nullptr;
            context.m_fields = nullptr;
        }
    } release{context};
    if (!reader.m_annot) reader.m_annot = SDF::SDFDoc::CreateIndirectDict(*scratch);

    reader.SetLevel(0);
    while (reader.GetLevel() >= 0) {
        const bool started = AdvanceNamingElement(reader);
        if (started && reader.IsElementOpen()) reader.SetLevel(reader.GetLevel() + 1);
        if (reader.m_field_value_ready) {
            reader.m_field_value_ready = false;
            try {
                MergeFieldReport(context);
            } catch (const Common::Exception& e) {
                RethrowNaming(e, "XFDF field \"" + reader.m_ready_field_name + "\"");
            }
        }
        if (reader.m_annot_done) {
            reader.m_annot_done = false;
            fields.Clear();
            MergeAnnotReport(context);
        } else if (reader.m_in_delete && reader.m_id_ready) {
            fields.Clear();
            MergeDeletion(context);
            reader.m_id_ready = false;
        }
        if (!started) reader.SetLevel(reader.GetLevel() - 1);
    }

    std::set<std::string> unknown;
    for (const auto& [name, value] : context.m_pending_values) {
        try {
            if (Obj* node = FindExactField(context, name)) {
                ApplyFieldValue(context, node, value);
            } else if (context.m_report && unknown.insert(name.ConvertToUtf8()).second) {
                context.m_report->m_unknown_fields.push_back(name.ConvertToUtf8());
            }
        } catch (const Common::Exception& e) {
            RethrowNaming(e, "XFDF field \"" + name.ConvertToUtf8() + "\"");
        }
    }
    // Without a refresh the widgets of a changed field have no appearance:
    // viewers have to make it.
    if (context.m_stale_appearances) {
        if (Obj* form = PDF::GetAcroFormDict(*context.m_doc)) {
            SDF::PutBool(*form, SDF::BuiltinName::kNeedAppearances, true);
        }
    }

    // In object-number order, so that which of two equally named parents a
    // reply links to does not depend on where the objects sit in memory.
    std::vector<Obj*> merged(context.m_merged_annots.begin(), context.m_merged_annots.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](Obj* a, Obj* b) { return a->GetObjNum() < b->GetObjNum(); });
    for (Obj* annot : merged) {
        RetargetLinkDestination(annot);
        Obj* page = annot->FindObj(Name("P"));
        if (page && PDF::Page::IsValid(page)) ResolveReplyTarget(annot, merged, PDF::Page::GetAnnotsArray(page));
    }
}

}  // namespace kzr::FDF

namespace kzr::PDF {

void PDFDoc::MergeXFDF(SDF::SDFDoc& doc, Filters::FilterPtr input, const MergeXFDFOptions& opts, bool refresh,
                       FDF::XFDFMergeReport* report) {
    FDF::XFDFMergeContext context;
    context.m_doc = &doc;
    context.m_opts = &opts;
    context.m_refresh = refresh;
    context.m_report = report;
    // All or nothing: a merge that fails part way puts the document back as
    // it was (the save's rollback records every object before its first
    // change and drops the objects made since). The report goes back to
    // what it held before the call too: it would name undone changes.
    FDF::XFDFMergeReport before;
    if (report) before = *report;
    SDF::SDFDocImpl& impl = *doc.GetImpl();
    SDF::SaveRollback rollback(impl);
    try {
        FDF::ModifyAnnot(context, std::move(input));
    } catch (...) {
        if (report) *report = std::move(before);
        throw;
    }
    rollback.Commit();
}

void PDFDoc::MergeXFDF(SDF::SDFDoc& doc, const UString& path, const MergeXFDFOptions& opts, bool refresh,
                       FDF::XFDFMergeReport* report) {
    Filters::FilterPtr file(new Filters::StdFile(path, Filters::StdFile::e_read_mode, FDF::kXFDFMergeFileBuffer));
    MergeXFDF(doc, std::move(file), opts, refresh, report);
}

void PDFDoc::MergeXFDF(SDF::SDFDoc& doc, const std::string& text, const MergeXFDFOptions& opts, bool refresh,
                       FDF::XFDFMergeReport* report) {
    if (text.empty()) return;
    const std::string head = text.substr(0, 5);
    if (head == "<?xml" || head == "<xfdf") {
        Filters::FilterPtr bytes(
            new Filters::ExtBufInputFilter(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        MergeXFDF(doc, std::move(bytes), opts, refresh, report);
        return;
    }
    MergeXFDF(doc, UString(text.data(), int(text.size()), UString::e_utf8), opts, refresh, report);
}

}  // namespace kzr::PDF
