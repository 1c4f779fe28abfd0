#include "FontSupport/FontConfigFontProvider.h"

#include <new>
#include <string>

#include <fontconfig/fontconfig.h>

#include "Common/Exception.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FontConfigLimits.h"
#include "FontSupport/FontConfigMatch.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace kzr::PDF {

namespace {

// The objects one lookup makes, destroyed whatever happens.
struct LookupObjects {
    FcPattern* pattern = nullptr;
    FcLangSet* lang = nullptr;
    FcCharSet* charset = nullptr;
    LookupObjects() = default;
    LookupObjects(const LookupObjects&) = delete;
    LookupObjects& operator=(const LookupObjects&) = delete;
    ~LookupObjects() {
        if (lang) FcLangSetDestroy(lang);
        if (pattern) FcPatternDestroy(pattern);
        if (charset) FcCharSetDestroy(charset);
    }
};

// Characters that fonts of the script must have: without them a face of the
// other Chinese script would do.
constexpr UInt32 kTraditionalChineseProbe[5] = {0x570B, 0x8A9E, 0, 0, 0};
constexpr UInt32 kSimplifiedChineseProbe[5] = {0x56FD, 0x8BED, 0, 0, 0};

// Fontconfig's character set of the request's code points. Ignorable code
// points are left out: they count as present in every face, and fontconfig
// lists none of them.
FcCharSet* MakeCharSet(const FontRequest& r) {
    FcCharSet* cs = FcCharSetCreate();
    if (!cs) throw std::bad_alloc();
    UInt64 added = 0;
    for (const CodepointRange& range : r.GetCodepoints()) {
        const UInt64 end = range.End() < 0x110000 ? range.End() : 0x110000;
        for (UInt64 c = range.start; c < end && added < kMaxRequestCodepoints; ++c, ++added) {
            const UInt32 cp = static_cast<UInt32>(c);
            if (CodepointSet::IsIgnorableCodepoint(cp)) continue;
            if (!FcCharSetAddChar(cs, cp)) {
                FcCharSetDestroy(cs);
                throw std::bad_alloc();
            }
        }
    }
    return cs;
}

// Steps 2 and 3 of a lookup, under the fontconfig mutex: the query pattern
// for a copy of the request and the chosen font of the set, or null.
FcPattern* ChooseLocked(fc_impl::FontConfigState& state, FontRequest& r, LookupObjects& objects) {
    objects.pattern = FcPatternCreate();
    if (!objects.pattern) throw std::bad_alloc();
    StringRef family = r.GetFamilyName();
    if (family.size() > kMaxRequestFamilyBytes) family = family.SubStr(0, kMaxRequestFamilyBytes);
    // As a C string: fontconfig stops at a zero byte anyway.
    const std::string family_text(family.data() ? family.data() : "", family.size());
    FcPatternAddString(objects.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_text.c_str()));
    FcPatternAddInteger(objects.pattern, FC_WEIGHT, fc_impl::FontConfigWeightOfIndex(r.GetWeightIndex()));
    FcPatternAddInteger(objects.pattern, FC_SLANT, r.IsItalic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(objects.pattern, FC_SPACING,
                        r.HasStyle(StyleBits::kFixedPitch) ? FC_MONO : FC_PROPORTIONAL);
    if (r.GetKind() == 0) r.SetKind(r.GuessKind());
    if (r.GetKind() != 0) {
        const char* tag = r.GetLanguageTag();
        if (tag && *tag) {
            objects.lang = FcLangSetCreate();
            if (!objects.lang) throw std::bad_alloc();
            FcLangSetAdd(objects.lang, reinterpret_cast<const FcChar8*>(tag));
            FcPatternAddLangSet(objects.pattern, FC_LANG, objects.lang);
        }
    }
    if (r.GetKind() == FontRequest::kKindTraditionalChinese) r.AddCodepoints(kTraditionalChineseProbe, 5);
    if (r.GetKind() == FontRequest::kKindSimplifiedChinese) r.AddCodepoints(kSimplifiedChineseProbe, 5);
    if (r.GetHighestCodepoint() > 0) objects.charset = MakeCharSet(r);
    return fc_impl::ChooseBestPattern(r, state.config, objects.pattern, state.font_set, state.family_index,
                                      objects.charset);
}

std::string GetFontString(FcPattern* font, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(font, object, 0, &s) != FcResultMatch || !s) return std::string();
    return reinterpret_cast<const char*>(s);
}

int GetFontInt(FcPattern* font, const char* object) {
    int value = 0;
    if (FcPatternGetInteger(font, object, 0, &value) == FcResultMatch) return value;
    double d = 0;
    if (FcPatternGetDouble(font, object, 0, &d) == FcResultMatch && d > -1e9 && d < 1e9) return static_cast<int>(d);
    return 0;
}

// The whole choice; `lock` is taken here and left held for the caller.
// Failures that are no lack of memory end as no choice.
bool Choose(const FontRequest& request, std::unique_lock<std::mutex>& lock, SystemFontChoice& choice) {
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    FontRequest r = request;
    if (!state.ready) WaitForFontConfig();
    if (state.unavailable) return false;
    lock = std::unique_lock<std::mutex>(state.mutex);
    // A terminate may have come in between.
    if (!state.ready || !state.font_set) return false;
    try {
        LookupObjects objects;
        FcPattern* font = ChooseLocked(state, r, objects);
        if (!font) return false;
        choice.file = GetFontString(font, FC_FILE);
        if (choice.file.empty()) return false;
        choice.index = GetFontInt(font, FC_INDEX);
        choice.family = GetFontString(font, FC_FAMILY);
        choice.style = GetFontString(font, FC_STYLE);
        choice.weight = GetFontInt(font, FC_WEIGHT);
        choice.slant = GetFontInt(font, FC_SLANT);
        choice.spacing = GetFontInt(font, FC_SPACING);
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The lookup goes on as if nothing was chosen.
    }
    return false;
}

}  // namespace

FT::FreeTypeFacePtr FontConfigFontProvider::FindFont(const FontRequest& request, UInt32 char_size,
                                                     UInt32 resolution) {
    if (FT::FreeTypeFacePtr face = m_cached->FindFont(request, char_size, resolution)) return face;
    return FindSystemFont(*m_cached, request, char_size, resolution);
}

FT::FreeTypeFacePtr FindSystemFont(FontSupport::CachedFontProvider& provider, const FontRequest& request,
                                   UInt32 char_size, UInt32 resolution) {
    std::unique_lock<std::mutex> lock;
    SystemFontChoice choice;
    if (!Choose(request, lock, choice)) return nullptr;
    FT::FaceSource source{StringRef(choice.file)};
    const int face = choice.index & 0xFFFF;
    const int instance = choice.index >> 16;
    // A later face of a collection, or a named instance of a variable font,
    // is named in the source; the file alone means its first face.
    if (instance > 0) {
        source.SetFaceName(StringRef(std::to_string(face) + " " + choice.style));
    } else if (face > 0) {
        source.SetFaceName(StringRef(std::to_string(face)));
    }
    // Still under the fontconfig mutex: the library takes its own inside.
    return FontSupport::CachedFontProvider::FindFaceForSource(provider, source, request, char_size, resolution,
                                                              nullptr, nullptr);
}

bool ChooseSystemFont(const FontRequest& request, SystemFontChoice& choice) {
    std::unique_lock<std::mutex> lock;
    return Choose(request, lock, choice);
}

std::shared_ptr<FontConfigFontProvider> CreateFontConfigFontProvider(FT::FreeTypeLibrary& library) {
    if (IsFontConfigUnavailable()) return nullptr;
    return std::make_shared<FontConfigFontProvider>(library.GetCachedFontProvider());
}

}  // namespace kzr::PDF
