// Text of the flow layout: shaping a paragraph word by word as the run
// placement does (features from the style, layout units, coverage) beside a
// bare hb_shape of the same words on the same FreeType face; and the
// hyphenation points of German words beside libhyphen's
// hnj_hyphen_hyphenate2 with the system's German dictionary. Targets: shaping
// within 1.5 times the bare calls, hyphenation at least half the peer's words
// per second.
#include <benchmark/benchmark.h>

#include <hb-ft.h>
#include <hb.h>
#include <hyphen.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Style/Hyphenation.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

// The benchmarks read these system files at run time. A missing one makes each benchmark that
// needs it skip with an error instead of timing empty input.
const char kFlowBenchFont[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char kFlowBenchWords[] = "/usr/share/dict/ngerman";
const char kFlowBenchDictionary[] = "/usr/share/hyphen/hyph_de_DE.dic";

const char kFlowBenchParagraph[] =
    "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly. "
    "Sphinx of black quartz, judge my vow: a wizard's job is to vex chumps quickly in fog. "
    "Pack my box with five dozen liquor jugs, and how vexingly quick daft zebras jump! "
    "Office affluent fish waffle over the fjord; efficient baffled officials shuffle forms.";

// Cuts after each space and leaves the space on the word before it, so the pieces joined give the
// text back: "a b" yields "a " and "b". The spaces are therefore shaped and measured too. The last
// piece is added after the loop, and only if it is not empty, so a text ending in a space gets no
// extra word.
std::vector<std::string> FlowBenchWords(const char* text) {
    std::vector<std::string> words;
    std::string current;
    for (const char* p = text; *p; ++p) {
        current += *p;
        if (*p == ' ') {
            words.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) words.push_back(current);
    return words;
}

// The face is made from the library, so the library is declared first: members are destroyed in
// reverse order, and the face goes before it.
struct FlowBenchFace {
    FT::FreeTypeLibrary library{UString(), nullptr};
    std::unique_ptr<FT::FreeTypeFace> face;

    FlowBenchFace() {
        std::ifstream in(kFlowBenchFont, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unreadable font leaves the face null, which both shaping benchmarks test before use.
        if (bytes.empty()) return;
        auto data = std::make_shared<FT::FontData>();
        data->Allocate(static_cast<UInt32>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data->GetData());
        // 12 * 64 is 12 pt in 26.6 fixed point. At 720 dpi that makes an em of 120 pixels, or 7680
        // units of 1/64 pixel.
        face = std::make_unique<FT::FreeTypeFace>(library, data, FT::FaceSizeKey(12 * 64, 720));
    }
};

// Built on the first call and then shared, so the font is read once and both shaping benchmarks
// run on the same face at the same size.
FlowBenchFace& BenchFace() {
    static FlowBenchFace face;
    return face;
}

void BM_ShapeSpans(benchmark::State& state) {
    FlowBenchFace& f = BenchFace();
    if (!f.face) {
        state.SkipWithError("no font");
        return;
    }
    const std::vector<std::string> words = FlowBenchWords(kFlowBenchParagraph);
    SimpleTextStyle style;
    style.SetKerning(true);
    style.SetStandardLigatures(true);
    // Lives outside the timed loop, so one scratch object serves all words and iterations.
    ShapingScratch scratch;
    ShapeSettings settings;
    // The 12 pt em shows the factor: 7680 * 0.0625 = 480, which is 12 * 40. It has to change
    // together with the size or resolution given to the face.
    settings.scale = 0.0625;  // 26.6 at 720 dpi to 1/40 pt
    for (auto _ : state) {
        Int64 width = 0;
        for (const std::string& word : words) {
            const ShapedText shaped = ShapeTextWithFace(scratch, word, *f.face, style, settings);
            width += TotalAdvance(shaped.glyphs, shaped.count, 1.0);
        }
        benchmark::DoNotOptimize(width);
    }
    // One item is one word, as in the bare HarfBuzz run, so the two items-per-second figures
    // compare directly.
    state.SetItemsProcessed(static_cast<Int64>(state.iterations() * words.size()));
}
BENCHMARK(BM_ShapeSpans)->Unit(benchmark::kMicrosecond);

void BM_PeerHbShapeSpans(benchmark::State& state) {
    FlowBenchFace& f = BenchFace();
    if (!f.face) {
        state.SkipWithError("no font");
        return;
    }
    const std::vector<std::string> words = FlowBenchWords(kFlowBenchParagraph);
    // Takes its own reference on the FreeType face, which hb_font_destroy gives back at the end;
    // the shared face stays usable for other benchmarks.
    hb_font_t* font = hb_ft_font_create_referenced(f.face->GetFTFace());
    hb_buffer_t* buffer = hb_buffer_create();
    // Each feature covers the whole buffer, from cluster 0 to the largest unsigned value. Kerning
    // and ligatures are on, matching the style in the other shaping run, and small capitals are
    // explicitly off.
    const hb_feature_t features[] = {{HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u},
                                     {HB_TAG('l', 'i', 'g', 'a'), 1, 0, ~0u},
                                     {HB_TAG('s', 'm', 'c', 'p'), 0, 0, ~0u}};
    for (auto _ : state) {
        Int64 width = 0;
        for (const std::string& word : words) {
            // After hb_shape the buffer holds glyphs, not text. It must be emptied before the next
            // word is added, and the reset also clears the script and direction guessed for the
            // last one.
            hb_buffer_reset(buffer);
            hb_buffer_add_utf8(buffer, word.data(), static_cast<int>(word.size()), 0, -1);
            // hb_shape needs a direction. The guess derives it from the script of the text, so it
            // has to follow the adding of the word.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, features, 3);
            unsigned int count = 0;
            // The array belongs to the buffer and is valid only until the buffer changes, so the
            // advances are summed before the next reset.
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
            for (unsigned int i = 0; i < count; ++i) width += positions[i].x_advance;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(static_cast<Int64>(state.iterations() * words.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
}
BENCHMARK(BM_PeerHbShapeSpans)->Unit(benchmark::kMicrosecond);

// The first 10,000 words of the German list that are long enough to break.
const std::vector<std::string>& GermanWords() {
    // The lambda runs on the first call only; both hyphenation benchmarks then use the same list.
    // An unreadable file gives an empty list, which the callers check.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        std::ifstream in(kFlowBenchWords);
        // Length is counted in bytes, not letters: in a UTF-8 list "Größe" has five letters but
        // seven bytes and is kept.
        for (std::string line; std::getline(in, line) && out.size() < 10000;)
            if (line.size() >= 6) out.push_back(line);
        return out;
    }();
    return words;
}

void BM_HyphenationPoints(benchmark::State& state) {
    const std::vector<std::string>& words = GermanWords();
    if (words.empty()) {
        state.SkipWithError("no word list");
        return;
    }
    // Kept across all words and iterations, so whatever a call stores in it is there for later
    // ones.
    HyphenatorCache cache;
    HyphenationRequest request;
    request.locale = StringRef("de-DE");
    request.auto_hyphenation = true;
    for (auto _ : state) {
        std::size_t points = 0;
        for (const std::string& word : words)
            points += FindHyphenationPoints(StringRef(word.data(), static_cast<UInt32>(word.size())), request, cache).size();
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(static_cast<Int64>(state.iterations() * words.size()));
}
BENCHMARK(BM_HyphenationPoints)->Unit(benchmark::kMillisecond);

void BM_PeerLibhyphen(benchmark::State& state) {
    const std::vector<std::string>& words = GermanWords();
    HyphenDict* dict = hnj_hyphen_load(kFlowBenchDictionary);
    if (words.empty() || !dict) {
        state.SkipWithError("no word list or dictionary");
        // The dictionary may have loaded even though the word list is empty, so this early exit
        // must free it as well.
        if (dict) hnj_hyphen_free(dict);
        return;
    }
    // libhyphen takes lower-cased words in the dictionary's encoding.
    std::vector<std::string> lower;
    // Lowering happens before the timed loop and is not part of the measurement. The lambda takes
    // unsigned char because tolower is undefined for negative values other than EOF, which plain
    // char can produce for non-ASCII bytes.
    for (const std::string& w : words) {
        std::string l = w;
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
        lower.push_back(l);
    }
    std::vector<char> hyphens(512);
    for (auto _ : state) {
        int breaks = 0;
        for (const std::string& w : lower) {
            // libhyphen wants room for the word plus five bytes. With 512 bytes a word of 507
            // still fits, and one of 508 is passed over.
            if (w.size() + 5 > hyphens.size()) continue;
            // Must be null again for each word: the arrays are allocated only for words with
            // replacement hyphenations, and a pointer left from an earlier word would be freed
            // twice.
            char** rep = nullptr;
            int* pos = nullptr;
            int* cut = nullptr;
            breaks += hnj_hyphen_hyphenate2(dict, w.c_str(), static_cast<int>(w.size()), hyphens.data(), nullptr,
                                            &rep, &pos, &cut);
            // The caller owns these arrays. There is one replacement entry per byte of the word,
            // and unused entries are null, which free accepts.
            if (rep) {
                for (std::size_t i = 0; i < w.size(); ++i) std::free(rep[i]);
                std::free(rep);
                std::free(pos);
                std::free(cut);
            }
        }
        benchmark::DoNotOptimize(breaks);
    }
    state.SetItemsProcessed(static_cast<Int64>(state.iterations() * words.size()));
    hnj_hyphen_free(dict);
}
BENCHMARK(BM_PeerLibhyphen)->Unit(benchmark::kMillisecond);

}  // namespace
