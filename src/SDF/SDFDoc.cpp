#include "SDF/SDFDoc.h"

#include <memory>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveRollback.h"

namespace kzr::SDF {

SDFDoc::SDFDoc() { m_impl = new SDFDocImpl(this); }

SDFDoc::~SDFDoc() {
    delete m_impl;
    m_impl = nullptr;
}

const char* SDFDoc::RefCountedClassName() const { return "SDFDoc"; }

void SDFDoc::Save(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header) {
    m_impl->SaveToPath(path, flags, progress, header);
}

void SDFDoc::Save(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
                  const char* header) {
    m_impl->SaveToBuffer(out_buf, out_size, flags, progress, header);
}

void SDFDoc::Save(Filters::Filter& output, UInt32 flags, iSaveProgress* progress, const char* header) {
    // Through this handle's own buffer save, so that a handle that writes
    // another form (the linearized one) writes it here too. The bytes are
    // copied before the document reads them: a copy that fails leaves the
    // document as it was before the save.
    SaveRollback rollback(*m_impl);
    rollback.DeliverTo(output);
    const UInt8* data = nullptr;
    UInt64 size = 0;
    Save(data, size, flags, progress, header);
    if (!rollback.Delivered()) {
        Filters::ExtBufInputFilter bytes(data, size);
        Filters::FilterReader reader(&bytes);
        Filters::FilterWriter writer(&output);
        writer.WriteFilter(reader);
        writer.Flush();
    }
    rollback.Commit();
}

void SDFDoc::LinO(bool, SaveContext*) {}

Obj* SDFDoc::GetRoot() { return m_impl->GetRoot(); }

Obj* SDFDoc::GetPagesRoot() { return GetRoot()->Get(Name("Pages"))->second; }

Obj* SDFDoc::GetTrailer() { return m_impl->GetTrailer(); }

Indirect* SDFDoc::GetObj(UInt32 obj_num) { return m_impl->GetObj(obj_num); }

Indirect* SDFDoc::FindEntry(UInt32 obj_num) const { return m_impl->m_xref.Get(obj_num); }

UInt32 SDFDoc::XRefSize() const { return m_impl->m_xref.size(); }

bool SDFDoc::InitStdSecurityHandler(const UString& password) { return m_impl->InitStdSecurityHandler(password); }

bool SDFDoc::InitStdSecurityHandler(const char* password, Int32 length) {
    return m_impl->InitStdSecurityHandler(password, length);
}

bool SDFDoc::InitSecurityHandler(void* custom_data) { return m_impl->InitSecurityHandler(custom_data, false); }

bool SDFDoc::IsEncrypted() const {
    return m_impl->m_security.m_sec_hdlr != nullptr || !m_impl->m_security.m_authorized;
}

bool SDFDoc::IsAuthorized() const { return m_impl->m_security.m_authorized; }

bool SDFDoc::HasRepairedXRef() const { return m_impl->HasRepairedXRef(); }

// The messages stay after a save clears the mark (a failed save puts the
// mark back): they count only while it is set.
std::string SDFDoc::GetRepairReason() const {
    return m_impl->HasRepairedXRef() ? m_impl->m_repair.m_repair_reason : std::string();
}

std::string SDFDoc::GetRebuildStopMessage() const {
    return m_impl->HasRepairedXRef() ? m_impl->m_repair.m_rebuild_stop : std::string();
}

Indirect* SDFDoc::CreateIndirectDict(SDFDoc& doc) {
    auto dict = std::make_unique<Dict>();
    Indirect* entry = doc.m_impl->AddObj(dict.get());
    dict.release();
    return entry;
}

Indirect* SDFDoc::CreateIndirectArray(SDFDoc& doc) {
    auto array = std::make_unique<Array>();
    Indirect* entry = doc.m_impl->AddObj(array.get());
    array.release();
    return entry;
}

Indirect* SDFDoc::CreateIndirectArray(SDFDoc& doc, UInt32 capacity) {
    auto array = std::make_unique<Array>(capacity);
    Indirect* entry = doc.m_impl->AddObj(array.get());
    array.release();
    return entry;
}

Obj* SDFDoc::ImportObj(Obj* obj, bool deep) { return SDF::ImportObj(*m_impl, obj, deep); }

Obj* SDFDoc::GetOrCreateNameTree(const char* key) {
    Obj* trailer = GetTrailer();
    if (!trailer || !(trailer->IsDict() || trailer->IsStream())) {
        Common::ReportText(KZR_SITE("trailer", "GetOrCreateNameTree"), "The document has no trailer");
    }
    Obj* root = trailer->FindObj(Name("Root"));
    if (!root) {
        root = CreateIndirectDict(*this);
        root->Put(Name("Type"), new Name("Catalog"));
        trailer->Put(Name("Root"), root);
    }
    // A catalog of another kind holds whatever it holds: it is not replaced.
    if (!root->IsDict()) {
        Common::ReportText(KZR_SITE("root->IsDict()", "GetOrCreateNameTree"), "The catalog is not a dictionary");
    }
    Obj* names = root->FindObj(Name("Names"));
    if (!names || !names->IsDict()) names = root->Put(Name("Names"), CreateIndirectDict(*this))->second;
    Obj* tree = names->FindObj(Name(key));
    if (!tree || !tree->IsDict()) tree = names->Put(Name(key), CreateIndirectDict(*this))->second;
    Obj* kids = tree->FindObj(Name("Kids"));
    if (!(kids && kids->IsArray()) && !tree->FindObj(Name("Names"))) tree->Put(Name("Names"), new Array());
    return tree;
}

Obj* SDFDoc::CreateAndAddReplacementFontDictToResourceDict(Obj* resources, const char* name) {
    if (!resources || !name) return nullptr;
    if (!m_replacement_font) {
        Indirect* font = CreateIndirectDict(*this);
        font->Put(Name("Type"), new Name("Font"));
        font->Put(Name("Subtype"), new Name("Type1"));
        font->Put(Name("BaseFont"), new Name("Helvetica"));
        font->Put(Name("Encoding"), new Name("WinAnsiEncoding"));
        m_replacement_font = font;
    }
    const Name font_key("Font");
    DictIterator fonts = resources->Find(font_key);
    if (fonts == resources->DictEnd()) {
        resources->Put(font_key, new Dict());
        fonts = resources->Find(font_key);
    }
    if (fonts == resources->DictEnd()) {
        Common::Report<Common::Exception>({"res_iter != resource_dict->DictEnd()", __LINE__,
                                               "SDF/SDFDoc",
                                               "CreateAndAddReplacementFontDictToResourceDict"}, "%s",
                                               "Could not put Font dict into Resources");
    }
    fonts->second->Put(Name(name), m_replacement_font);
    return m_replacement_font;
}

SDFLinarDoc* SDFLinarDoc::CreateScratch() {
    auto doc = std::make_unique<SDFLinarDoc>();
    SDFDocImpl& impl = *doc->m_impl;
    Indirect* catalog = CreateIndirectDict(*doc);
    Indirect* pages = CreateIndirectDict(*doc);
    catalog->Put(Name("Type"), new Name("Catalog"));
    catalog->Put(Name("Version"), new Name("1.4"));
    catalog->Put(Name("Pages"), pages);
    pages->Put(Name("Type"), new Name("Pages"));
    pages->Put(Name("Count"), new Number(0));
    pages->Put(Name("Kids"), new Array());
    impl.GetTrailer()->Put(Name("Root"), catalog);
    doc->AddRef();
    return doc.release();
}

}  // namespace kzr::SDF
