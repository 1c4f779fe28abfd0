// New annotation dictionaries: the entries every annotation made here starts
// with.
#include "Common/Exception.h"
#include "Common/PDFDate.h"
#include "Common/StartupConstants.h"
#include "PDF/Annot.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

// Kinds without markup: they carry no creation date.
bool HasCreationDate(int type) {
    switch (type) {
        case Annot::e_Link:
        case Annot::e_Popup:
        case Annot::e_Movie:
        case Annot::e_Widget:
        case Annot::e_Screen:
        case Annot::e_Watermark:
        case Annot::e_3D:
        case Annot::e_RichMedia:
        case Annot::e_Unknown:
            return false;
        default:
            return true;
    }
}

}  // namespace

Annot Annot::Create(SDF::SDFDoc& doc, int type, const Rect& rect) {
    const char* subtype = GetEnumNames(EnumNameTable::kAnnotationType).FindName(type);
    if (!subtype) {
        Common::ReportText({"subtype != nullptr", __LINE__, "PDF/Annot", "Create"}, "Unknown annotation type");
    }
    SDF::Obj* a = SDF::SDFDoc::CreateIndirectDict(doc);
    if (!a || a->IsFree()) Common::ReportText({"a&&(!a->IsFree())", __LINE__, "PDF/Annot", "Create"}, "");
    SDF::PutName(*a, "Type", "Annot");
    SDF::PutName(*a, "Subtype", subtype);
    Annot annot(a);
    annot.SetRect(rect);
    annot.SetFlag(e_print, true);
    const PDFDate now;
    annot.SetDate(now);
    if (HasCreationDate(type)) {
        PDFDate copy = now;
        WriteDate(copy, SDF::PutString(*a, "CreationDate", ""));
    }
    return annot;
}

}  // namespace kzr::PDF
