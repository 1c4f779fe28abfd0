/*
 * Turns a PDF action and the actions chained behind it into XML elements, walking the chain in a
 * loop and handing each action to one function that picks the output by type. Go-to actions pass
 * on to the destination and target writers, and ActionToXmlString runs the whole path into a
 * memory buffer and returns the text. All of them share one XmlWriter, which gives attributes to
 * the element started after them. So attributes must be added before StartElement, and a function
 * must not return with attributes pending.
 */
#include "PDF/PDFDocFDF.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/ExportOptionSet.h"
#include "PDF/Field.h"
#include "PDF/FileSpec.h"
#include "PDF/JSUtils.h"
#include "PDF/NavSupport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

// Null stands alike for a null dictionary, an object of another type and a missing key, so callers
// test a single pointer.
Obj* Entry(Obj* dict, BuiltinName key) { return dict && dict->IsDict() ? dict->FindObj(Name(key)) : nullptr; }

bool IsFreeObj(Obj* obj) { return obj->IsIndirect() && obj->IsFree(); }

// A number as the standard stream writes it by default (six significant
// digits).
std::string NumberText(double value) {
    char buf[32];
    // 612 gives "612", 0.1234567 gives "0.123457" and 1234567 gives "1.23457e+06"; even
    // "-1.23457e+308" fits the 32 bytes easily.
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

std::string StringText(Obj* str) { return str->GetAsPDFText(); }

// The texts of an array's strings joined with ","; other elements give
// empty items.
std::string JoinedTexts(Obj* array) {
    std::string out;
    const UInt32 n = array->Size();
    for (UInt32 i = 0; i < n; ++i) {
        // The comma depends on the position, not on the item's type, so items keep their places:
        // [(a) 5 (b)] gives "a,,b".
        if (i) out += ',';
        Obj* item = array->GetAt(i);
        if (item && item->IsString()) out += StringText(item);
    }
    return out;
}

// The "Fields" attribute of hide, submit and reset actions.
std::string FieldsText(Obj* fields) {
    if (fields->IsArray()) return JoinedTexts(fields);
    if (fields->IsDict()) return GetFullFieldName(fields).ConvertToUtf8();
    if (fields->IsString()) return StringText(fields);
    return std::string();
}

void AddFieldsAndFlags(XmlWriter& writer, Obj* action) {
    Obj* fields = Entry(action, BuiltinName::kFields);
    // Both attributes go to the element the caller starts next, so this function must run before
    // that StartElement.
    if (fields && fields->IsArray()) writer.AddAttribute("Fields", JoinedTexts(fields));
    Obj* flags = Entry(action, BuiltinName::kFlags);
    if (flags && flags->IsNumber()) writer.AddAttribute("Flags", NumberText(flags->GetNumber()));
}

// The script text as UTF-8: a string's, or a stream's decoded bytes read
// as PDF text (at most kMaxScriptBytes of them).
bool ScriptText(Obj* js, std::string& out) {
    // On false, out is left as it was, so the caller must write the text only after true.
    if (!js->IsString() && !js->IsStream()) return false;
    out = GetScriptText(js).ConvertToUtf8();
    return true;
}

void WriteOneAction(XfdfExportContext& context, XmlWriter& writer, Obj* action, const char* trigger,
                    bool page_number_dests) {
    const int type = IMPL_KZR_ActionGetType(action);
    const bool go_to_family = type == Action::e_GoTo || type == Action::e_GoToR || type == Action::e_GoToE;
    Obj* resolved = go_to_family ? GetResolvedActionDest(action) : nullptr;
    // Both early returns stand before the Trigger attribute; if it were added earlier, it would
    // stay pending and land on the next element.
    if (type == Action::e_GoTo && !IMPL_KZR_DestinationIsValid(resolved)) return;
    if (type == Action::e_GoToR) {
        Obj* d = Entry(action, BuiltinName::kD);
        // A name or string is let through unresolved, since it names a place in the other file;
        // only an explicit destination must be valid.
        if (d && !d->IsString() && !d->IsName() && !IMPL_KZR_DestinationIsValid(resolved)) return;
    }
    if (trigger && *trigger) writer.AddAttribute("Trigger", trigger);
    writer.StartElement("Action");

    Obj* dest = resolved;
    // Owns the rewritten destination until the function ends, because dest may point to it while
    // the switch writes.
    std::unique_ptr<Obj> updated;
    if (page_number_dests && go_to_family) {
        updated = GetUpdatedActionDest(action);
        // When there is no rewritten form, the stored D is written, not the resolved destination.
        dest = updated ? updated.get() : Entry(action, BuiltinName::kD);
    }

    switch (type) {
        case Action::e_GoTo:
            writer.StartElement("GoTo");
            WriteDestXml(context, writer, dest, action);
            writer.EndElement();
            break;
        case Action::e_GoToR:
        case Action::e_GoToE: {
            if (Obj* new_window = Entry(action, BuiltinName::kNewWindow)) {
                writer.AddAttribute("NewWindow", new_window->GetBool() ? "true" : "false");
            }
            writer.StartElement(type == Action::e_GoToR ? "GoToR" : "GoToE");
            Obj* file = Entry(action, BuiltinName::kF);
            if (file && !IsFreeObj(file)) {
                // The name is data: it is written, never opened.
                writer.AddAttribute("OriginalName", IMPL_KZR_FileSpecGetFilePath(file).ConvertToUtf8());
                writer.StartElement("File");
                writer.EndElement();
            }
            if (type == Action::e_GoToE) WriteTargetXml(context, writer, Entry(action, BuiltinName::kT));
            WriteDestXml(context, writer, dest, action);
            writer.EndElement();
            break;
        }
        case Action::e_URI:
            if (Obj* uri = Entry(action, BuiltinName::kURI)) {
                writer.AddAttribute("Name", StringText(uri));
                writer.StartElement("URI");
                writer.EndElement();
            }
            break;
        case Action::e_Hide:
            if (Obj* fields = Entry(action, BuiltinName::kT)) {
                writer.AddAttribute("Fields", FieldsText(fields));
                Obj* hide = Entry(action, BuiltinName::kH);
                // PDF takes a missing H as true, so just a stored false is written; no attribute
                // means hide.
                if (hide && !hide->GetBool()) writer.AddAttribute("Hide", "false");
                writer.StartElement("Hide");
                writer.EndElement();
            }
            break;
        case Action::e_Named:
            if (Obj* name = Entry(action, BuiltinName::kN); name && name->IsName()) {
                writer.AddAttribute("Name", name->GetName());
                writer.StartElement("Named");
                writer.EndElement();
            }
            break;
        case Action::e_SubmitForm:
            if (Obj* target = Entry(action, BuiltinName::kF)) {
                // F is either the URL string itself or a file specification dictionary whose own F
                // holds it.
                Obj* url = target->IsString() ? target : Entry(target, BuiltinName::kF);
                if (url && url->IsString()) {
                    writer.AddAttribute("URL", StringText(url));
                    AddFieldsAndFlags(writer, action);
                }
                writer.StartElement("SubmitForm");
                writer.EndElement();
            }
            break;
        case Action::e_ResetForm:
            AddFieldsAndFlags(writer, action);
            writer.StartElement("ResetForm");
            writer.EndElement();
            break;
        case Action::e_JavaScript:
            if (Obj* js = Entry(action, BuiltinName::kJS)) {
                std::string text;
                // Script text is only ever data here.
                if (ScriptText(js, text)) writer.CreateChild("JavaScript", text, true);
            }
            break;
        // Other types still get their Action element, empty but with any trigger, and so keep
        // their place in the chain.
        default:
            break;
    }
    writer.EndElement();
}

}  // namespace

void WriteDestXml(XfdfExportContext&, XmlWriter& writer, Obj* dest, Obj* action) {
    // A caller may pass null for a destination it could not resolve. With no D either, nothing is
    // started, so the elements stay balanced.
    if (!dest) dest = Entry(action, BuiltinName::kD);
    if (!dest) return;
    writer.StartElement("Dest");
    if (dest->IsName() || dest->IsString()) {
        writer.AddAttribute("GoToName", dest->IsName() ? std::string(dest->GetName()) : StringText(dest));
        writer.StartElement("Named");
        writer.EndElement();
    } else if (IMPL_KZR_DestinationIsValid(dest)) {
        Obj* e = IMPL_KZR_DestinationGetExplicitDestObj(dest);
        const int fit = Destination::GetFitType(dest);
        Obj* page = e->GetAt(0);
        // A numeric element 0 is written as stored, so the page lookup is skipped and this 0 is
        // not output.
        const int number = page->IsNumber() ? 0 : Destination::GetPageNumber(dest);
        writer.AddAttribute("GoToPage", page->IsNumber() ? NumberText(page->GetNumber()) : NumberText(number));
        // The names follow the order in which each fit stores its parameters, from element 2 on.
        // The first null ends the list, and fits without parameters leave all four null.
        const char* keys[4] = {nullptr, nullptr, nullptr, nullptr};
        switch (fit) {
            case Destination::e_XYZ:
                keys[0] = "GoToLeft", keys[1] = "GoToTop", keys[2] = "GoToZoom";
                break;
            case Destination::e_FitH:
            case Destination::e_FitBH:
                keys[0] = "GoToTop";
                break;
            case Destination::e_FitV:
            case Destination::e_FitBV:
                keys[0] = "GoToLeft";
                break;
            case Destination::e_FitR:
                keys[0] = "GoToLeft", keys[1] = "GoToBottom", keys[2] = "GoToRight", keys[3] = "GoToTop";
                break;
            default:
                break;
        }
        for (UInt32 i = 0; i < 4 && keys[i]; ++i) {
            // [page /XYZ 10 700 null] gives GoToLeft 10, GoToTop 700 and no GoToZoom: a short
            // array ends the loop, while an element that is not a number drops just its own
            // attribute.
            if (e->Size() <= i + 2) break;
            Obj* value = e->GetAt(i + 2);
            if (value && value->IsNumber()) writer.AddAttribute(keys[i], NumberText(value->GetNumber()));
        }
        writer.StartElement(Destination::GetFitName(fit));
        writer.EndElement();
    }
    writer.EndElement();
}

void WriteTargetXml(XfdfExportContext&, XmlWriter& writer, Obj* target) {
    UInt32 depth = 0;
    std::set<const Obj*> seen;
    // The set ends a "T" chain that comes back to an earlier target: A, B, A gives two nested
    // elements. The depth limit bounds chains that do not repeat.
    while (target && !IsFreeObj(target) && target->IsDict() && depth < kMaxTargetDepth &&
           seen.insert(ObjIdentity(target)).second) {
        if (Obj* r = target->FindObj(Name(BuiltinName::kR)); r && r->IsName()) {
            const std::string relation = r->GetName();
            if (relation == "C") writer.AddAttribute("Relationship", "Child");
            if (relation == "P") writer.AddAttribute("Relationship", "Parent");
        }
        if (Obj* n = target->FindObj(Name(BuiltinName::kN)); n && n->IsString()) {
            writer.AddAttribute("FileName", StringText(n));
        }
        if (Obj* p = target->FindObj(Name(BuiltinName::kP))) {
            if (p->IsNumber()) writer.AddAttribute("Page", NumberText(p->GetNumber()));
            if (p->IsString()) writer.AddAttribute("PageName", StringText(p));
        }
        if (Obj* a = target->FindObj(Name(BuiltinName::kA))) {
            if (a->IsNumber()) writer.AddAttribute("Annot", NumberText(a->GetNumber()));
            if (a->IsString()) writer.AddAttribute("AnnotName", StringText(a));
        }
        // Takes the attributes gathered above and stays open, so that the next "T" target nests
        // inside it.
        writer.StartElement("Target");
        ++depth;
        target = target->FindObj(Name(BuiltinName::kT));
    }
    for (UInt32 i = 0; i < depth; ++i) writer.EndElement();
}

void WriteActionXml(XfdfExportContext& context, XmlWriter& writer, Obj* action, const char* trigger,
                    bool page_number_dests) {
    std::set<const Obj*> seen;
    for (UInt32 step = 0; action && !IsFreeObj(action); ++step) {
        // With A, B and a "Next" back to A, two actions are written and the third step warns and
        // stops. What was written stays, and its elements are already closed, so the caller can go
        // on with the same writer.
        if (step == kMaxActionChainLength || !seen.insert(ObjIdentity(action)).second) {
            Common::Warn(KZR_SITE("false", "WriteActionXml"), "Bad Action");
            return;
        }
        WriteOneAction(context, writer, action, trigger, page_number_dests);
        Obj* next = Entry(action, BuiltinName::kNext);
        action = next && next->IsDict() ? next : nullptr;
    }
}

void WriteUpActionXml(XfdfExportContext& context, XmlWriter& writer, Obj* action) {
    WriteActionXml(context, writer, action, "U", false);
}

UString ActionToXmlString(Obj* action) {
    if (!action) return UString();
    const ExportOptionSet options;
    XfdfExportContext context{&options};
    Filters::MemoryFilter memory(4096, false);
    std::string text;
    {
        Filters::FilterWriter out(&memory);
        XmlWriter writer(out, true, true);
        if (!IsFreeObj(action)) WriteActionXml(context, writer, action, "", true);
        // The text must have reached memory before the buffer and its count are read, so the flush
        // comes first.
        out.Flush();
        text.assign(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    }
    // Drops one leading line break, so that the text begins with its first element.
    if (!text.empty() && text[0] == '\n') text.erase(0, 1);
    return UString::FromStdStringUtf8(text);
}

}  // namespace kzr::PDF
