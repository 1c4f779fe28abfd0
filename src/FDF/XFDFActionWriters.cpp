// The export half of element-form actions: one "Action" element per action
// of a chain, holding an element named after the action type, with "Dest"
// and "Target" elements for the go-to family. XFDFActions.cpp and
// XFDFElementSteps.cpp read the same elements back.
//
// Everything is data: script text, file names and URIs are written as
// escaped text, nothing is opened or run. Chains, trees and target levels
// are walked by identity and bounded, so a document whose "Next" or "T"
// leads back to an earlier level writes each level once.
#include <memory>
#include <set>
#include <vector>

#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "FDF/XFDFExport.h"
#include "Filters/XmlWriter.h"
#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/Field.h"
#include "PDF/JSUtils.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDocFDF.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::FDF {

namespace {

using SDF::Obj;

Obj* DictEntry(Obj* dict, const char* key) { return dict && dict->IsDict() ? dict->FindObj(SDF::Name(key)) : nullptr; }

bool IsFreeObject(Obj* obj) { return obj->IsIndirect() && obj->IsFree(); }

// The explicit destination array: the object itself or a dictionary's "D";
// null for anything else, which writes no destination.
Obj* ExplicitDestArray(Obj* dest) {
    if (dest->IsArray()) return dest;
    Obj* d = DictEntry(dest, "D");
    return d && d->IsArray() ? d : nullptr;
}

// The keys (of the attribute table) of a fit kind's coordinates, in array
// order from item 2.
struct FitCoordinates {
    const char* keys[4];
    UInt32 count;
};

FitCoordinates CoordinatesOf(int fit_kind) {
    switch (fit_kind) {
        case PDF::Destination::e_XYZ: return {{"GoToLeft", "GoToTop", "GoToZoom"}, 3};
        case PDF::Destination::e_FitH:
        case PDF::Destination::e_FitBH: return {{"GoToTop"}, 1};
        case PDF::Destination::e_FitV:
        case PDF::Destination::e_FitBV: return {{"GoToLeft"}, 1};
        case PDF::Destination::e_FitR: return {{"GoToLeft", "GoToBottom", "GoToRight", "GoToTop"}, 4};
        default: return {{}, 0};
    }
}

// A name any XML parser takes as an element name: ASCII letters, digits,
// "_", "-" and "." with a letter or "_" first, and no ":" (a prefix nobody
// declared makes a namespace-aware parser refuse the document).
bool IsPlainXmlName(StringRef text) {
    if (text.empty()) return false;
    for (UInt32 i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

// The element of a target's relation: "Child" for C, "Parent" for P, any
// other name as it stands when it can be an element name.
std::string RelationElement(Obj* target) {
    Obj* r = DictEntry(target, "R");
    if (!r || !r->IsName()) return "relation_missed";
    const StringRef name(r->GetName());
    if (name == "C") return "Child";
    if (name == "P") return "Parent";
    // A name of other bytes (a space, "<", a byte of 0x80 or more, none at
    // all) would make the document unreadable as XML.
    return IsPlainXmlName(name) ? name.ToString() : "relation_missed";
}

// The text of a script, a string or a stream (read up to the size the
// script reader allows), as XML can carry it.
std::string ScriptText(Obj* js) {
    if (!js || (!js->IsString() && !js->IsStream())) return std::string();
    return ConvertUStringToUTF8(PDF::GetScriptText(js));
}

// The file name of a file specification: the string itself, or the first
// of "UF", "Unix" and "F" that is a string (an entry of another kind is
// passed over rather than failing the export).
Obj* FileSpecName(Obj* file) {
    if (!file || IsFreeObject(file)) return nullptr;
    if (file->IsString()) return file;
    for (const char* key : {"UF", "Unix", "F"}) {
        Obj* name = DictEntry(file, key);
        if (name && name->IsString()) return name;
    }
    return nullptr;
}

// One item of the "Fields" of hide, submit and reset actions: a text, or a
// field dictionary by its full name (the reader takes names only).
std::string FieldText(Obj* field) {
    if (!field || IsFreeObject(field)) return std::string();
    if (field->IsDict()) return PDF::GetFullFieldName(field).ConvertToUtf8();
    return XFDFExportTables::TextOrEmpty(field);
}

// The items joined by ",".
std::string FieldsText(Obj* fields) {
    if (!fields || !fields->IsArray()) return FieldText(fields);
    std::string out;
    const UInt32 count = fields->Size();
    for (UInt32 i = 0; i < count; ++i) {
        if (i) out += ',';
        out += FieldText(fields->GetAt(i));
    }
    return out;
}

// Flags as an integer text: the six-digit default would write 1048576 as
// 1.04858e+06, which reads back as 1.
void AddFlags(XmlWriter& writer, Obj* action) {
    Obj* flags = DictEntry(action, "Flags");
    if (flags && flags->IsNumber()) writer.AddAttribute("Flags", XFDFExportTables::FormatDecimal4(flags->GetNumber()));
}

void AddBoolAttribute(XmlWriter& writer, Obj* action, const char* key) {
    Obj* value = DictEntry(action, key);
    if (value && value->IsBool()) writer.AddAttribute(key, XFDFExportTables::BoolAsTrueFalse(value));
}

// One "Action" element, for the types the reader has an element for.
void WriteOneAction(XFDFExportTables& tables, XmlWriter& writer, Obj* action, int type) {
    switch (type) {
        case PDF::Action::e_GoTo:
        case PDF::Action::e_GoToR:
        case PDF::Action::e_GoToE:
        case PDF::Action::e_URI:
        case PDF::Action::e_Hide:
        case PDF::Action::e_Named:
        case PDF::Action::e_SubmitForm:
        case PDF::Action::e_ResetForm:
        case PDF::Action::e_JavaScript:
            break;
        default:
            return;  // the reader has no element for the others
    }
    writer.StartElement("Action");
    switch (type) {
        case PDF::Action::e_GoTo:
        case PDF::Action::e_GoToR:
        case PDF::Action::e_GoToE: {
            if (type != PDF::Action::e_GoTo) AddBoolAttribute(writer, action, "NewWindow");
            writer.StartElement(PDF::Action::GetTypeName(type));
            if (type != PDF::Action::e_GoTo) {
                if (Obj* name = FileSpecName(DictEntry(action, "F"))) {
                    // The name is data: written, never opened.
                    writer.AddAttribute("OriginalName", XFDFExportTables::GetUTF8Text(name));
                    writer.StartElement("File");
                    writer.EndElement();
                }
            }
            if (type == PDF::Action::e_GoToE) tables.WriteTarget(writer, DictEntry(action, "T"));
            // Pages of this document by their number from 1, as the reader
            // takes them; named destinations as they stand.
            std::unique_ptr<Obj> numbered = PDF::GetUpdatedActionDest(action);
            tables.WriteDest(writer, action, numbered ? numbered.get() : nullptr);
            writer.EndElement();
            break;
        }
        case PDF::Action::e_URI:
            if (Obj* uri = DictEntry(action, "URI"); uri && uri->IsString()) {
                writer.AddAttribute("Name", XFDFExportTables::GetUTF8Text(uri));
            }
            AddBoolAttribute(writer, action, "IsMap");
            writer.StartElement("URI");
            writer.EndElement();
            break;
        case PDF::Action::e_Hide:
            if (Obj* fields = DictEntry(action, "T")) writer.AddAttribute("Fields", FieldsText(fields));
            if (Obj* hide = DictEntry(action, "H"); hide && hide->IsBool() && !hide->GetBool()) {
                writer.AddAttribute("Hide", "false");
            }
            writer.StartElement("Hide");
            writer.EndElement();
            break;
        case PDF::Action::e_Named:
            if (Obj* name = DictEntry(action, "N"); name && name->IsName()) {
                writer.AddAttribute("Name", XFDFExportTables::NameOrEmpty(name));
            }
            writer.StartElement("Named");
            writer.EndElement();
            break;
        case PDF::Action::e_SubmitForm:
        case PDF::Action::e_ResetForm: {
            if (type == PDF::Action::e_SubmitForm) {
                Obj* target = DictEntry(action, "F");
                Obj* url = target && target->IsString() ? target : DictEntry(target, "F");
                if (url && url->IsString()) writer.AddAttribute("URL", XFDFExportTables::GetUTF8Text(url));
            }
            if (Obj* fields = DictEntry(action, "Fields"); fields && fields->IsArray()) {
                writer.AddAttribute("Fields", FieldsText(fields));
            }
            AddFlags(writer, action);
            writer.StartElement(PDF::Action::GetTypeName(type));
            writer.EndElement();
            break;
        }
        case PDF::Action::e_JavaScript:
            // Script text is only ever data here.
            writer.CreateChild("JavaScript", ScriptText(DictEntry(action, "JS")), true);
            break;
        default:
            break;
    }
    writer.EndElement();
}

}  // namespace

void XFDFExportTables::WriteDest(XmlWriter& writer, SDF::Obj* action, SDF::Obj* dest) {
    if (!dest) dest = DictEntry(action, "D");
    if (!dest || IsFreeObject(dest)) return;
    if (dest->IsString() || dest->IsName()) {
        writer.StartElement("Dest");
        WriteMappedAttribute("GoToName", writer, dest, GetAttributeTable());
        writer.StartElement("Named");
    } else {
        Obj* array = ExplicitDestArray(dest);
        if (!array) return;
        writer.StartElement("Dest");
        // Item by item, so a short or empty array gives empty texts.
        WriteArrayItemAttribute("GoToPage", writer, array, 0);
        const int kind = array->Size() >= 2 ? PDF::Destination::GetFitType(array) : PDF::Destination::e_Fit;
        const FitCoordinates coordinates = CoordinatesOf(kind);
        for (UInt32 i = 0; i < coordinates.count; ++i) {
            WriteArrayItemAttribute(coordinates.keys[i], writer, array, i + 2);
        }
        writer.StartElement(PDF::Destination::GetFitName(kind));
    }
    writer.EndElement();
    writer.EndElement();
}

void XFDFExportTables::WriteTarget(XmlWriter& writer, SDF::Obj* target) {
    std::set<const Obj*> seen;
    UInt32 depth = 0;
    while (target && !IsFreeObject(target) && target->IsDict() && depth < PDF::kMaxTargetDepth &&
           seen.insert(PDF::ObjIdentity(target)).second) {
        writer.StartElement("Target");
        ++depth;
        const std::string relation = RelationElement(target);
        if (Obj* n = target->FindObj(SDF::Name("N")); n && n->IsString()) {
            writer.AddAttribute("FileName", GetUTF8Text(n));
        }
        if (Obj* p = target->FindObj(SDF::Name("P"))) {
            if (p->IsString()) writer.AddAttribute("NamedDest", GetUTF8Text(p));
            else if (p->IsNumber()) writer.AddAttribute("Page", NumberOrDefault(p, 0));
        }
        if (Obj* a = target->FindObj(SDF::Name("A"))) {
            if (a->IsString()) writer.AddAttribute("AnnotName", GetUTF8Text(a));
            else if (a->IsNumber()) writer.AddAttribute("Annot", NumberOrDefault(a, 0));
        }
        writer.StartElement(relation);
        writer.EndElement();
        target = target->FindObj(SDF::Name("T"));
    }
    for (UInt32 i = 0; i < depth; ++i) writer.EndElement();
}

void XFDFExportTables::WriteAction(XmlWriter& writer, SDF::Obj* value, SDF::Obj*) {
    // Depth first through "Next" (a dictionary, or an array of them in
    // order), each action once: the reader links the elements into one
    // chain again.
    std::vector<Obj*> pending{value};
    std::set<const Obj*> seen;
    UInt32 written = 0;
    while (!pending.empty() && written < PDF::kMaxActionChainLength) {
        Obj* action = pending.back();
        pending.pop_back();
        if (!action || IsFreeObject(action) || !action->IsDict()) continue;
        if (!seen.insert(PDF::ObjIdentity(action)).second) continue;
        ++written;
        Obj* type_name = action->FindObj(SDF::Name("S"));
        if (type_name && type_name->IsName()) {
            WriteOneAction(*this, writer, action, PDF::Action::GetTypeCode(type_name->GetName()));
        }
        Obj* next = action->FindObj(SDF::Name("Next"));
        if (next && next->IsArray()) {
            for (UInt32 i = next->Size(); i > 0; --i) pending.push_back(next->GetAt(i - 1));
        } else if (next) {
            pending.push_back(next);
        }
    }
}

}  // namespace kzr::FDF
