#pragma once
// A font implementation for the tests of the font spine: the common part of
// FontImpl over any dictionary, with counted answers for the operations a
// concrete class must give, and an optional FreeType face standing for a
// loaded program.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"

namespace kzr::PDF::testing {

class TestFont : public FontImpl {
public:
    explicit TestFont(SDF::Obj* dict, int type = Font::e_Type1) : FontImpl(dict), m_type(type) {}

    // The font takes the face (its destructor frees it).
    void SetFace(FT_Face face) { m_font_face = face; }

    int GetType() const override { return m_type; }
    bool IsHorizontalMode() const override { return true; }
    double GetWidth(UInt32 code) override {
        ++m_width_calls;
        return code;
    }
    double GetMaxWidth() override { return 0; }
    bool MapToUnicode(UInt32 code, UInt32* u, Unicode* out, Int32 cap, Int32* count, bool) override {
        if (u) *u = code;
        if (cap > 0) out[0] = static_cast<Unicode>(code);
        if (count) *count = cap > 0 ? 1 : 0;
        return true;
    }
    const char* const* GetEncoding() override { return nullptr; }
    // Maps 'a'..'z' to codes 1..26; only odd codes have glyphs.
    bool MapToCharcode(UInt32 unicode, UInt32* code) override {
        if (unicode < 'a' || unicode > 'z') return false;
        *code = unicode - 'a' + 1;
        return true;
    }
    bool GetGlyphIndex(UInt32 code, UInt32* glyph) override {
        *glyph = code;
        return (code & 1) != 0;
    }

    int m_width_calls = 0;

private:
    int m_type;
};

// A FreeType library for the tests that open faces themselves.
inline FT_Library TestFreeType() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) std::abort();
        return lib;
    }();
    return library;
}

// A face of a font file, or null when the file is not installed.
inline FT_Face OpenTestFace(const std::string& path) {
    FT_Face face = nullptr;
    if (FT_New_Face(TestFreeType(), path.c_str(), 0, &face) != 0) return nullptr;
    return face;
}

// The process-wide FreeType library that fonts open their programs on, for
// the life of a test (fonts keep it while they hold a face).
class ScopedFreeTypeLibrary {
public:
    ScopedFreeTypeLibrary() { FT::CreateFreeTypeLibrary(UString(), nullptr); }
    ~ScopedFreeTypeLibrary() { FT::ReleaseFreeTypeLibrary(); }
    ScopedFreeTypeLibrary(const ScopedFreeTypeLibrary&) = delete;
    ScopedFreeTypeLibrary& operator=(const ScopedFreeTypeLibrary&) = delete;
};

// The bytes of a file; empty when it cannot be read.
inline std::vector<unsigned char> FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fonts of the packages the set-up installs (scripts/debian-packages.txt).
inline const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

}  // namespace kzr::PDF::testing
