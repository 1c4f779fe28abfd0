// 10,000 font requests a run, chosen among the system's installed fonts by
// our fontconfig provider and by fontconfig's own FcFontMatch on the same
// configuration, side by side. The requests cycle through families that are
// installed, aliased, generic and unknown, in every style, with and without
// substitutes and with CJK code points, as PDF fonts without programs ask.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FontConfigMatch.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

constexpr int kRequestsPerRun = 10000;

std::vector<FontRequest> MakeRequests() {
    const char* families[] = {"Arial",       "Helvetica",      "Times New Roman", "Courier New", "Courier",
                              "DejaVu Sans", "Liberation Serif", "Nimbus Sans",   "Symbol",      "SimSun",
                              "MS Mincho",   "Georgia",        "Verdana",         "Calibri",     "TimesNewRomanPSMT",
                              "ArialMT",     "Garamond",       "NoSuchFamily"};
    const UInt16 styles[] = {0, StyleBits::kBold, StyleBits::kItalic, StyleBits::kBold | StyleBits::kItalic,
                             StyleBits::kSerif, StyleBits::kFixedPitch};
    std::vector<FontRequest> requests;
    int n = 0;
    while (static_cast<int>(requests.size()) < kRequestsPerRun) {
        for (const char* family : families) {
            FontRequest r;
            r.SetFamilyName(family).AddStyle(styles[n % 6]);
            if (n % 7 == 3) r.SetOptions(0);  // no substitute
            const std::string name(family);
            if (name == "SimSun") r.SetKind(FontRequest::kKindSimplifiedChinese);
            if (name == "MS Mincho") r.SetKind(FontRequest::kKindJapanese);
            // Every fifth request brings the code points of its text.
            if (n % 5 == 0) r.GetCodepoints().AppendRange(0x20, 0x5F);
            requests.push_back(r);
            ++n;
            if (static_cast<int>(requests.size()) == kRequestsPerRun) break;
        }
    }
    return requests;
}

struct Setup {
    Setup() {
        StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")});
        ready = WaitForFontConfig();
    }
    ~Setup() { ResetFontConfigState(); }
    bool ready = false;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Our choice per request: pattern, substitution, family index and scoring.
void BM_OurChoice(benchmark::State& state) {
    if (!TheSetup().ready) return state.SkipWithError("fontconfig is not set up");
    const std::vector<FontRequest> requests = MakeRequests();
    int chosen = 0;
    for (auto _ : state) {
        chosen = 0;
        for (const FontRequest& r : requests) {
            SystemFontChoice choice;
            chosen += ChooseSystemFont(r, choice);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRun);
    state.counters["chosen"] = chosen;
}
BENCHMARK(BM_OurChoice)->Unit(benchmark::kMillisecond);

// The provider as the substitution source asks it: the caching provider in
// front, a face made for each new request.
void BM_OurProvider(benchmark::State& state) {
    if (!TheSetup().ready) return state.SkipWithError("fontconfig is not set up");
    FT::CreateFreeTypeLibrary(UString(), nullptr);
    std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    FontConfigFontProvider provider(library->GetCachedFontProvider());
    const std::vector<FontRequest> requests = MakeRequests();
    int faces = 0;
    for (auto _ : state) {
        faces = 0;
        for (const FontRequest& r : requests) faces += provider.FindFont(r, 64000, 72) != nullptr;
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRun);
    state.counters["faces"] = faces;
    FT::ReleaseFreeTypeLibrary();
}
BENCHMARK(BM_OurProvider)->Unit(benchmark::kMillisecond);

// fontconfig's own match for the same requests on the same configuration:
// the same pattern, substituted, then FcFontMatch.
void BM_FcFontMatch(benchmark::State& state) {
    if (!TheSetup().ready) return state.SkipWithError("fontconfig is not set up");
    const std::vector<FontRequest> requests = MakeRequests();
    fc_impl::FontConfigState& fc = fc_impl::GetFontConfigState();
    int chosen = 0;
    for (auto _ : state) {
        chosen = 0;
        std::lock_guard<std::mutex> lock(fc.mutex);
        for (const FontRequest& r : requests) {
            FcPattern* p = FcPatternCreate();
            const std::string family = r.GetFamilyName().ToString();
            FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcPatternAddInteger(p, FC_WEIGHT, fc_impl::FontConfigWeightOfIndex(r.GetWeightIndex()));
            FcPatternAddInteger(p, FC_SLANT, r.IsItalic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddInteger(p, FC_SPACING, r.HasStyle(StyleBits::kFixedPitch) ? FC_MONO : FC_PROPORTIONAL);
            FcLangSet* lang = nullptr;
            if (*r.GetLanguageTag()) {
                lang = FcLangSetCreate();
                FcLangSetAdd(lang, reinterpret_cast<const FcChar8*>(r.GetLanguageTag()));
                FcPatternAddLangSet(p, FC_LANG, lang);
            }
            FcCharSet* cs = nullptr;
            if (!r.GetCodepoints().IsEmpty()) {
                cs = FcCharSetCreate();
                for (const CodepointRange& range : r.GetCodepoints())
                    for (UInt64 c = range.start; c < range.End(); ++c) FcCharSetAddChar(cs, static_cast<FcChar32>(c));
                FcPatternAddCharSet(p, FC_CHARSET, cs);
            }
            FcConfigSubstitute(fc.config, p, FcMatchPattern);
            FcDefaultSubstitute(p);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(fc.config, p, &result)) {
                ++chosen;
                FcPatternDestroy(match);
            }
            if (cs) FcCharSetDestroy(cs);
            if (lang) FcLangSetDestroy(lang);
            FcPatternDestroy(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRun);
    state.counters["chosen"] = chosen;
}
BENCHMARK(BM_FcFontMatch)->Unit(benchmark::kMillisecond);

}  // namespace
