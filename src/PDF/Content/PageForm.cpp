// Forms made from pages: the page's content with its annotations'
// appearances, as one new form XObject.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Flate.h"
#include "Filters/FilterReader.h"
#include "Filters/NumberText.h"
#include "PDF/Annot.h"
#include "PDF/Content/ContentLimits.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/PageMatrix.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

constexpr const char* kFunction = "CreateForm";
// The state every form from a page starts from, whatever its user set.
constexpr const char* kResetLine = "q 0 G 0 g 1 w 1 i 0 j 0 J 10 M [] 0 d\n";
constexpr std::size_t kInitialContentSize = 8192;
constexpr std::size_t kNumberBufferSize = 1024;

[[noreturn]] void CorruptPage(const char* cond) { Common::ReportText(KZR_SITE(cond, kFunction), "Corrupt page"); }

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict ? dict->Resolve(true) : nullptr;
    return value && (value->IsDict() || value->IsStream()) ? value->FindObj(SDF::Name(key)) : nullptr;
}

void AppendDecoded(std::string& out, SDF::Obj& stream) {
    Filters::FilterPtr decoded = stream.GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    unsigned char chunk[8192];
    for (;;) {
        const UInt64 n = reader.Read(chunk, sizeof chunk);
        if (n == 0) break;
        if (out.size() + n > kMaxPageFormContentBytes) {
            Common::ReportText(KZR_SITE("size <= kMaxPageFormContentBytes", kFunction), "Page content too large");
        }
        out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
}

void AppendPageContent(std::string& out, SDF::Obj* page) {
    SDF::Obj* contents = Entry(page, "Contents");
    if (!contents) return;
    SDF::Obj* value = contents->Resolve(true);
    if (value->IsArray()) {
        for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
            SDF::Obj* item = value->GetAt(i);
            SDF::Obj* stream = item ? item->Resolve(true) : nullptr;
            if (!stream || !stream->IsStream()) continue;
            AppendDecoded(out, *stream);
            out += ' ';
        }
    } else if (value->IsStream()) {
        AppendDecoded(out, *value);
    } else {
        CorruptPage("false");
    }
}

// The form's own resources: a new dictionary holding copies of the page's
// category dictionaries. Sharing them (an indirect /Resources or /XObject)
// would make the form refer to itself as soon as it is drawn on its page.
SDF::Obj* CopyResources(SDF::Obj* page) {
    auto copy = std::make_unique<SDF::Dict>();
    SDF::Obj* resources = Page::FindInheritedResources(page);
    SDF::Obj* source = resources ? resources->Resolve(true) : nullptr;
    if (source && source->IsDict()) {
        for (auto it = source->DictBegin(); it != source->DictEnd(); ++it) {
            SDF::Obj* value = it->second;
            if (!value) continue;
            SDF::Obj* target = value->Resolve(true);
            SDF::Obj* clone = target && target->IsDict() && !target->IsStream() ? target->Clone() : value->Clone();
            copy->Put(*it->first, clone);
        }
    }
    return copy.release();
}

std::string FormatNumber(double value) {
    char buffer[kNumberBufferSize];
    const char* text = Filters::g_format_real(buffer, sizeof buffer, value);
    return text ? text : "0";
}

// A name of the category dictionary not yet taken: prefix and a counter.
std::string FreeName(SDF::Obj& category, const char* prefix, UInt32& counter) {
    for (;;) {
        const std::string name = prefix + std::to_string(counter++);
        if (category.Find(SDF::Name(name)) == category.DictEnd()) return name;
    }
}

// The entry of a key even when its value is null (FindObj says absent).
bool HasKey(SDF::Obj* dict, const char* key) {
    dict = dict->Resolve(true);
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        if (std::strcmp(it->first->GetName(), key) == 0) return true;
    }
    return false;
}

Common::Matrix2D ReadMatrix(SDF::Obj* array) {
    if (!array || !array->IsArray() || array->Size() < 6) return Common::Matrix2D();
    double v[6];
    for (UInt32 i = 0; i < 6; ++i) {
        SDF::Obj* item = array->GetAt(i);
        if (!SDF::Obj::IsNumber(item)) return Common::Matrix2D();
        v[i] = item->GetNumber();
    }
    return Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
}

bool Finite(const Common::Matrix2D& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// Draws the appearance into rect: "q", the matrix that maps the
// appearance's transformed box onto the rectangle, the XObject, "Q".
void AppendAppearance(std::string& out, SDF::Obj& xobjects, UInt32& counter, SDF::Obj* appearance,
                      const Rect& rect) {
    Rect box;
    if (!HasKey(appearance, "BBox")) {
        box = rect;
    } else if (SDF::Obj* bbox = Entry(appearance, "BBox")) {
        box = Rect(bbox);
    }
    box.Normalize();
    const Common::Matrix2D matrix = ReadMatrix(Entry(appearance, "Matrix"));
    double xs[4] = {box.x1, box.x2, box.x2, box.x1};
    double ys[4] = {box.y1, box.y1, box.y2, box.y2};
    for (int i = 0; i < 4; ++i) matrix.Mult(xs[i], ys[i]);
    const double x0 = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    const double y0 = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
    const double w = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3])) - x0;
    const double h = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3])) - y0;
    if (w == 0 || h == 0) return;
    const double sx = rect.Width() / w;
    const double sy = rect.Height() / h;
    const Common::Matrix2D place(sx, 0, 0, sy, rect.x1 - sx * x0, rect.y1 - sy * y0);
    // A box or rectangle beyond the doubles' range places nothing usable.
    if (!Finite(place)) return;
    out += "\nq \r";
    const double numbers[6] = {place.a, place.b, place.c, place.d, place.h, place.v};
    for (int i = 0; i < 6; ++i) {
        if (i) out += ' ';
        out += FormatNumber(numbers[i]);
    }
    const std::string name = FreeName(xobjects, "Fm", counter);
    xobjects.Put(SDF::Name(name), appearance);
    out += " cm /" + name + " Do Q ";
}

SDF::Obj& CategoryDict(SDF::Obj& resources, const char* category) {
    SDF::Obj* dict = Entry(&resources, category);
    if (dict && dict->Resolve(true)->IsDict()) return *dict->Resolve(true);
    return *SDF::PutDict(resources, category);
}

void AppendAnnotations(std::string& out, SDF::Obj* page, SDF::Obj& resources) {
    SDF::Obj* annots = Page::GetAnnotsArray(page);
    if (!annots || !annots->IsArray()) return;
    UInt32 counter = 0;
    for (UInt32 i = 0, n = annots->Size(); i < n; ++i) {
        const Annot annot(annots->GetAt(i));
        try {
            if (!annot.IsValid()) continue;
            SDF::Obj* appearance = annot.GetAppearance();
            if (!appearance || !appearance->IsStream()) {
                annot.RefreshAppearance();
                appearance = annot.GetAppearance();
            }
            if (!appearance || !appearance->IsStream()) continue;
            Rect rect = annot.GetDisplayRect(page);
            rect.Normalize();
            // A missing or malformed /Rect reads as (-1, -1, -1, -1): no area.
            if (rect.Width() == 0 || rect.Height() == 0) continue;
            AppendAppearance(out, CategoryDict(resources, "XObject"), counter, appearance, rect);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // One broken annotation leaves the rest of the page.
            Common::Warn(KZR_SITE("annot appearance", kFunction), "%s", e.what());
        }
    }
}

// /ExtGState/GS0 of the form's resources gets the opacity; a shared GS0
// is copied first, so that the page's own state stays as it was.
void ApplyOpacity(SDF::Obj& resources, double opacity) {
    SDF::Obj* ext_gstates = Entry(&resources, "ExtGState");
    if (!ext_gstates) return;
    ext_gstates = ext_gstates->Resolve(true);
    if (!ext_gstates->IsDict()) return;
    SDF::Obj* gs0 = Entry(ext_gstates, "GS0");
    if (!gs0) return;
    SDF::Obj* target = gs0->Resolve(true);
    if (!target || !target->IsDict() || target->IsStream()) return;
    SDF::Obj* ca = Entry(target, "ca");
    SDF::Obj* ais = Entry(target, "AIS");
    if (!(ca && ca->IsNumber()) && !ais) return;
    if (gs0->IsIndirect()) {
        ext_gstates->Put(SDF::Name("GS0"), target->Clone());
        target = Entry(ext_gstates, "GS0");
        ca = Entry(target, "ca");
    }
    if (ca && ca->IsNumber()) ca->SetNumber(opacity);
    if (Entry(target, "AIS")) SDF::PutBool(*target, "AIS", false);
}

}  // namespace

Element& ElementBuilder::CreateForm(const Page& page) { return MakeForm(page.GetSDFObj(), 1); }

Element& ElementBuilder::CreateForm(const Page& page, double opacity) { return MakeForm(page.GetSDFObj(), opacity); }

Element& ElementBuilder::CreateForm(const Page& page, SDF::SDFDoc& dest) {
    SDF::Obj* page_dict = page.GetSDFObj();
    if (!page_dict || !page_dict->GetDoc() || !Page::IsValid(page_dict)) CorruptPage("page_dict && page_dict->GetDoc()");
    // A page of the destination itself needs no copy.
    if (page_dict->GetDoc() == &dest) return MakeForm(page_dict, 1);
    // One page, no bookmarks, not linked into the destination's page tree.
    const std::vector<Page> imported_page = ImportPagesWithNewClonerMap(dest, {page}, 0, kImportAtEnd);
    if (imported_page.size() != 1) {
        Common::ReportText(KZR_SITE("imported_page.size() == 1", kFunction), "Error during page import");
    }
    return MakeForm(imported_page.front().GetSDFObj(), 1);
}

Element& ElementBuilder::MakeForm(SDF::Obj* page_dict, double opacity) {
    if (!page_dict || !page_dict->GetDoc() || !Page::IsValid(page_dict)) CorruptPage("page_dict && page_dict->GetDoc()");
    SDF::SDFDoc& doc = *page_dict->GetDoc();

    std::string content;
    content.reserve(kInitialContentSize);
    content += kResetLine;
    AppendPageContent(content, page_dict);
    content += " Q\n";

    std::unique_ptr<SDF::Obj> resources(CopyResources(page_dict));
    Rect box = Page::GetCropBox(page_dict);
    box.Normalize();
    AppendAnnotations(content, page_dict, *resources);
    if (opacity < 1) ApplyOpacity(*resources, opacity);

    SDF::Indirect* form = SDF::CreateIndirectStream(doc, reinterpret_cast<const UInt8*>(content.data()),
                                                    content.size(),
                                                    std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
    SDF::PutName(*form, "Type", "XObject");
    SDF::PutName(*form, "Subtype", "Form");
    SDF::PutRect(*form, "BBox", box.x1, box.y1, box.x2, box.y2);
    SDF::PutMatrix(*form, "Matrix", GetDefaultMatrix(Page(page_dict)));
    form->Put(SDF::Name("Resources"), resources.get());
    resources.release();

    mp_builder->ResetElement();
    mp_builder->SetXObjectType(form);
    return *mp_builder;
}

}  // namespace kzr::PDF
