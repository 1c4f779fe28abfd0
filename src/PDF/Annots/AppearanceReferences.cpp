// Appearance references of merged annotation data, and the encoded
// appearance that the XFDF export writes for them.
#include "PDF/Annots/AppearanceReferences.h"

#include <map>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Filters/Base64Encode.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/Flate.h"
#include "Filters/XmlWriter.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Content/ContentLimits.h"
#include "PDF/Page.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjCompare.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kAprefsSource = "PDF/Annots/AppearanceReferences";
// Set on appearances generated from an image placeholder: those may give
// way to a referenced appearance.
constexpr const char* kFromImageKey = "__kzrFromImage";
// Differences tolerated between the referenced annotation and the arriving
// one: without an appearance of its own the arriving one differs at least
// in that; one made from an image must match exactly.
constexpr Int32 kAllowedWithoutAppearance = 2;
constexpr Int32 kAllowedOverImageAppearance = 0;
constexpr UInt64 kEncodedAppearanceBuffer = 32768;
constexpr UInt64 kBase64Buffer = 4096;
// Most encoded text one appearance may give. The XML form has no
// references, so an object shared n times is written n times: a small file
// whose appearance reaches one object through many paths would otherwise
// write without end.
constexpr UInt64 kMaxEncodedAppearance = UInt64{64} << 20;
constexpr UInt64 kDecodeChunk = 8192;

// Collects the encoded text, failing once it passes kMaxEncodedAppearance.
class EncodedAppearanceSink final : public Filters::BufFilter {
public:
    EncodedAppearanceSink() : BufFilter(nullptr, kBase64Buffer, false) { m_text.reserve(kEncodedAppearanceBuffer); }
    const char* GetName() const override { return "EncodedAppearanceSink"; }
    UInt64 Process() override {
        const auto count = static_cast<std::size_t>(mp_begin - mp_buf_begin);
        if (count > kMaxEncodedAppearance - m_text.size()) {
            Common::ReportText(KZR_SITE("size <= kMaxEncodedAppearance", "EncodeAppearanceForXFDF"),
                               "Appearance too large for XFDF");
        }
        m_text.append(reinterpret_cast<const char*>(mp_buf_begin), count);
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    void Flush() override {
        m_size = Process();
        mp_begin = mp_buf_begin;
    }
    std::string m_text;
};

bool AprefsUsable(const SDF::Obj* value) { return value && !value->IsFree(); }

SDF::Obj* AprefsDict(SDF::Obj* value) {
    if (!AprefsUsable(value)) return nullptr;
    SDF::Obj* direct = value->Resolve(true);
    return direct && direct->IsDict() && !direct->IsStream() ? direct : nullptr;
}

SDF::Obj* AprefsEntry(SDF::Obj* dict, const char* key) {
    dict = AprefsDict(dict);
    return dict ? dict->FindObj(SDF::Name(key)) : nullptr;
}

// Name bytes or the text of a string; empty for anything else.
std::string AprefsText(SDF::Obj* value) {
    if (!AprefsUsable(value)) return std::string();
    if (value->IsName()) return value->GetName();
    if (value->IsString()) return value->GetAsPDFText();
    return std::string();
}

bool AprefsIsName(SDF::Obj* value, const char* name) {
    return AprefsUsable(value) && value->IsName() && std::string(value->GetName()) == name;
}

int AppearanceKindOf(const std::string& annot_state) {
    if (annot_state == "Down") return Annot::e_down;
    if (annot_state == "Rollover") return Annot::e_rollover;
    return Annot::e_normal;
}

// The target document's object a reference names, when its numbers match
// one in use: null for numbers outside the table, fractions, a generation
// that differs and free entries.
SDF::Indirect* ReferencedObject(SDF::SDFDoc& doc, SDF::Obj* obj_num, SDF::Obj* gen_num) {
    if (!SDF::Obj::IsNumber(obj_num) || !SDF::Obj::IsNumber(gen_num)) return nullptr;
    const double number = obj_num->GetNumber();
    // Object 0 heads the free list; it is never an annotation or a page.
    if (!(number >= 1.0 && number < static_cast<double>(doc.XRefSize())) ||
        number != static_cast<double>(static_cast<UInt32>(number))) {
        return nullptr;
    }
    SDF::Indirect* entry = doc.FindEntry(static_cast<UInt32>(number));
    if (!entry || entry->IsFree()) return nullptr;
    if (gen_num->GetNumber() != static_cast<double>(entry->GetGenNum())) return nullptr;
    return entry;
}

// Decoded data of each stream of the array, in order, in one buffer of at
// most kMaxPageFormContentBytes.
std::string JoinedContents(SDF::Obj& array) {
    std::string joined;
    unsigned char chunk[kDecodeChunk];
    for (UInt32 i = 0, n = array.Size(); i < n; ++i) {
        SDF::Obj* item = array.GetAt(i);
        if (!AprefsUsable(item) || !item->IsStream()) continue;
        Filters::FilterPtr decoded = item->GetDecodedStream();
        Filters::FilterReader reader(decoded.get());
        while (const UInt64 got = reader.Read(chunk, sizeof chunk)) {
            if (got > kMaxPageFormContentBytes - joined.size()) {
                Common::ReportText(KZR_SITE("size <= kMaxPageFormContentBytes", "PageToAppearance"),
                                   "Page content too large");
            }
            joined.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        }
    }
    return joined;
}

// The page's content as one stream of scratch: a single stream copied, an
// array joined; null for any other /Contents.
SDF::Obj* ContentStreamIn(SDF::SDFDoc& scratch, SDF::Obj* page) {
    SDF::Obj* contents = AprefsEntry(page, "Contents");
    if (!AprefsUsable(contents)) return nullptr;
    SDF::Obj* direct = contents->Resolve(true);
    if (!direct) return nullptr;
    if (direct->IsStream()) return scratch.ImportObj(contents, false);
    if (!direct->IsArray()) return nullptr;
    const std::string joined = JoinedContents(*direct);
    return SDF::CreateIndirectStream(scratch, reinterpret_cast<const UInt8*>(joined.data()), joined.size(),
                                     std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
}

// Whether current already is the form the page gives: the new stream (in
// the scratch document, without resources) against current with its
// resources left out, then the resources on their own, so that the page's
// resources need no copy for the comparison.
bool SameAsPageForm(SDF::Obj* current, SDF::Obj& form, SDF::Obj* page_resources) {
    if (!AprefsUsable(current)) return false;
    SDF::Obj* stream = current->Resolve(true);
    if (!stream || !stream->IsStream()) return false;
    SDF::Obj* current_resources = stream->FindObj(SDF::Name("Resources"));
    SDF::IgnoreSet ignore;
    if (current_resources) ignore.objects.insert(current_resources);
    SDF::ComparisonOptions options;
    if (!SDF::IsEqualValueIgnoring(form, current, ignore, true, options)) return false;
    if (!page_resources || !current_resources) return !page_resources && !current_resources;
    return page_resources->IsEqualValue(current_resources, true, options);
}

// The appearance a referenced annotation lends: its stream of the kind and
// state, set on stored unless stored's is equal already.
void LendAppearance(SDF::Obj* source, Annot& stored, int kind, const char* state) {
    SDF::Obj* subtype = AprefsEntry(source, "Subtype");
    // Annot::GetType fails on a /Subtype that is not a name.
    if (!AprefsUsable(subtype) || !subtype->IsName()) return;
    const Annot lender(AprefsDict(source));
    if (lender.GetType() == Annot::e_Unknown) return;
    SDF::Obj* appearance = lender.GetAppearance(kind, state);
    if (!AprefsUsable(appearance) || !appearance->IsStream() || !appearance->GetIndirect()) return;
    SDF::Obj* current = stored.GetAppearance(kind, state);
    if (AprefsUsable(current)) {
        SDF::ComparisonOptions options;
        if (SDF::IsEqualValueIgnoring(*appearance, current, SDF::IgnoreSet(), true, options)) return;
    }
    stored.SetAppearance(appearance->GetIndirect(), kind, state);
}

// PageToAppearance answering the form now in the slot: the new one, or
// the equal one that was there (set false); null when the page's contents
// give no form.
SDF::Obj* AprefsPageForm(SDF::Obj* page, Annot target, int kind, const char* state, SDF::SDFDoc& doc, bool& set) {
    set = false;
    SDF::Obj* page_dict = AprefsDict(page);
    if (!page_dict) return nullptr;
    // The scratch document goes when this returns, imported or not.
    const auto scratch = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    SDF::Obj* form = ContentStreamIn(*scratch, page_dict);
    if (!form) return nullptr;
    Rect box = Page::GetCropBox(page_dict);
    box.Normalize();
    AddDefaultApp(form, box);
    SDF::Obj* resources = Page::FindInheritedResources(page_dict);
    if (!AprefsUsable(resources)) resources = nullptr;

    SDF::Obj* current = target.GetAppearance(kind, state);
    if (SameAsPageForm(current, *form->Resolve(true), resources)) return current;
    SDF::Obj* imported = doc.ImportObj(form, true);
    // The page is the target document's own: its resources are shared by
    // reference rather than copied.
    if (resources) imported->Put(SDF::Name("Resources"), resources->Clone());
    target.SetAppearance(imported, kind, state);
    set = true;
    return imported;
}

// What one call has found out per referenced object, so that an /Aprefs
// array naming one object many times (the array is input) costs one
// count and one page form.
struct ResolvedReferences {
    std::map<UInt32, Int32> m_differences;
    std::map<UInt32, SDF::Obj*> m_page_forms;  // null: the page gives no form
};

void AprefsUsePage(SDF::Indirect& entry, Annot& target, int kind, const char* state, SDF::SDFDoc& doc,
             ResolvedReferences& resolved) {
    const auto known = resolved.m_page_forms.find(entry.GetObjNum());
    if (known == resolved.m_page_forms.end()) {
        // Marked first: a page that fails is not tried again.
        SDF::Obj*& form = resolved.m_page_forms[entry.GetObjNum()];
        bool set = false;
        form = AprefsPageForm(&entry, target, kind, state, doc, set);
        return;
    }
    // The same page's form is taken as it is for another kind or state.
    SDF::Obj* form = known->second;
    if (form && target.GetAppearance(kind, state) != form) target.SetAppearance(form, kind, state);
}

}  // namespace

bool PageToAppearance(SDF::Obj* page, const Annot& annot, int kind, const char* state, SDF::SDFDoc& doc) {
    bool set = false;
    AprefsPageForm(page, annot, kind, state, doc, set);
    return set;
}

void ApplyAppearanceReferences(SDF::SDFDoc& doc, SDF::Obj* stored, SDF::Obj* incoming) {
    SDF::Obj* stored_dict = AprefsDict(stored);
    SDF::Obj* incoming_dict = AprefsDict(incoming);
    if (!stored_dict || !incoming_dict) return;
    SDF::Obj* refs = AprefsEntry(incoming_dict, "Aprefs");
    if (!AprefsUsable(refs) || !refs->Resolve(true) || !refs->Resolve(true)->IsArray()) return;
    refs = refs->Resolve(true);

    Int32 allowed = kAllowedWithoutAppearance;
    if (SDF::Obj* ap = stored_dict->FindObj(SDF::Name("AP"))) {
        SDF::Obj* ap_dict = AprefsDict(ap);
        if (!ap_dict || !ap_dict->FindObj(SDF::Name(kFromImageKey))) return;
        ap_dict->Erase(SDF::Name(kFromImageKey));
        allowed = kAllowedOverImageAppearance;
    }

    const bool widget = AprefsIsName(AprefsEntry(incoming_dict, "Subtype"), "Widget");
    AnnotationContext annot_context;
    WidgetContext widget_context;
    AnnotationContextBase& context = widget ? static_cast<AnnotationContextBase&>(widget_context) : annot_context;
    Annot target(stored_dict);
    ResolvedReferences resolved;

    for (UInt32 i = 0, n = refs->Size(); i < n; ++i) {
        SDF::Obj* ref = AprefsDict(refs->GetAt(i));
        if (!ref || ref->FindObj(SDF::Name("FileName"))) continue;
        try {
            SDF::Indirect* entry =
                ReferencedObject(doc, ref->FindObj(SDF::Name("ObjNum")), ref->FindObj(SDF::Name("GenNum")));
            SDF::Obj* source = entry ? AprefsDict(entry) : nullptr;
            if (!source) continue;
            const int kind = AppearanceKindOf(AprefsText(ref->FindObj(SDF::Name("AnnotState"))));
            const std::string state_text = AprefsText(ref->FindObj(SDF::Name("AppearanceState")));
            const char* state = state_text.empty() ? nullptr : state_text.c_str();
            // A page has no /AP and shares no entries with an annotation:
            // asking either of it would leave page references unused.
            if (AprefsIsName(source->FindObj(SDF::Name("Type")), "Page")) {
                AprefsUsePage(*entry, target, kind, state, doc, resolved);
                continue;
            }
            if (!source->FindObj(SDF::Name("AP"))) continue;
            auto count = resolved.m_differences.find(entry->GetObjNum());
            if (count == resolved.m_differences.end()) {
                count = resolved.m_differences
                            .emplace(entry->GetObjNum(), context.GetNumAnnotationDifferences(source, incoming_dict))
                            .first;
            }
            if (count->second > allowed) continue;
            LendAppearance(source, target, kind, state);
        } catch (const Common::Exception& e) {
            // One damaged reference leaves the others to be tried.
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kAprefsSource, "ApplyAppearanceReferences"}, "%s", e.GetMessage());
        }
    }
}

std::string EncodeAppearanceForXFDF(SDF::Obj* appearance) {
    if (!appearance) return std::string();
    auto sink = std::make_unique<EncodedAppearanceSink>();
    EncodedAppearanceSink& text = *sink;
    Filters::Base64Encode encoder(std::move(sink), -1, kBase64Buffer);
    Filters::FilterWriter out(&encoder);
    XmlWriter xml(out, false, false);
    SDF::ObjSet written;
    appearance->WriteXML(xml, "AP", written);
    xml.EndAllElements();
    out.Flush();
    return std::move(text.m_text);
}

}  // namespace kzr::PDF
