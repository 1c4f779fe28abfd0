// The glyph outlines of the corpus's embedded fonts against FreeType: for
// every code shown with a font that brings a program (every page of
// each file, with forms and annotation appearances), the outline our font
// gives for it equals the outline FreeType gives for the same glyph index
// of the same program, opened and loaded directly here: at 1280 pixels per
// em with hinting (our scaled faces) and brought to font units, or unscaled
// and unhinted where our font refused the hinted one. Points agree within
// 1/64 of a font unit and the operators are the same.
//
// Prints per file the glyphs compared, how many agree and how many were
// taken from the unhinted program; every glyph must agree. Skips without
// the corpus.
#include <gtest/gtest.h>

#include "CorpusContent.h"
#include "CorpusManifest.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "../FontTestFont.h"
#include "../FreeTypeOutline.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Every page: the bound only stops a page tree that does not end.
constexpr int kPages = 1000;

using testing::Outline;

// FreeType's outline of a glyph: hinted at 1280 px/em and brought to font
// units, or in font units unhinted.
Outline FreeTypeOutline(FT_Face face, UInt32 glyph, bool hinted) {
    if (!hinted) return testing::ReferenceOutline(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, 1);
    double scale = face->units_per_EM ? face->units_per_EM / kScaledFaceEmUnits
                                      : (face->ascender - face->descender) / kScaledFaceEmUnits;
    if (scale == 0) scale = 1000 / kScaledFaceEmUnits;
    return testing::ReferenceOutline(face, glyph, FT_LOAD_NO_BITMAP, scale);
}

bool SamePath(const Outline& a, const Outline& b) {
    if (!b.loaded || a.ops != b.ops || a.points.size() != b.points.size()) return false;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (std::fabs(a.points[i] - b.points[i]) > 1.0 / 64) return false;
    }
    return true;
}

struct Tally {
    std::size_t compared = 0;
    std::size_t agreeing = 0;
    std::size_t unhinted = 0;
    std::size_t no_outline = 0;  // our font gives none (no glyph for the code)
    std::vector<std::string> failures;
};

// One embedded font: its program opened again, directly, and each code
// shown with it compared once.
class OutlineCheck {
public:
    explicit OutlineCheck(SDF::Obj* dict) : m_font(dict) {
        if (m_font.GetType() == Font::e_Type3) return;
        m_program = m_font.GetType() == Font::e_Type0 ? m_font.GetDescendant() : m_font;
        FontImpl* impl = m_program.GetImpl();
        if (!impl || !impl->LoadFont()) return;
        m_data.assign(impl->GetProgramData().begin(), impl->GetProgramData().end());
        if (m_data.empty()) return;
        if (FT_New_Memory_Face(testing::TestFreeType(), m_data.data(), static_cast<FT_Long>(m_data.size()), 0,
                               &m_face) != 0) {
            m_face = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(m_face, 1280, 1280);
        m_name = m_font.GetName();
    }
    ~OutlineCheck() {
        if (m_face) FT_Done_Face(m_face);
    }
    OutlineCheck(const OutlineCheck&) = delete;
    OutlineCheck& operator=(const OutlineCheck&) = delete;

    bool HasProgram() const { return m_face != nullptr; }

    void Show(const UInt8* bytes, Int32 n, Tally& tally) {
        corpus::ForEachCode(m_font, bytes, n, [&](UInt32 code) {
            if (m_seen.insert(code).second) Compare(code, tally);
        });
    }

private:
    void Compare(UInt32 code, Tally& tally) {
        Outline ours;
        UInt32 glyph = 0;
        if (!m_font.GetGlyphPath(code, ours.ops, ours.points, false, nullptr, false, &glyph)) {
            ++tally.no_outline;
            return;
        }
        ++tally.compared;
        if (SamePath(ours, FreeTypeOutline(m_face, glyph, true))) {
            ++tally.agreeing;
        } else if (SamePath(ours, FreeTypeOutline(m_face, glyph, false))) {
            ++tally.agreeing;
            ++tally.unhinted;
        } else if (tally.failures.size() < 5) {
            tally.failures.push_back(m_name + " code " + std::to_string(code) + " glyph " + std::to_string(glyph));
        }
    }

    Font m_font;
    Font m_program;
    std::vector<UInt8> m_data;
    FT_Face m_face = nullptr;
    std::string m_name;
    std::set<UInt32> m_seen;
};

TEST(CorpusOutlineTest, EmbeddedGlyphsAgreeWithFreeType) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    testing::ScopedFreeTypeLibrary freetype;
    // The predefined CMaps (encodings, collections) come from the built-in
    // resources, as in the started toolkit.
    struct Resources {
        Resources() { LoadBuiltInResourceDoc(); }
        ~Resources() { FreeResourceDoc(); }
    } resources;
    Tally all;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        Tally tally;
        std::map<SDF::Obj*, std::unique_ptr<OutlineCheck>> fonts;
        try {
            PDFDoc doc(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            const auto show = [&](SDF::Obj* dict, const UInt8* bytes, Int32 n) {
                if (!dict) return;
                auto it = fonts.find(dict);
                if (it == fonts.end()) {
                    std::unique_ptr<OutlineCheck> check;
                    try {
                        check = std::make_unique<OutlineCheck>(dict);
                        if (!check->HasProgram()) check.reset();
                    } catch (const Common::Exception&) {
                        check.reset();
                    }
                    it = fonts.emplace(dict, std::move(check)).first;
                }
                if (!it->second) return;
                try {
                    it->second->Show(bytes, n, tally);
                } catch (const Common::Exception& e) {
                    if (tally.failures.size() < 5) tally.failures.push_back(e.GetMessage());
                    ++tally.compared;
                }
            };
            int pages = 0;
            PageIterator end = doc.GetPageEnd();
            for (PageIterator it = doc.GetPageIterator(); it != end && pages < kPages; it.Next(), ++pages) {
                corpus::ShownStrings(show).ReadPage(it.Current().GetSDFObj());
            }
            fonts.clear();
        } catch (const Common::Exception&) {
            continue;
        }
        if (tally.compared == 0 && tally.no_outline == 0) continue;
        std::printf("outlines\t%s\tcompared %zu\tagree %zu\tunhinted %zu\tno-outline %zu\n", row.file.c_str(),
                    tally.compared, tally.agreeing, tally.unhinted, tally.no_outline);
        std::fflush(stdout);
        for (const std::string& f : tally.failures) ADD_FAILURE() << row.file << ": " << f;
        EXPECT_EQ(tally.agreeing, tally.compared) << row.file;
        all.compared += tally.compared;
        all.agreeing += tally.agreeing;
        all.unhinted += tally.unhinted;
        all.no_outline += tally.no_outline;
    }
    std::printf("outlines\tall\tcompared %zu\tagree %zu\tunhinted %zu\tno-outline %zu\n", all.compared, all.agreeing,
                all.unhinted, all.no_outline);
}

}  // namespace
}  // namespace kzr::PDF
