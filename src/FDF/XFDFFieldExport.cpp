// The "fields" element of the XFDF export: the form's field tree read into
// a small tree of names and value texts first, so that nodes with nothing
// to write are pruned before any markup is made.
#include "FDF/XFDFFieldExport.h"

#include <set>
#include <vector>

#include "Common/Exception.h"
#include "FDF/XFDFExport.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/Field.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace kzr::FDF {

namespace {

using Texts = XFDFExportTables;

struct ExportedField {
    std::string m_name;
    std::vector<std::string> m_values;
    std::vector<ExportedField> m_kids;
};

bool FieldExportUsable(const SDF::Obj* obj) { return obj && !obj->IsFree(); }

// The /Kids of a node when it is an array; null otherwise.
SDF::Obj* FieldExportKids(SDF::Obj* node) {
    SDF::Obj* kids = node->FindObj(SDF::Name("Kids"));
    return FieldExportUsable(kids) && kids->IsArray() ? kids : nullptr;
}

bool FieldExportNamed(SDF::Obj* node) {
    SDF::Obj* name = node->FindObj(SDF::Name("T"));
    return FieldExportUsable(name) && name->IsString();
}

// A terminal field: no kid of it is a named node (its kids, if any, are
// its widgets).
bool FieldExportTerminal(SDF::Obj* kids) {
    for (UInt32 i = 0, n = kids ? kids->Size() : 0; i < n; ++i) {
        SDF::Obj* kid = kids->GetAt(i);
        if (PDF::IsFieldDict(kid) && FieldExportNamed(kid)) return false;
    }
    return true;
}

// Push buttons and signatures hold no value the import could set.
bool HoldsNoFieldValue(SDF::Obj* node) {
    try {
        const PDF::Field::Type type = PDF::Field(node).GetType();
        return type == PDF::Field::e_button || type == PDF::Field::e_signature;
    } catch (const PDF::FieldTypeException&) {
        // No /FT up the chain: what /V holds is still the node's value.
        return false;
    }
}

// The value stored for a terminal field: its own or inherited /V. Values
// queued from XFA data are not the document's yet (a check box's XFA "0"
// names no state of its widgets), so they are not exported.
SDF::Obj* TerminalValue(SDF::Obj* node) {
    SDF::Obj* holder = node;
    return PDF::FindInheritableAttribute(holder, "V");
}

class FieldTreeReader {
public:
    explicit FieldTreeReader(XFDFFieldExportCounts& counts) : m_counts(counts) {}

    // The nodes of a /Fields or /Kids array at the given depth, appended.
    void ReadList(SDF::Obj* list, UInt32 depth, std::vector<ExportedField>& out) {
        for (UInt32 i = 0, n = list->Size(); i < n; ++i) ReadNode(list->GetAt(i), depth, out);
    }

private:
    void ReadNode(SDF::Obj* node, UInt32 depth, std::vector<ExportedField>& out) {
        if (!PDF::IsFieldDict(node)) return;
        if (!m_seen.insert(node).second || depth >= kMaxXFDFFieldNesting) {
            ++m_counts.m_left_out;
            return;
        }
        try {
            SDF::Obj* kids = FieldExportKids(node);
            if (!FieldExportNamed(node)) {
                // A widget, or an unnamed node whose kids stand in its place
                // (a level all the same, so that the walk stays bounded).
                if (kids) ReadList(kids, depth + 1, out);
                return;
            }
            ExportedField field;
            field.m_name = Charged(Texts::GetUTF8Text(node->FindObj(SDF::Name("T"))));
            if (FieldExportTerminal(kids)) {
                if (HoldsNoFieldValue(node)) return;
                field.m_values = ValueTexts(TerminalValue(node));
                // The import empties a field whose element holds no value:
                // written bare, a field without one would gain /V "".
                if (field.m_values.empty()) return;
            } else {
                field.m_values = ValueTexts(node->FindObj(SDF::Name("V")));
                ReadList(kids, depth + 1, field.m_kids);
                // Nothing below to write and no value of its own: dropped
                // as a terminal field without value is.
                if (field.m_kids.empty() && field.m_values.empty()) return;
            }
            out.push_back(std::move(field));
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            ++m_counts.m_left_out;
        }
    }

    // The texts of a value: one per item of an array, none for a kind that
    // holds no text (a dictionary, a boolean, the null object).
    std::vector<std::string> ValueTexts(SDF::Obj* value) {
        std::vector<std::string> texts;
        if (!FieldExportUsable(value)) return texts;
        if (value->IsArray()) {
            for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
                SDF::Obj* item = value->GetAt(i);
                if (FieldExportUsable(item) && (item->IsString() || item->IsName()))
                    texts.push_back(Charged(Texts::AnyValueText(item)));
            }
        } else if (value->IsStream()) {
            texts.push_back(StreamText(*value));
        } else if (value->IsString() || value->IsName() || value->IsNumber()) {
            texts.push_back(Charged(Texts::AnyValueText(value)));
        }
        return texts;
    }

    // Decoded no further than the budget left, so that streams inflating
    // far past their size in the file cost no more than it. The bytes are
    // read as UTF-8 and made XML-safe as text strings are.
    std::string StreamText(SDF::Obj& stream) {
        SDF::FilterPtr decoded = stream.GetDecodedStream();
        Filters::FilterReader reader(decoded.get());
        std::string bytes;
        unsigned char chunk[4096];
        while (const UInt64 got = reader.Read(chunk, sizeof chunk)) {
            if (got > m_budget - bytes.size()) SpendAll();
            bytes.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        }
        m_budget -= bytes.size();
        SDF::Str text{UString(bytes, UString::e_utf8)};
        return Texts::GetUTF8Text(&text);
    }

    std::string Charged(std::string text) {
        if (text.size() > m_budget) SpendAll();
        m_budget -= text.size();
        return text;
    }

    [[noreturn]] void SpendAll() {
        m_budget = 0;
        // Caught per node: this node and every later one are left out.
        KZR_THROW(Common::Exception, "texts <= kMaxXFDFFieldTextBytes",
                  "XFDF field texts longer than %llu bytes", static_cast<unsigned long long>(kMaxXFDFFieldTextBytes));
    }

    XFDFFieldExportCounts& m_counts;
    std::set<const SDF::Obj*> m_seen;
    UInt64 m_budget = kMaxXFDFFieldTextBytes;
};

void WriteExportedField(XmlWriter& writer, const ExportedField& field, XFDFFieldExportCounts& counts) {
    writer.AddAttribute("name", field.m_name);
    writer.StartElement("field");
    ++counts.m_fields;
    for (const std::string& value : field.m_values) {
        writer.CreateChild("value", value);
        ++counts.m_values;
    }
    for (const ExportedField& kid : field.m_kids) WriteExportedField(writer, kid, counts);
    writer.EndElement();
}

}  // namespace

void WriteXFDFFields(XmlWriter& writer, SDF::SDFDoc& doc, XFDFFieldExportCounts* counts) {
    XFDFFieldExportCounts local;
    XFDFFieldExportCounts& tally = counts ? *counts : local;
    SDF::Obj* form = PDF::GetAcroFormDict(doc);
    SDF::Obj* fields = form ? form->FindObj(SDF::Name("Fields")) : nullptr;
    if (!FieldExportUsable(fields) || !fields->IsArray()) return;
    std::vector<ExportedField> tree;
    FieldTreeReader(tally).ReadList(fields, 0, tree);
    if (tree.empty()) return;
    writer.StartElement("fields");
    for (const ExportedField& field : tree) WriteExportedField(writer, field, tally);
    writer.EndElement();
}

std::string XFDFFieldsElement(SDF::SDFDoc& doc, XFDFFieldExportCounts* counts) {
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    XmlWriter writer(out, true, false);
    WriteXFDFFields(writer, doc, counts);
    out.Flush();
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
}

}  // namespace kzr::FDF
