/*
 * Supplies the fonts of the flow output, each made once and then taken from a cache. A face with
 * TrueType data is embedded whole under glyph indices, and its program is remembered if the
 * document did not have that font before; other faces and named requests go through a font
 * request. Once all text is written and the used glyphs are known, SubsetEmbeddedFonts cuts the
 * remembered programs down. Glyphs first used after that may be absent from the cut fonts, which
 * the cache still hands out.
 */
#include "PDF/Layout/FlowToPDFFontFactory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/FilterReader.h"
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
    // The length is tested first, so the comparison never reads past the data.
    return face.GetFontDataLength() >= 4 && std::memcmp(face.GetFontData(), "ttcf", 4) == 0;
}

// The text map of a glyph-index font made here holds one "<gggg> <text>"
// line per glyph of the face; only the lines of the glyphs kept stay, in
// blocks of at most 100. A map of any other form is left as it is.
void FactoryTrimToUnicode(SDF::Obj& type0, const std::vector<bool>& used) {
    SDF::Obj* map = type0.FindObj(SDF::Name("ToUnicode"));
    map = map ? map->Resolve(true) : nullptr;
    if (!map || !map->IsStream()) return;
    Filters::FilterPtr decoded = map->GetDecodedStream();
    if (!decoded) return;
    Filters::FilterReader reader(decoded.get());
    FlexVector<UInt8> bytes;
    constexpr UInt64 kMaxMapBytes = UInt64(64) << 20;
    // A map that decodes to more than the bound stays untrimmed.
    if (reader.ReadAll(bytes, kMaxMapBytes) > kMaxMapBytes) return;
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t begin = text.find(" beginbfchar\n");
    const size_t end = text.find("endbfchar\n");
    // The line break before the block's count. The old count has to go with the old lines, so the
    // copied head ends here.
    const size_t count_at = begin == std::string::npos ? begin : text.rfind('\n', begin);
    // Exactly one block is expected. A map that has several, as one already trimmed to more than
    // 100 glyphs does, is left alone.
    if (begin == std::string::npos || end == std::string::npos || count_at == std::string::npos || end < begin ||
        text.find(" beginbfchar\n", begin + 1) != std::string::npos)
        return;
    std::vector<std::string> kept;
    // Skips the 13 characters of the marker, including its leading space and line break.
    size_t at = begin + 13;
    while (at < end) {
        size_t next = text.find('\n', at);
        if (next == std::string::npos || next > end) next = end;
        const std::string line = text.substr(at, next - at);
        at = next + 1;
        // A line of another form abandons the trim before anything has been written. In "<0041>
        // <0041>" the four hex digits give glyph 65.
        if (line.size() < 6 || line[0] != '<' || line[5] != '>') return;
        const unsigned long glyph = std::strtoul(line.substr(1, 4).c_str(), nullptr, 16);
        if (glyph < used.size() && used[glyph]) kept.push_back(line);
    }
    std::string out = text.substr(0, count_at + 1);
    // 250 kept lines give blocks of 100, 100 and 50; with none kept, no block is written.
    for (size_t i = 0; i < kept.size(); i += 100) {
        const size_t n = std::min<size_t>(100, kept.size() - i);
        out += std::to_string(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) out += kept[j] + "\n";
        out += "endbfchar\n";
    }
    out += text.substr(end + 10);
    map->SetStreamData(reinterpret_cast<const UInt8*>(out.data()), out.size(),
                       std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
}

}  // namespace

SDF::SDFDoc& FlowToPDFFontFactory::Doc() const {
    KZR_VERIFY(mp_doc, "The flow output has no document for its fonts");
    return *mp_doc;
}

// Members of one collection share the data length, so the PostScript name is what tells them
// apart.
std::string FlowToPDFFontFactory::FaceKey(const FT::FreeTypeFace& face) {
    return face.GetPostScriptName() + " [" + std::to_string(face.GetFontDataLength()) + "]";
}

Font FlowToPDFFontFactory::GetFaceFont(const FT::FreeTypeFace& face) {
    const std::string key = FaceKey(face);
    // The lookup leaves an empty entry for a new key. If making the font yields nothing, the entry
    // stays empty, and the next call tries again.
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
        // For a single font, member stays empty and the face's own bytes are used. Otherwise data
        // points into member, which ends with this block, hence the copy kept in m_programs.
        const UInt8* data = member.empty() ? face.GetFontData() : member.data();
        const UInt64 size = member.empty() ? face.GetFontDataLength() : member.size();
        // A font the document has already (another handler made it) may
        // show glyphs this handler never sees: only a new one is cut down.
        FT_Face ft = face.GetFTFace();
        const std::string created_key =
            Fnt::CreatedFontKey(ft, Fnt::FontNameOfFace(ft), nullptr, data, size, Fnt::kCIDModeGlyphIndex);
        // Asked before the font is made, because afterwards the lookup could find the new font
        // itself.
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
    // The suffix only separates cache entries; the font is made from the request alone.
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

// Takes, for each font dictionary, one flag per glyph index. A font without an entry counts as
// showing no glyphs. The remembered programs are dropped at the end, so a second call changes
// nothing unless new fonts were embedded in between.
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
        // The file, its length and the names change together or not at all: if a link of the chain
        // is missing, the subset fails or it is no smaller, the whole font stays under its plain
        // name.
        if (file && file->IsStream() &&
            SubsetTrueTypeGlyphs(program.data(), program.size(), glyphs == used.end() ? kNone : glyphs->second,
                                 smaller) &&
            smaller.size() < program.size()) {
            file->SetStreamData(smaller.data(), smaller.size(), std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
            // Length1 is the size of the font program before compression, so it must follow the
            // new data.
            SDF::PutNumberByName(*file, "Length1", static_cast<double>(smaller.size()));
            // A subset's names carry a tag of six capitals, from the glyphs
            // kept, so that the same text gives the same name.
            UInt64 hash = 1469598103934665603ull;
            // Glyph indices enter in ascending order, so the order in which the text used them
            // does not matter.
            for (size_t g = 0; glyphs != used.end() && g < glyphs->second.size(); ++g) {
                if (!glyphs->second[g]) continue;
                hash = (hash ^ g) * 1099511628211ull;
            }
            std::string tag;
            // Takes base 26 digits, lowest first: a hash of 27 would give BBAAAA.
            for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
            // The font, its descendant and the descriptor get the same tag, as their names have to
            // agree.
            for (SDF::Obj* named : {dict, cid}) {
                SDF::Obj* base = named->FindObj(SDF::Name("BaseFont"));
                if (base && base->IsName()) SDF::PutName(*named, "BaseFont", (tag + "+" + base->GetName()).c_str());
            }
            SDF::Obj* name = descriptor->FindObj(SDF::Name("FontName"));
            if (name && name->IsName()) SDF::PutName(*descriptor, "FontName", (tag + "+" + name->GetName()).c_str());
            if (glyphs != used.end()) FactoryTrimToUnicode(*dict, glyphs->second);
        }
        // Swapping frees the program's memory at once, where clearing the vector would keep its
        // capacity until the loop is over.
        std::vector<UInt8>().swap(program);
    }
    m_programs.clear();
}

UInt32 FlowToPDFFontFactory::GetFontCount() const noexcept {
    UInt32 count = 0;
    // Entries that stayed empty after a failed attempt are not counted.
    for (const auto& entry : m_font_cache) count += entry.second.IsEmpty() ? 0 : 1;
    return count;
}

}  // namespace kzr::PDF
