#pragma once
// Installed faces (found with fc-match) and glyph runs laid out from their
// advances, for the tests that drive the flow PDF output with text, and the
// empty document and the saving that those tests share.
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "Common/Types.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Stream/StreamContent.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::flowtext {

struct InstalledFace {
    std::string family;
    std::string path;
    std::vector<unsigned char> bytes;
    std::unique_ptr<FT::FreeTypeFace> face;
    bool ok() const { return face != nullptr; }
};

// The face fontconfig gives for the family, when the family it gives is
// that one (index 0 of a collection).
inline InstalledFace LoadInstalledFace(const std::string& family) {
    InstalledFace out;
    out.family = family;
    const support::CommandResult found =
        support::RunCommand({"fc-match", "-f", "%{family[0]}\n%{file}\n%{index}", family});
    const std::vector<std::string> lines = support::OutputLines(found.output);
    if (found.status != 0 || lines.size() < 3 || lines[0] != family || lines[2] != "0") return out;
    out.path = lines[1];
    const std::string bytes = support::ReadFile(out.path);
    if (bytes.empty()) return out;
    out.bytes.assign(bytes.begin(), bytes.end());
    if (!FT::GetFreeTypeLibrary()) FT::CreateFreeTypeLibrary(UString(), nullptr);
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!library) return out;
    out.face = std::make_unique<FT::FreeTypeFace>(*library, out.bytes.data(), static_cast<UInt32>(out.bytes.size()),
                                                  FT::kMeasuringSizeKey);
    return out;
}

inline std::u32string CodePointsOf(const std::string& utf8) {
    std::u32string out;
    const UString text{StringRef(utf8)};
    for (const UInt32 cp : text.CodePoints()) out.push_back(static_cast<char32_t>(cp));
    return out;
}

inline std::string Utf8Of(const std::u32string& cps) {
    std::basic_string<UInt32> units(cps.begin(), cps.end());
    return UString(units).ConvertToUtf8();
}

// One glyph per character from the face's character map, each advancing by
// the face's advance at the size, rounded to layout units; the byte count
// is the character's UTF-8 length.
inline std::vector<Layout::PositionedGlyph> LayOutRun(const FT::FreeTypeFace& face, const std::string& utf8,
                                                    double size) {
    std::vector<Layout::PositionedGlyph> run;
    FT_Face ft = face.GetFTFace();
    const double upem = ft->units_per_EM ? ft->units_per_EM : 1000;
    Int32 x = 0;
    for (const char32_t c : CodePointsOf(utf8)) {
        Layout::PositionedGlyph g;
        g.m_x = x;
        g.m_glyph = static_cast<Int32>(face.GetGlyphIndex(static_cast<UInt32>(c)));
        FT_Fixed advance = 0;
        FT_Get_Advance(ft, static_cast<FT_UInt>(g.m_glyph), FT_LOAD_NO_SCALE, &advance);
        g.m_advance = static_cast<Int32>(std::lround(advance * size * 40.0 / upem));
        g.m_character = static_cast<Int32>(c);
        g.m_byte_count = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        x += g.m_advance;
        run.push_back(g);
    }
    return run;
}

// A document with an empty page tree.
inline PDFDoc EmptyDocument() { return testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}}); }

inline std::string SaveDocument(PDFDoc& doc, const support::ScratchDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    doc.GetSDFDoc()->Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    return path;
}

}  // namespace kzr::PDF::flowtext
