/*
 * Builds the form description as JSON text in two walks over the document, one over the form's
 * field tree and one over the widget annotations of its pages. Fields come from both walks and
 * share one set of written names, so the second walk adds just what the first did not write. Each
 * field or widget goes first to a serializer that keeps nothing, and a Common::Exception raised
 * there costs that entry alone, not the whole description.
 */
#include "JS/JsonPDFInfoExport.h"

#include <set>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Common/NullKeyValueSerializer.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldExport.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/WidgetExport.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr::JS {
namespace {

// Calls visit with each widget annotation of every page, in page order.
template <typename Visit>
void ForEachPageWidget(SDF::SDFDoc& doc, Visit visit) {
    for (PDF::PageIterator it = PDF::PDFDoc::GetPageIterator(doc), end = PDF::PDFDoc::GetPageEnd(doc); it != end;
         it.Next()) {
        SDF::Obj* page = it.Current().GetSDFObj();
        if (!page) continue;
        const int count = PDF::Page::GetNumAnnots(page);
        for (int i = 0; i < count; ++i) {
            SDF::Obj* annot = PDF::Page::GetAnnot(page, static_cast<unsigned>(i));
            if (!PDF::IsFieldDict(annot)) continue;
            PDF::Annots::Widget widget(annot);
            bool is_widget = false;
            try {
                is_widget = widget.GetType() == PDF::Annot::e_Widget;
            } catch (const Common::Exception&) {
                is_widget = false;
            }
            // Called outside the try block, so an exception from visit ends the walk; the lambdas
            // passed in deal with unreadable entries themselves.
            if (is_widget) visit(widget);
        }
    }
}

// Writes one field entry when it can be read in full (tried on a serializer
// that keeps nothing first); otherwise reports it.
void WriteFieldOnce(KeyValueSerializerBase& out, const PDF::Field& field, std::set<std::string>& written) {
    // Declared outside the try block so that the warning can show it; it is empty when the failure
    // came before the name was read.
    std::string name;
    try {
        if (!field.IsValid()) return;
        name = PDF::GetFullFieldName(field.GetSDFObj()).ConvertToUtf8();
        if (written.count(name)) return;
        NullKeyValueSerializer probe;
        PDF::WriteField(probe, field);
    } catch (const Common::Exception& e) {
        KZR_WARN("false", "Error processing field: \"%s\"; %s", name.c_str(), e.GetMessage());
        return;
    }
    // Recorded only after the trial run succeeded: a name whose entry failed stays open, and a
    // later field or widget with that name is tried again.
    written.insert(name);
    PDF::WriteField(out, field);
}

}  // namespace

void WriteFields(KeyValueSerializerBase& out, SDF::SDFDoc& doc) {
    std::set<std::string> written;
    out.StartArray("fields");
    for (PDF::FieldIterator it = PDF::FieldIterator::Begin(doc); !it.IsEnd(); it.Next()) {
        WriteFieldOnce(out, it.GetField(), written);
    }
    ForEachPageWidget(doc, [&](const PDF::Annots::Widget& widget) {
        PDF::Field field;
        try {
            field = widget.GetField();
        } catch (const Common::Exception& e) {
            KZR_WARN("false", "Error processing field: \"\"; %s", e.GetMessage());
            return;
        }
        WriteFieldOnce(out, field, written);
    });
    out.EndArray();
}

void WriteWidgets(KeyValueSerializerBase& out, SDF::SDFDoc& doc) {
    out.StartArray("widgets");
    ForEachPageWidget(doc, [&](const PDF::Annots::Widget& widget) {
        try {
            NullKeyValueSerializer probe;
            PDF::WriteWidgetEntry(probe, widget);
        } catch (const Common::Exception& e) {
            KZR_WARN("false", "Error encountered processing widget: %s", e.GetMessage());
            return;
        }
        PDF::WriteWidgetEntry(out, widget);
    });
    out.EndArray();
}

std::string WriteFormDescription(SDF::SDFDoc& doc) {
    JsonSerializer json(false, false, true);
    WriteFields(json, doc);
    WriteWidgets(json, doc);
    PDF::WriteCalculationOrder(json, doc);
    const StringRef text = json.GetJsonText();
    // Copied into a string of its own, since json is destroyed on return.
    return std::string(text.data(), text.size());
}

}  // namespace kzr::JS
