// Every embedded font of the corpus rebuilt as an OpenType font from the
// outlines of the codes shown with it (every page, forms and annotation
// appearances included), with exact outlines (no operator budget): FreeType
// opens each rebuilt font, fontTools' ttx dumps every table without an
// error, and each glyph FreeType draws equals the font's own outline of its
// code within 1 unit of the rebuilt font (outlines scaled to its units).
//
// Prints one line per font kind: fonts rebuilt, fonts FreeType opened,
// fonts ttx dumped, glyphs compared and glyphs that agree. Skips without
// the corpus; says SKIPPED for the ttx check without ttx.
#include <gtest/gtest.h>

#include "CorpusContent.h"
#include "CorpusManifest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../FontTestFont.h"
#include "../OpenTypeCheck.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontRebuild.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/TType/CFFGenerator.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Upper bound on pages read per file, so a page tree that never ends still lets the loop finish.
// Fonts first shown after that many pages are not checked.
constexpr int kPages = 1000;

// The name is the key under which the test groups its tallies, so two types that gave the same
// name would be counted together.
const char* KindName(int type) {
    switch (type) {
        case Font::e_Type1: return "Type1";
        case Font::e_TrueType: return "TrueType";
        case Font::e_MMType1: return "MMType1";
        case Font::e_Type3: return "Type3";
        case Font::e_Type0: return "Type0";
        default: return "other";
    }
}

// Counts for one kind of font. Each later stage is reached only by fonts that passed the one
// before, so opened is at most fonts and dumped at most opened; likewise agreeing is at most
// glyphs.
struct Tally {
    std::size_t fonts = 0;
    std::size_t opened = 0;
    std::size_t dumped = 0;
    std::size_t glyphs = 0;
    std::size_t agreeing = 0;
};

// The codes shown with one font, in the order first shown.
struct UsedFont {
    // The vector keeps the order that the new codes are numbered by; the set only tells whether a
    // code is already in it.
    std::vector<UInt32> codes;
    std::set<UInt32> seen;
};

TEST(CorpusRebuildTest, RebuiltFontsAgreeWithTheirSources) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const bool have_ttx = !testing::TtxCommand().empty();
    testing::ScopedFreeTypeLibrary freetype;
    struct Resources {
        Resources() { LoadBuiltInResourceDoc(); }
        ~Resources() { FreeResourceDoc(); }
    } resources;
    std::map<std::string, Tally> kinds;
    // One creator serves every font of the run, while the number given to each rebuild goes on
    // rising across files, so no two fonts share one.
    CFF::OpenTypeCreator creator;
    UInt32 number = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        std::map<SDF::Obj*, UsedFont> used;
        std::vector<SDF::Obj*> order;
        // Declared outside the try block because the dictionaries collected below belong to the
        // document and are still read after the pages are done.
        std::unique_ptr<PDFDoc> doc;
        try {
            doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!row.password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            const auto show = [&](SDF::Obj* dict, const UInt8* bytes, Int32 n) {
                if (!dict) return;
                try {
                    const Font font(dict);
                    if (!font.IsEmbedded() || font.GetType() == Font::e_Type3) return;
                    auto it = used.find(dict);
                    if (it == used.end()) {
                        it = used.emplace(dict, UsedFont{}).first;
                        // The map is sorted by pointer, which can differ from run to run; this
                        // list keeps the fonts in the order they were first shown.
                        order.push_back(dict);
                    }
                    // If reading a string throws, only the rest of that string is dropped: codes
                    // already gathered stay, and the page goes on.
                    corpus::ForEachCode(font, bytes, n, [&](UInt32 code) {
                        if (it->second.seen.insert(code).second) it->second.codes.push_back(code);
                    });
                } catch (const Common::Exception&) {
                }
            };
            int pages = 0;
            PageIterator end = doc->GetPageEnd();
            for (PageIterator it = doc->GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
                corpus::ShownStrings(show).ReadPage(it.Current().GetSDFObj());
            }
        } catch (const Common::Exception&) {
            // A file that cannot be opened or read through is left out entirely, with the fonts
            // found on its earlier pages, and is not a failure.
            continue;
        }
        for (SDF::Obj* dict : order) {
            const UsedFont& u = used[dict];
            Font font(dict);
            FontRebuildSource source;
            source.number = ++number;
            // New codes 1, 2, ... in the order shown, as a converter numbers them.
            for (UInt32 code : u.codes) {
                // New codes are 16 bits wide and start at 1. The last one is given when 0xFFFD
                // entries exist and is 0xFFFE, so the cast below never wraps to 0; further codes
                // of the font are not compared.
                if (source.new_codes.size() >= 0xFFFE) break;
                source.used_codes.push_back(code);
                source.new_codes.emplace(code, static_cast<UInt16>(source.new_codes.size() + 1));
            }
            Tally& tally = kinds[KindName(font.GetType())];
            // Counted before the rebuild, so a font that fails or gives no bytes shows up as a gap
            // between fonts and opened.
            ++tally.fonts;
            std::vector<UInt8> bytes;
            try {
                std::unique_ptr<Filters::Filter> out;
                RebuildFontFromOutlines(out, creator, dict, source, CFF::CFFGenerator::kNoSimplification);
                Filters::FilterReader reader(out.get());
                // The reader is drained while the filter it reads from still lives; a negative
                // value ends the data.
                for (int b; (b = reader.Get()) >= 0;) bytes.push_back(static_cast<UInt8>(b));
            } catch (const Common::Exception& e) {
                ADD_FAILURE() << row.file << " " << font.GetName() << ": " << e.GetMessage();
                continue;
            }
            if (bytes.empty()) continue;  // no code with a glyph entry
            // FreeType reads a memory face from the caller's buffer, so the bytes must stay
            // unchanged and outlive the face.
            testing::MemoryFace face(bytes.data(), bytes.size());
            if (!face.Get()) {
                ADD_FAILURE() << row.file << " " << font.GetName() << ": FreeType cannot open the rebuilt font";
                continue;
            }
            ++tally.opened;
            if (have_ttx) {
                const testing::TtxResult ttx = testing::TtxDump(bytes.data(), bytes.size());
                if (ttx.ok) {
                    ++tally.dumped;
                } else {
                    ADD_FAILURE() << row.file << " " << font.GetName() << ": ttx: " << ttx.messages;
                }
            }
            UInt16 units = font.GetUnitsPerEm();
            if (units == 0) units = 1000;
            // Brings the source outline to the rebuilt font's units. With 2048 source units and
            // 1000 rebuilt ones the scale is about 0.488, and a coordinate of 1024 becomes 500.
            const double scale = static_cast<double>(face.Get()->units_per_EM) / units;
            int failures = 0;
            for (UInt32 code : source.used_codes) {
                std::vector<UInt8> ops;
                std::vector<double> pts;
                // A code without an outline is compared as an empty one, so the rebuilt glyph has
                // to be empty too.
                if (!font.GetGlyphPath(code, ops, pts, nullptr, false)) ops.clear(), pts.clear();
                // FreeType answers 0 for a code its character map lacks, so a lost mapping is
                // compared using glyph 0 instead of being passed over.
                const FT_UInt glyph = FT_Get_Char_Index(face.Get(), source.new_codes[code]);
                const testing::Outline got = face.Glyph(glyph);
                ++tally.glyphs;
                const testing::Outline a = testing::NormalForm(got.ops, got.points);
                const testing::Outline b = testing::NormalForm(ops, pts, scale);
                if (got.loaded && testing::SameOutline(a, b, 1)) {
                    // At most three differences per font are reported in full. With five differing
                    // glyphs, three messages appear, but the tally still shows all five as not
                    // agreeing.
                    ++tally.agreeing;
                } else if (failures++ < 3) {
                    std::string where;
                    // Finds the first value that is off by more than the tolerance. The shorter
                    // length bounds the search because the outlines may differ in size; the text
                    // stays empty if only operators or lengths differ.
                    for (std::size_t i = 0; i < std::min(a.points.size(), b.points.size()); ++i) {
                        if (std::fabs(a.points[i] - b.points[i]) > 1) {
                            where = " at value " + std::to_string(i) + ": " + std::to_string(a.points[i]) + " vs " +
                                    std::to_string(b.points[i]);
                            break;
                        }
                    }
                    ADD_FAILURE() << row.file << " " << font.GetName() << " code " << code
                                  << ": outline differs: operators " << a.ops.size() << " vs " << b.ops.size()
                                  << where;
                }
            }
        }
    }
    for (const auto& k : kinds) {
        // The temporary string behind the ttx column lives until the whole printf call ends, so
        // its pointer is valid while printing.
        std::printf("rebuilt\t%s\tfonts %zu\topened %zu\tttx %s\tglyphs %zu\tagree %zu\n", k.first.c_str(),
                    k.second.fonts, k.second.opened,
                    have_ttx ? std::to_string(k.second.dumped).c_str() : "SKIPPED", k.second.glyphs,
                    k.second.agreeing);
    }
    std::fflush(stdout);
    if (!have_ttx) std::printf("rebuilt\tttx check SKIPPED: ttx (python3-fonttools) missing\n");
}

}  // namespace
}  // namespace kzr::PDF
