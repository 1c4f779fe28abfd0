#pragma once
// What the substitution tests share: the toolkit state the sources need (the
// process-wide FreeType library and the standard width tables), FreeType
// opened directly on the installed font files to compare with, a provider
// over font files, a provider source over it, and a PDF font in a document.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GlobalMutex.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/FontSubstPlugins.h"
#include "PDF/Font/StandardFonts.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "FontTestFont.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {

inline const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const std::string kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

inline bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

#define KZR_REQUIRE_FILE(path) \
    if (!::kzr::PDF::testing::FileExists(path)) KZR_SKIP_MISSING(path)

// The process-wide FreeType library and the standard width tables, for a
// whole suite: what initialisation gives the substitution sources.
class SubstEnvironment : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        Fnt::BuildBase14WidthTables();
        SetInitialised(true);
    }
    static void TearDownTestSuite() {
        SetInitialised(false);
        FreeStandardFontImpls();
        Fnt::FreeBase14WidthTables();
        FT::ReleaseFreeTypeLibrary();
    }
    static void SetInitialised(bool on) {
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = on;
    }
};

// A whole file, shared as font data; null when it cannot be read.
inline FT::FontDataPtr ReadFontData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    return data;
}

// A face of the file on the process-wide library at the measuring size.
inline FT::FreeTypeFacePtr OpenFileFace(const std::string& path) {
    FT::FontDataPtr data = ReadFontData(path);
    if (!data) return nullptr;
    return std::make_shared<FT::FreeTypeFace>(*FT::GetFreeTypeLibrary(), data, FT::kMeasuringSizeKey);
}

// FreeType on its own, on the same file: the reference.
class ReferenceFace {
public:
    explicit ReferenceFace(const std::string& path) : m_face(OpenTestFace(path)) {}
    ~ReferenceFace() {
        if (m_face) FT_Done_Face(m_face);
    }
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;
    FT_Face Get() const { return m_face; }

    // The advance of a character at 1000 points and 72 dpi, in whole
    // pixels (thousandths of the em); -1 without a glyph.
    int Width(unsigned code) const {
        FT_Set_Char_Size(m_face, 0, 64000, 72, 72);
        const FT_UInt glyph = FT_Get_Char_Index(m_face, code);
        if (glyph == 0 || FT_Load_Glyph(m_face, glyph, FT_LOAD_DEFAULT) != 0) return -1;
        return static_cast<int>(m_face->glyph->advance.x / 64);
    }

    // The outline's points in design units, y negated, in order (on-curve
    // and control points of every segment); empty without a glyph.
    std::vector<double> OutlinePoints(unsigned code) const {
        std::vector<double> points;
        const FT_UInt glyph = FT_Get_Char_Index(m_face, code);
        if (glyph == 0 || FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return points;
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) { return Push(user, {to}); };
        funcs.line_to = [](const FT_Vector* to, void* user) { return Push(user, {to}); };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) { return Push(user, {c, to}); };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            return Push(user, {c1, c2, to});
        };
        FT_Outline_Decompose(&m_face->glyph->outline, &funcs, &points);
        return points;
    }

private:
    static int Push(void* user, std::initializer_list<const FT_Vector*> vs) {
        auto* points = static_cast<std::vector<double>*>(user);
        for (const FT_Vector* v : vs) {
            points->push_back(static_cast<double>(v->x));
            points->push_back(-static_cast<double>(v->y));
        }
        return 0;
    }

    FT_Face m_face;
};

// Faces of font files by family name, as a system-font provider finds them:
// the first file whose face covers the request's code points answers.
class FileFontProvider : public FontSupport::iFontProvider {
public:
    explicit FileFontProvider(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32, UInt32) override {
        ++m_calls;
        for (size_t i = 0; i < m_paths.size(); ++i) {
            if (m_faces.size() <= i) m_faces.push_back(OpenFileFace(m_paths[i]));
            if (m_faces[i] && m_faces[i]->CoversCodepoints(request.GetCodepoints())) return m_faces[i];
        }
        return nullptr;
    }
    StringRef GetName() const override { return "FileFontProvider"; }

    int m_calls = 0;

private:
    std::vector<std::string> m_paths;
    std::vector<FT::FreeTypeFacePtr> m_faces;
};

// A provider source over a provider the test keeps.
class ProviderSource : public FontSubstProviderAdaptor {
public:
    ProviderSource(const FontRequest& request, FontImpl* font, FontSupport::iFontProvider* provider)
        : FontSubstProviderAdaptor(request, font), m_provider(provider) {}
    bool IsAvailable() override { return true; }
    FontSupport::iFontProvider* GetProvider() override { return m_provider; }
    const char* GetName() const override { return "ProviderSource"; }

private:
    FontSupport::iFontProvider* m_provider;
};

// A simple PDF font in a document, without program, horizontal or vertical.
class SubstFont : public TestFont {
public:
    explicit SubstFont(SDF::Obj* dict, bool horizontal = true, bool embedded = false)
        : TestFont(dict), m_horizontal(horizontal), m_embedded_flag(embedded) {}
    bool IsHorizontalMode() const override { return m_horizontal; }
    bool IsEmbedded() const override { return m_embedded_flag; }
    // A font whose chain found nothing: it falls back on standard font index.
    void SetFallbackForTest(Int32 index) {
        m_subst_kind = 2;
        m_subst_base14 = index;
    }

private:
    bool m_horizontal;
    bool m_embedded_flag;
};

// A Type1 font dictionary naming base_font, as a new object of doc.
inline SDF::Obj* NewFontDict(SDF::SDFDoc& doc, const char* base_font) {
    SDF::Obj* dict = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*dict, "Type", "Font");
    SDF::PutName(*dict, "Subtype", "Type1");
    SDF::PutName(*dict, "BaseFont", base_font);
    return dict;
}

inline FontRequest RequestFor(const char* family, UInt16 style = 0) {
    FontRequest request;
    request.SetFamilyName(family);
    if (style) request.AddStyle(style);
    return request;
}

inline std::vector<UInt32> Codepoints(const char* ascii) {
    std::vector<UInt32> cps;
    for (const char* p = ascii; *p; ++p) cps.push_back(static_cast<unsigned char>(*p));
    return cps;
}

}  // namespace kzr::PDF::testing
