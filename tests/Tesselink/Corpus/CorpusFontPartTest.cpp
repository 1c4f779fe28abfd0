// Every font of the corpus shown on its pages (Type3 aside), embedded or
// substituted, mapped glyph by glyph as glyph runs map it and written as its
// font part: each part de-obfuscates by its name's GUID to a font that
// FreeType opens, with one glyph per mapped code (continuation parts
// included) and that fontTools' ttx dumps without an error. Prints one line
// per font kind; skips without the corpus; says SKIPPED for ttx without ttx.
#include <gtest/gtest.h>

#include "CorpusContent.h"
#include "CorpusManifest.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../ResourceTestUtil.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/OpenTypeCheck.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "Tesselink/ConvertFont.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/XPSContext.h"
#include "Support/Missing.h"

namespace kzr::tesselink {
namespace {

namespace fs = std::filesystem;
using PDF::Font;

// The page loop stops at this count, so a font first shown later in a longer document is neither
// mapped nor checked.
constexpr int kPages = 1000;

// The label is the key under which the tallies are summed and printed. Embedding is tested first,
// so a font without a program of its own counts as substituted whatever its type.
std::string KindName(const Font& font) {
    if (!font.IsEmbedded()) return "substituted";
    switch (font.GetType()) {
        case Font::e_Type1: return font.IsCFF() ? "Type1C" : "Type1";
        case Font::e_TrueType: return "TrueType";
        case Font::e_MMType1: return "MMType1";
        // A composite font is told apart by its descendant; an empty descendant falls to the
        // Type0/CIDType0 label.
        case Font::e_Type0: {
            const Font d = font.GetDescendant();
            return !d.IsEmpty() && d.GetType() == Font::e_CIDType2 ? "Type0/CIDType2" : "Type0/CIDType0";
        }
        default: return "other";
    }
}

// One tally is kept per kind and summed over the documents. A continuation part counts as a font
// of its own here, because it gets its own entry in kind_of.
struct Tally {
    std::size_t fonts = 0, parts = 0, opened = 0, dumped = 0, reported = 0;
};

// Collect leaves its data pointer unused and appends here, so the list has to be cleared before
// the resources of the next document are written.
std::vector<std::string> g_reports;
void Collect(const char* message, void*) { g_reports.emplace_back(message); }

// For each document the test maps the shown codes, writes the parts into memory and reads them
// back. The order matters: the mapping decides which glyphs and continuation parts there are to
// write.
TEST(CorpusFontPartTest, FontPartsReadBackAsFonts) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const bool have_ttx = !PDF::testing::TtxCommand().empty();
    PDF::testing::ScopedFreeTypeLibrary freetype;
    // The destructor frees the resource document on every way out of the test, also when an ASSERT
    // returns early.
    struct Resources {
        Resources() { PDF::LoadBuiltInResourceDoc(); }
        ~Resources() { PDF::FreeResourceDoc(); }
    } resources;
    std::map<std::string, Tally> kinds;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        // The document outlives the caches, whose font handles it owns.
        std::unique_ptr<PDF::PDFDoc> doc;
        xps::XPSContext context;
        context.Reset();
        UInt32 patterns = 0, images_count = 0;
        FontResourceCache fonts(context);
        // Nothing is put into the image cache here; it exists because WriteAllResources takes one
        // beside the fonts.
        ImageResourceCache images(context, &patterns, &images_count);
        std::map<XPSFont*, std::string> kind_of;
        // Holds the highest glyph index handed out in a part, which is the number of mapped codes
        // when indices run on from 1.
        std::map<XPSFont*, std::size_t> glyphs_of;  // codes mapped into each part
        try {
            doc = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!row.password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            const auto show = [&](SDF::Obj* dict, const UInt8* bytes, Int32 n) {
                if (!dict) return;
                // A font that throws is passed over alone and the reading of the page goes on;
                // parts already entered in the maps stay there.
                try {
                    const Font font(dict);
                    if (font.GetType() == Font::e_Type3) return;
                    XPSFont* xps_font = fonts.GetFont(font);
                    // The same XPSFont can come back for later strings, so the label is set only
                    // the first time.
                    if (!kind_of.count(xps_font)) kind_of[xps_font] = KindName(font);
                    PDF::corpus::ForEachCode(font, bytes, n, [&](UInt32 code) {
                        const XPSFont::Glyph g = xps_font->MapCharCode(code, 1);
                        // A null g.part means the glyph lies in the font's own part, otherwise it
                        // lies in the continuation part named there, which inherits the kind of
                        // the font.
                        XPSFont* part = g.part ? g.part : xps_font;
                        if (!kind_of.count(part)) kind_of[part] = kind_of[xps_font];
                        // Taking the maximum keeps repeated codes from counting twice: indices 1,
                        // 2, 3, 2 leave 3, and the check below then asks for at least 4 glyphs,
                        // the empty one included.
                        glyphs_of[part] = std::max<std::size_t>(glyphs_of[part], g.glyph_index);
                    });
                } catch (const Common::Exception&) {
                }
            };
            int pages = 0;
            PDF::PageIterator end = doc->GetPageEnd();
            for (PDF::PageIterator it = doc->GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
                PDF::corpus::ShownStrings(show).ReadPage(it.Current().GetSDFObj());
            }
        } catch (const Common::Exception&) {
            // The tallies are filled after this point, so a document that fails to open or to read
            // adds nothing to them.
            continue;
        }
        // Leads from the full name of a written part back to its font; the key must be built
        // exactly as the writer names the part.
        std::map<std::string, XPSFont*> by_name;
        for (const auto& k : kind_of) {
            ++kinds[k.second].fonts;
            by_name[context.GetFontsFolder() + k.first->m_part_name] = k.first;
        }
        testing::MemoryParts parts;
        g_reports.clear();
        WriteAllResources(fonts, images, parts, context, &Collect, nullptr);
        for (const std::string& report : g_reports) {
            ADD_FAILURE() << row.file << ": " << report;
        }
        for (const auto& p : parts.parts) {
            // A name that is not in the map yields null here, and the ASSERT ends the whole test
            // before the null could be used as a key.
            XPSFont* font = by_name[p.first];
            ASSERT_NE(font, nullptr) << p.first;
            Tally& tally = kinds[kind_of[font]];
            ++tally.parts;
            const testing::Bytes program = testing::Deobfuscate(p.first, p.second);
            PDF::testing::MemoryFace face(program.data(), program.size());
            if (program.empty() || !face.Get()) {
                ADD_FAILURE() << row.file << " " << p.first << ": FreeType cannot open the de-obfuscated part";
                // Without a face there are no glyphs to count, and ttx is not run on the part
                // either.
                continue;
            }
            ++tally.opened;
            // A rebuilt part holds the empty glyph and one per mapped code;
            // a kept program holds at least as many.
            EXPECT_GE(static_cast<std::size_t>(face.Get()->num_glyphs), glyphs_of[font] + 1)
                << row.file << " " << p.first;
            if (have_ttx) {
                const PDF::testing::TtxResult ttx = PDF::testing::TtxDump(program.data(), program.size());
                if (ttx.ok) {
                    ++tally.dumped;
                } else {
                    ADD_FAILURE() << row.file << " " << p.first << ": ttx: " << ttx.messages;
                }
            }
        }
    }
    for (const auto& k : kinds) {
        // The temporary string from to_string lives until the end of the full expression, so its
        // c_str() is still valid while printf reads it.
        std::printf("font parts\t%s\tfonts %zu\tparts %zu\topened %zu\tttx %s\n", k.first.c_str(), k.second.fonts,
                    k.second.parts, k.second.opened, have_ttx ? std::to_string(k.second.dumped).c_str() : "SKIPPED");
    }
    if (!have_ttx) std::printf("font parts\tttx check SKIPPED: ttx (python3-fonttools) missing\n");
    std::fflush(stdout);
}

}  // namespace
}  // namespace kzr::tesselink
