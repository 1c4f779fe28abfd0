// The text of an annotation, its modification date, its page and optional
// content links, and the private custom-data store.
#include "PDF/Annot.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Common/PDFDate.h"
#include "Common/StringStream.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "Common/XMLUtils.h"
#include "PDF/DocSupport.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Str.h"

namespace kzr::PDF {

namespace {

// The plain text of rich text: the bytes outside the markup, with the
// character and entity references resolved.
std::string RichTextPlain(const std::string& rich) {
    std::string plain;
    std::size_t start = 0;
    while (start <= rich.size()) {
        std::size_t end = rich.find('>', start);
        if (end == std::string::npos) end = rich.size();
        const std::size_t lt = rich.find('<', start);
        const std::size_t stop = lt < end ? lt : end;
        plain.append(rich, start, stop - start);
        start = end + 1;
    }
    return XMLUnescape(StringRef(plain));
}

// The pop-up chain ends at the first annotation that is no pop-up with a
// valid parent; a chain that comes back to a pop-up met before ends there.
SDF::Obj* ContentsHolder(SDF::Obj* annot) {
    std::set<const SDF::Obj*> visited;
    Annot current(annot);
    while (current.GetType() == Annot::e_Popup) {
        visited.insert(ResolvedObj(current.GetSDFObj()));
        SDF::Obj* parent_obj = current.GetSDFObj()->FindObj(SDF::Name("Parent"));
        const Annot parent(parent_obj);
        if (!parent.IsValid() || visited.count(ResolvedObj(parent_obj))) break;
        current = parent;
    }
    return current.GetSDFObj();
}

// The custom-data store: the JSON of "KzrCustomData" when that is a text
// (also behind a reference: the UTF-8 form is read from the string itself,
// references do not forward it), else null.
WorkerVar LoadCustomDataStore(SDF::Obj& annot) {
    SDF::Obj* data = annot.FindObj(SDF::Name("KzrCustomData"));
    if (!data || !data->IsString()) return WorkerVar(WorkerVar::kNull);
    return WorkerVar::FromJson(StringRef(data->Resolve(true)->GetAsPDFText()));
}

}  // namespace

UString Annot::GetContents() const {
    CheckValid("GetContents");
    SDF::Obj* holder = ContentsHolder(mp_annot);
    SDF::Obj* contents = holder->FindObj(SDF::Name("Contents"));
    if (contents && contents->IsString()) {
        UString text;
        contents->GetAsPDFText(text);
        return text;
    }
    if (SDF::Obj* rc = holder->FindObj(SDF::Name("RC"))) {
        if (!rc->IsString()) return UString();
        return UString::FromStdStringUtf8(RichTextPlain(rc->Resolve(true)->GetAsPDFText()));
    }
    return UString();
}

void Annot::SetContents(const UString& text) {
    CheckValid("SetContents");
    SDF::PutText(*ContentsHolder(mp_annot), "Contents", text);
}

bool WriteDate(PDFDate& date, SDF::Obj* str) {
    if (!str) return false;
    date.mp_source = str;
    // Fields out of their calendar range are written as held; the buffer
    // cannot overflow whatever they hold.
    char text[256];
    int length;
    if (date.m_ut == '+' || date.m_ut == '-') {
        length = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", date.m_year,
                               date.m_month, date.m_day, date.m_hour, date.m_minute, date.m_second, date.m_ut,
                               date.m_ut_hour, date.m_ut_minutes);
    } else {
        length = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ", date.m_year, date.m_month,
                               date.m_day, date.m_hour, date.m_minute, date.m_second);
    }
    if (length < 0) length = 0;
    if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
    str->SetString(reinterpret_cast<const UInt8*>(text), static_cast<UInt32>(length));
    return true;
}

void Annot::SetDate(const PDFDate& date) {
    CheckValid("SetDate");
    PDFDate copy = date;
    SDF::Obj* old_m = mp_annot->FindObj(SDF::Name("M"));
    const bool had_date = old_m != nullptr;
    std::string old_text;
    if (had_date) old_text = old_m->Resolve(true)->GetAsPDFText();
    SDF::Obj* m = SDF::PutString(*mp_annot, "M", "");
    WriteDate(copy, m);
    if (!had_date) return;
    if (m->GetAsPDFText() == old_text) {
        double version = 1.0;
        SDF::Obj* old_version = mp_annot->FindObj(SDF::Name("__kzrVersion"));
        if (old_version && old_version->IsNumber()) {
            const double v = std::trunc(old_version->GetNumber());
            if (std::isfinite(v)) version = v + 1.0;
        }
        SDF::PutNumberByName(*mp_annot, "__kzrVersion", version);
    } else {
        mp_annot->Erase(SDF::Name("__kzrVersion"));
    }
}

SDF::Obj* Annot::GetPage() const {
    CheckValid("GetPage");
    return mp_annot->FindObj(SDF::Name("P"));
}

bool Annot::HasPageDict() const {
    CheckValid("HasPageDict");
    SDF::Obj* page = mp_annot->FindObj(SDF::Name("P"));
    return page && page->IsDict();
}

SDF::Obj* Annot::GetOptionalContent() const {
    CheckValid("GetOptionalContent");
    return mp_annot->FindObj(SDF::Name("OC"));
}

UString Annot::GetCustomData(const UString& key) const {
    CheckValid("GetCustomData");
    const WorkerVar store = LoadCustomDataStore(*mp_annot);
    if (!store.IsDict()) return UString();
    const WorkerVar value = store.GetByKey(key.ConvertToUtf8());
    if (!value.IsString()) return UString();
    return UString::FromStdStringUtf8(value.AsStdString());
}

void Annot::DeleteCustomData(const UString& key) {
    CheckValid("DeleteCustomData");
    WorkerVar store = LoadCustomDataStore(*mp_annot);
    if (!store.IsDict()) return;
    const std::string name = key.ConvertToUtf8();
    // Nothing to remove: the stored text stays as it was written.
    if (!store.HasKey(name)) return;
    store.Remove(name);
    if (!store.DictSize()) {
        mp_annot->Erase(SDF::Name("KzrCustomData"));
        return;
    }
    FlexStringStream<128u> json;
    const StringRef text = WorkerVar::ToJson(store, json);
    // Printable ASCII is its own PDFDocEncoding: the bytes go in as they
    // are, without a detour through UTF-16.
    bool ascii = true;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            ascii = false;
            break;
        }
    }
    SDF::Str* str = ascii ? new SDF::Str(reinterpret_cast<const UInt8*>(text.data()), text.size())
                          : new SDF::Str(UString(text));
    mp_annot->Put(SDF::Name("KzrCustomData"), str);
}

Point GetNoZoomRotateAnchor(const Annot& annot) {
    double x = 0.0;
    double y = 1.0;
    try {
        const UString data = annot.GetCustomData(UString("no_zoom_rotate_anchor"));
        const std::string text = data.ConvertToUtf8();
        if (text.empty()) return Point(0.0, 1.0);
        const WorkerVar json = WorkerVar::FromJson(StringRef(text));
        const WorkerVar vx = json.GetByKey(std::string("x"));
        const WorkerVar vy = json.GetByKey(std::string("y"));
        // Fractions far outside the rectangle are taken as its edges.
        auto limited = [](double f) { return f < -4 ? 0.0 : (f > 5 ? 1.0 : f); };
        if (vx.IsNumber()) x = limited(vx.AsDouble());
        if (vy.IsNumber()) y = limited(vy.AsDouble());
        if (vx.IsNumber() && vy.IsNumber()) return Point(x, y);
        return Point(0.0, 1.0);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    }
    return Point(x, y);
}

}  // namespace kzr::PDF
