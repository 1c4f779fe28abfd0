#include "PDF/Layout/FlowToPDFFontFactory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Flate.h"
#include "FontSupport/FontCommon.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Layout/FlowFontSubset.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {

namespace {

// Only TrueType outlines belong under a CIDFontType2.
bool FactoryCanEmbedFaceData(const FT::FreeTypeFace& face) {
    FT_Face ft = face.GetFTFace();
    if (!ft || !face.GetFontData() || face.GetFontDataLength() == 0) return false;
    return Fnt::HasTrueTypeOutlines(ft);
}

bool FactoryIsCollection(const FT::FreeTypeFace& face) {
    return face.GetFontDataLength() >= 4 && std::memcmp(face.GetFontData(), "ttcf", 4) == 0;
}

}  // namespace

SDF::SDFDoc& FlowToPDFFontFactory::Doc() const {
    KZR_VERIFY(mp_doc, "The flow output has no document for its fonts");
    return *mp_doc;
}

std::string FlowToPDFFontFactory::FaceKey(const FT::FreeTypeFace& face) {
    return face.GetPostScriptName() + " [" + std::to_string(face.GetFontDataLength()) + "]";
}

Font FlowToPDFFontFactory::GetFaceFont(const FT::FreeTypeFace& face) {
    const std::string key = FaceKey(face);
    Font& entry = m_font_cache[key];
    if (!entry.IsEmpty()) return entry;
    if (FactoryCanEmbedFaceData(face)) {
        // A member of a collection is embedded on its own: the program of a
        // CIDFontType2 is one TrueType font, and the face may be any member.
        std::vector<unsigned char> member;
        if (FactoryIsCollection(face)) {
            FT::ExtractTtfFromTtc(face.GetFontData(), face.GetFontDataLength(), member, nullptr,
                                  static_cast<Int32>(face.GetFTFace()->face_index));
        }
        const UInt8* data = member.empty() ? face.GetFontData() : member.data();
        const UInt64 size = member.empty() ? face.GetFontDataLength() : member.size();
        // A font the document has already (another handler made it) may
        // show glyphs this handler never sees: only a new one is cut down.
        FT_Face ft = face.GetFTFace();
        const std::string created_key =
            Fnt::CreatedFontKey(ft, Fnt::FontNameOfFace(ft), nullptr, data, size, Fnt::kCIDModeGlyphIndex);
        const bool fresh = Fnt::FindCreatedFont(Doc(), created_key) == nullptr;
        // Not marked for subsetting: the document's font rebuilding would
        // make a CFF font of it; SubsetEmbeddedFonts keeps it TrueType.
        entry = Fnt::CreateCIDTrueTypeFont(Doc(), data, size, true, false, Fnt::kCIDModeGlyphIndex);
        // Keyed as the text state keys the glyphs it writes.
        SDF::Obj* dict = entry.GetImpl() ? entry.GetImpl()->GetSDFObj() : nullptr;
        dict = dict ? dict->Resolve(true) : nullptr;
        if (fresh && dict) m_programs[dict].assign(data, data + size);
    } else {
        FontRequest request;
        request.SetFamilyName(face.GetPostScriptName());
        Font made;
        entry = Fnt::CreateFontForRequest(made, Doc(), request, StringRef(), 0);
    }
    return entry;
}

Font FlowToPDFFontFactory::GetNamedFont(const FontRequest& request, StringRef suffix) {
    const auto cache_key = request.GetCacheKey();
    std::string key(cache_key.GetStringRef().data(), cache_key.GetStringRef().size());
    key.append(suffix.data(), suffix.size());
    Font& entry = m_font_cache[key];
    if (entry.IsEmpty()) {
        FontRequest copy(request);
        copy.SetOption();
        Font made;
        entry = Fnt::CreateFontForRequest(made, Doc(), copy, StringRef(), 0);
    }
    return entry;
}

void FlowToPDFFontFactory::SubsetEmbeddedFonts(const std::map<SDF::Obj*, std::vector<bool>>& used) {
    static const std::vector<bool> kNone;
    for (auto& [dict, program] : m_programs) {
        SDF::Obj* fonts = dict->FindObj(SDF::Name("DescendantFonts"));
        SDF::Obj* cid = fonts && fonts->IsArray() && fonts->Size() > 0 ? fonts->GetAt(0) : nullptr;
        cid = cid ? cid->Resolve(true) : nullptr;
        SDF::Obj* descriptor = cid && cid->IsDict() ? cid->FindObj(SDF::Name("FontDescriptor")) : nullptr;
        descriptor = descriptor ? descriptor->Resolve(true) : nullptr;
        SDF::Obj* file = descriptor && descriptor->IsDict() ? descriptor->FindObj(SDF::Name("FontFile2")) : nullptr;
        file = file ? file->Resolve(true) : nullptr;
        const auto glyphs = used.find(dict);
        std::vector<UInt8> smaller;
        if (file && file->IsStream() &&
            SubsetTrueTypeGlyphs(program.data(), program.size(), glyphs == used.end() ? kNone : glyphs->second,
                                 smaller) &&
            smaller.size() < program.size()) {
            file->SetStreamData(smaller.data(), smaller.size(), std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
            SDF::PutNumberByName(*file, "Length1", static_cast<double>(smaller.size()));
            // A subset's names carry a tag of six capitals, from the glyphs
            // kept, so that the same text gives the same name.
            UInt64 hash = 1469598103934665603ull;
            for (size_t g = 0; glyphs != used.end() && g < glyphs->second.size(); ++g) {
                if (!glyphs->second[g]) continue;
                hash = (hash ^ g) * 1099511628211ull;
            }
            std::string tag;
            for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
            for (SDF::Obj* named : {dict, cid}) {
                SDF::Obj* base = named->FindObj(SDF::Name("BaseFont"));
                if (base && base->IsName()) SDF::PutName(*named, "BaseFont", (tag + "+" + base->GetName()).c_str());
            }
            SDF::Obj* name = descriptor->FindObj(SDF::Name("FontName"));
            if (name && name->IsName()) SDF::PutName(*descriptor, "FontName", (tag + "+" + name->GetName()).c_str());
        }
        std::vector<UInt8>().swap(program);
    }
    m_programs.clear();
}

UInt32 FlowToPDFFontFactory::GetFontCount() const noexcept {
    UInt32 count = 0;
    for (const auto& entry : m_font_cache) count += entry.second.IsEmpty() ? 0 : 1;
    return count;
}

}  // namespace kzr::PDF
