#include "PDF/Annots/WidgetRefresh.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "PDF/AnnotOptions.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/Annots/CheckAppearance.h"
#include "PDF/Annots/TextFieldAppearance.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/WidgetAppearance.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/DocSupport.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/Rect.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

constexpr const char* kWidgetRefreshSource = "PDF/Annots/WidgetRefresh";
// How far a kept appearance's box may be off the rectangle on each side.
constexpr double kWidgetRefreshBoxTolerance = 0.01;

// Where the resource names of the source content are looked up.
struct WidgetRefreshResources {
    SDF::Obj* form = nullptr;   // the /AcroForm /DR of the document written into
    SDF::Obj* field = nullptr;  // the field's inherited /DR, in that document
};

bool WidgetRefreshIsText(int kind) {
    return kind == Element::e_text_begin || kind == Element::e_text || kind == Element::e_text_new_line ||
           kind == Element::e_text_end;
}

bool WidgetRefreshIsTxTag(const Element& element) {
    SDF::Obj* tag = element.GetMCTag();
    return tag && tag->IsName() && std::strcmp(tag->GetName(), "Tx") == 0;
}

// The widget's /AP /N when its /BBox has the rectangle's size (the sides
// exchanged for a quarter turn), else null.
SDF::Obj* WidgetRefreshReusable(SDF::Obj* widget, const Rect& rect, bool turned) {
    SDF::Obj* ap = widget->FindObj(SDF::Name("AP"));
    if (!ap || !ap->IsDict()) return nullptr;
    SDF::Obj* normal = ap->FindObj(SDF::Name("N"));
    if (!normal || (!normal->IsDict() && !normal->IsStream())) return nullptr;
    Rect box;
    if (!ReadFiniteRect(normal->FindObj(SDF::Name("BBox")), box)) return nullptr;
    const double bw = box.Width(), bh = box.Height();
    const double w = turned ? rect.Height() : rect.Width();
    const double h = turned ? rect.Width() : rect.Height();
    if (std::fabs(bw - w) > kWidgetRefreshBoxTolerance || std::fabs(bh - h) > kWidgetRefreshBoxTolerance) {
        return nullptr;
    }
    return normal;
}

// Copies the source content into the writer around the field's text.
//
// Up to the "Tx" marked content, text and every marked content of the
// source go (an end of marked content with its begin, so the copy stays
// balanced); after it, paths, forms and text go. A "Tx" block the source
// leaves open is closed. saves receives the saves left open.
void WidgetRefreshCopy(const Field& field, SDF::Obj* source, SDF::Obj* source_resources,
                       const WidgetRefreshResources& resources, ElementWriter& writer, SDF::SDFDoc& doc,
                       const Rect& box, int rotation, Int64& saves) {
    ElementReader reader;
    reader.Begin(source, resources.form, nullptr, true);
    ElementReaderGuard level(&reader);
    if (resources.field) reader.PushResources(resources.field);
    if (source_resources) reader.PushResources(source_resources);
    ElementWriterImpl& out = writer.GetImpl();

    // Saves and restores as the source has them; a restore that would
    // close a save the copy does not hold is left out.
    auto write_kept = [&](Element& element) {
        const int kind = element.GetType();
        if (kind == Element::e_group_begin) {
            ++saves;
        } else if (kind == Element::e_group_end) {
            if (saves == 0) return;
            --saves;
        }
        writer.WriteElement(element);
    };

    Element* element = reader.Next();
    for (; element; element = reader.Next()) {
        const int kind = element->GetType();
        if (WidgetRefreshIsText(kind) || kind == Element::e_marked_content_end) continue;
        if (kind == Element::e_marked_content_begin) {
            if (WidgetRefreshIsTxTag(*element)) break;
            continue;
        }
        write_kept(*element);
    }
    if (!element) {
        out.WriteVerbatim(StringRef(" /Tx BMC\nBT\n"));
        WriteTextContent(field, box, writer, doc, rotation);
        out.WriteVerbatim(StringRef("\nET\nEMC\n"));
        return;
    }

    writer.WriteElement(*element);
    Int64 open_marks = 1;
    ElementBuilder builder;
    builder.SetGState(&element->GetGState());
    ElementBuilderImpl& text_begin = builder.GetBuilder();
    text_begin.ResetElement();
    text_begin.BT();
    writer.WriteElement(text_begin);
    WriteTextContent(field, box, writer, doc, rotation);
    writer.WriteElement(builder.CreateTextEnd());
    for (element = reader.Next(); element; element = reader.Next()) {
        const int kind = element->GetType();
        if (WidgetRefreshIsText(kind) || kind == Element::e_path || kind == Element::e_form) continue;
        if (kind == Element::e_marked_content_begin) {
            ++open_marks;
        } else if (kind == Element::e_marked_content_end) {
            if (open_marks == 0) continue;
            --open_marks;
        }
        write_kept(*element);
    }
    for (; open_marks > 0; --open_marks) out.WriteVerbatim(StringRef("\nEMC\n"));
}

// The copy written into the target (null: a new stream of doc), its
// unclosed saves closed; answers the stream. The reader has ended before
// the writer does: the target may be the source.
SDF::Obj* WidgetRefreshWrite(const Field& field, SDF::Obj* source, SDF::Obj* source_resources, SDF::Obj* target,
                             SDF::SDFDoc& doc, const WidgetRefreshResources& resources, const Rect& box,
                             int rotation) {
    ElementWriter writer;
    if (target) {
        writer.Begin(target, nullptr);
    } else {
        writer.Begin(doc, true);
    }
    Int64 saves = 0;
    WidgetRefreshCopy(field, source, source_resources, resources, writer, doc, box, rotation, saves);
    for (; saves > 0; --saves) writer.GetImpl().WriteVerbatim(StringRef("Q\n"));
    return writer.End();
}

// The appearance of a widget without a reusable one: its /MK background
// and then the field's text in a "Tx" block, written straight into the
// target (null: a new stream of doc). The same content as copying the
// background-only appearance, without making and reading back that stream.
SDF::Obj* WidgetRefreshWriteFresh(const Field& field, const Widget& widget, SDF::Obj* target, SDF::SDFDoc& doc,
                                  const AppearanceRefreshOptions& options, const Rect& box, int rotation) {
    ElementWriter writer;
    if (target) {
        writer.Begin(target, nullptr);
    } else {
        writer.Begin(doc, true);
    }
    if (widget.IsValid()) DrawWidgetBackground(widget, writer, options);
    ElementWriterImpl& out = writer.GetImpl();
    out.WriteVerbatim(StringRef(" /Tx BMC\nBT\n"));
    WriteTextContent(field, box, writer, doc, rotation);
    out.WriteVerbatim(StringRef("\nET\nEMC\n"));
    return writer.End();
}

}  // namespace

void Widget::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid("RefreshAppearanceImpl");
    const AppearanceRefreshOptions defaults;
    const AppearanceRefreshOptions& used = options ? *options : defaults;
    const Field field = GetField();
    if (!field.IsValid()) return;
    const Field::Type type = field.GetType();
    if (type == Field::e_button) {
        RefreshPushButtonAppearance(*this, used);
    } else if (type == Field::e_check || type == Field::e_radio) {
        GenerateCheckAppearance(*this, used);
    }
    RefreshFieldAppearance(field, used);
}

void RefreshFieldAppearance(const Field& field, const AppearanceRefreshOptions& options) {
    if (!field.IsValid()) return;
    SDF::Obj* target = options.GetRefreshTarget();
    SDF::SDFDoc* doc = target && target->GetDoc() ? target->GetDoc() : field.GetSDFObj()->GetDoc();
    if (doc) {
        // A viewer that sees the XML form would draw it instead of these
        // appearances.
        SDF::Obj* form = GetAcroFormDict(*doc);
        if (form && form->IsDict() && form->FindObj(SDF::Name("XFA"))) form->Erase(SDF::Name("XFA"));
    }
    const Field::Type type = field.GetType();
    if (type == Field::e_text || type == Field::e_choice) {
        RefreshTextFieldAppearance(field, options);
    } else if (type == Field::e_check || type == Field::e_radio) {
        RefreshCheckAppearance(field);
    }
}

void RefreshTextFieldAppearance(const Field& field, const AppearanceRefreshOptions& options) {
    SDF::Obj* dict = field.GetSDFObj();
    if (!IsFieldDict(dict)) return;
    Widget widget(dict);
    SDF::Obj* target = options.GetRefreshTarget();
    SDF::SDFDoc* field_doc = dict->GetDoc();
    SDF::SDFDoc* doc = target && target->GetDoc() ? target->GetDoc() : field_doc;
    if (!doc || !field_doc) {
        Common::ReportText({"doc", __LINE__, kWidgetRefreshSource, "RefreshTextFieldAppearance"},
                           "Annotation is not in a document");
    }
    if (!dict->FindObj(SDF::Name("Rect"))) return;
    Rect rect = widget.GetRect();
    rect.Normalize();

    if (options.GetBackgroundOnly()) {
        if (target) {
            ElementWriter writer;
            writer.Begin(target, nullptr);
            BuildBackgroundOnlyAppearance(widget, writer, options);
        } else {
            widget.SetAppearance(BuildBackgroundOnlyAppearance(widget, *doc, options));
        }
        return;
    }

    const double turn = GetMKRotation(dict);
    const bool turned = turn == 90 || turn == 270;
    SDF::Obj* reused = WidgetRefreshReusable(dict, rect, turned);
    const bool foreign = doc != field_doc;

    WidgetRefreshResources resources;
    if (SDF::Obj* form = GetAcroFormDict(*doc)) {
        resources.form = form->IsDict() ? form->FindObj(SDF::Name("DR")) : nullptr;
    } else if (foreign) {
        SDF::Obj* own_form = GetAcroFormDict(*field_doc);
        SDF::Obj* own_dr = own_form && own_form->IsDict() ? own_form->FindObj(SDF::Name("DR")) : nullptr;
        // A scratch document of the renderers has no catalog: the
        // resources are copied all the same, only not kept in a form.
        if (own_dr) resources.form = doc->ImportObj(own_dr, true);
        SDF::Obj* root = FindCatalog(*doc);
        if (root && root->IsDict()) {
            SDF::Obj* made = SDF::PutDict(*root, "AcroForm");
            if (resources.form) made->Put(SDF::Name("DR"), resources.form);
        }
    }
    resources.field = field.FindInheritedAttribute("DR");
    if (resources.field && foreign) resources.field = doc->ImportObj(resources.field, true);

    const Rect box(0, 0, turned ? rect.Height() : rect.Width(), turned ? rect.Width() : rect.Height());
    const int rotation = widget.GetRotation();
    SDF::Obj* stream = nullptr;
    if (reused) {
        try {
            SDF::Obj* own = nullptr;
            if (foreign) {
                if (SDF::Obj* kept = reused->FindObj(SDF::Name("Resources"))) own = doc->ImportObj(kept, true);
            }
            stream = WidgetRefreshWrite(field, reused, own, target, *doc, resources, box, rotation);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kWidgetRefreshSource, "RefreshTextFieldAppearance"}, "%s",
                         e.GetMessage());
            stream = nullptr;
        }
    }
    if (!stream) stream = WidgetRefreshWriteFresh(field, widget, target, *doc, options, box, rotation);
    InitWidgetFormDict(*stream, dict, rect.Width(), rect.Height());
    if (!target) widget.SetAppearance(stream);
}

void RefreshCheckAppearance(const Field& field) {
    if (!field.IsValid()) return;
    const Field::Type type = field.GetType();
    if (type != Field::e_check && type != Field::e_radio) return;
    SDF::Obj* widget = field.GetSDFObj();
    SDF::Obj* as = widget->FindObj(SDF::Name("AS"));
    if (as && as->IsName()) {
        SDF::Obj* ap = widget->FindObj(SDF::Name("AP"));
        SDF::Obj* normal = ap && ap->IsDict() ? ap->FindObj(SDF::Name("N")) : nullptr;
        if (normal && normal->IsDict() && normal->FindObj(SDF::Name(as->GetName()))) return;
    }
    SDF::Obj* value = field.GetValue();
    SetAppearanceState(widget, value && value->IsName() ? value->GetName() : "Off");
}

}  // namespace kzr::PDF::Annots
