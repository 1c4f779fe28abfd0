// The standard 14 fonts as font dictionaries: made in a document, or taken
// from the built-in resource document.
#include <cstring>
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/Type1Font.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

// Hands out a dictionary that still belongs to the shared resource document; FontImpl::Create
// imports it into the target document. The first request for a font may replace its FontFile
// stream in place, so a later request finds FlateDecode and returns early.
SDF::Obj* GetStandardFontDict(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    LoadBuiltInResourceDoc();
    SDF::SDFDoc* doc = GetBuiltInResourceDoc();
    if (!doc || !doc->GetTrailer()) {
        Common::ReportText(KZR_SITE("doc", "GetStandardFontDict"), "Cannot find or load Norvance resources");
    }
    SDF::Obj* fonts = doc->GetTrailer()->Get(SDF::Name("F"))->second;
    SDF::Obj* font = fonts->Get(SDF::Name(name))->second;
    SDF::Obj* descriptor = font->Get(SDF::Name("FontDescriptor"))->second;
    SDF::Obj* file = descriptor->Get(SDF::Name("FontFile"))->second;
    SDF::Obj* filter = file->FindObj(SDF::Name("Filter"));
    // Only a single name counts as ready. A missing filter or an array of filters goes through the
    // re-encoding below, even if the array holds nothing but FlateDecode.
    if (filter && filter->IsName() && std::strcmp(filter->GetName(), "FlateDecode") == 0) return font;
    // The resource document keeps its programs packed tighter than Flate;
    // a program copied into a document must use a standard filter.
    Filters::FilterPtr decoded = file->GetDecodedStream();
    Filters::FilterReader reader(decoded.get());
    SDF::Indirect* fresh = SDF::CreateIndirectStream(
        *doc, reader, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
    // Filter and Length describe the old encoded bytes, so they stay behind. The comparison is
    // exact: a key such as Length1, which counts decoded bytes, is carried over. Values are cloned
    // because the old stream keeps its own.
    for (auto it = file->DictBegin(); it != file->DictEnd(); ++it) {
        const char* key = it->first->GetNameText();
        if (std::strcmp(key, "Filter") == 0 || std::strcmp(key, "Length") == 0) continue;
        fresh->Put(SDF::Name(key), it->second->Clone());
    }
    // The descriptor refers to the program by object number, so exchanging the two numbers makes
    // it lead to the new stream without an edit to the descriptor.
    doc->GetImpl()->Swap(file->GetObjNum(), fresh->GetObjNum());
    return font;
}

FontImpl* FontImpl::Create(SDF::SDFDoc& doc, int index, bool embed) {
    SDF::Obj* dict = nullptr;
    if (!embed) {
        dict = SDF::SDFDoc::CreateIndirectDict(doc);
        SDF::PutName(*dict, "Type", "Font");
        SDF::PutName(*dict, "Subtype", "Type1");
    }
    if (index < 0 || index >= Fnt::kNotStandardFont) {
        Common::ReportText(KZR_SITE("false", "Create"), "Not a base14 font");
    }
    const char* name = Fnt::FontUtil::GetBase14Font(index).m_name;
    if (embed) {
        // Held across both the look-up and the import, since the source objects are shared by the
        // whole process. The mutex is recursive, so GetStandardFontDict can take it again.
        std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
        dict = doc.ImportObj(GetStandardFontDict(name), true);
    } else {
        SDF::PutName(*dict, "BaseFont", name);
        // Symbol and ZapfDingbats get no Encoding entry: their codes follow the font's built-in
        // encoding, and WinAnsiEncoding would name Latin glyphs that they lack.
        if (index != Font::e_symbol && index != Font::e_zapf_dingbats) {
            SDF::PutName(*dict, "Encoding", "WinAnsiEncoding");
        }
    }
    return new Fnt::Type1Font(dict);
}

Font Font::Create(SDF::SDFDoc& doc, int type, bool embed) { return Adopt(FontImpl::Create(doc, type, embed)); }

}  // namespace kzr::PDF
