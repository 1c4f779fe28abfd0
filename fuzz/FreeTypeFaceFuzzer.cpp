// Fuzz target for fonts as FreeType faces: the input is one control byte and
// then font data. The data is opened as a FreeTypeFace (face index and named
// instance from the control byte), its character map is chosen for a CID
// TrueType font, glyphs are looked up and loaded for byte codes and
// private-use codes, laid out as single-byte text, the names, tables and
// coverage (with and without byte-code ranges) are read, the face is
// described as a request and asked for at another resolution; the bytes are
// handed to the library's records as a provider would, and cut as a
// TrueType collection by position and by name.
// Contract: every step returns or throws kzr::Common::Exception (caught
// here; FreeType's refusals are FreeTypeExceptions); no sanitizer report;
// bounded time and memory (input capped at 256 KiB; named instances tried
// at most kMaxNamedInstancesTried times; an extracted member at most
// kMaxTtcMemberGrowth times the input).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontCommon.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace {

void Exercise(kzr::FT::FreeTypeLibrary& library, kzr::FT::FreeTypeFace& face) {
    using namespace kzr;
    volatile UInt64 sink = 0;
    FT::CharmapKind kind = FT::e_charmap_none;
    sink = sink + static_cast<UInt64>(FT::SelectPreferredCharmap(face.GetFTFace(), kind)) + kind;
    for (const UInt32 cp : {0x20u, 0x41u, 0xE9u, 0xF041u, 0xEE41u, 0x4E00u, 0x1F600u}) {
        sink = sink + face.GetGlyphIndex(cp) + face.GetMappedGlyphIndex(cp) + face.MapCodepointForFont(cp, "Symbol");
        try {
            face.LoadGlyph(face.GetGlyphIndex(cp));
        } catch (const Common::Exception&) {
        }
    }
    sink = sink + face.GetCodepointCoverage().GetRangeCount() + face.HasCodepoint(0x41);
    face.SetSymbolMapping({{0x20, 0x40, 0xF020}, {0x80, 0x7F, 0x2000}}, "Wingdings");
    sink = sink + face.MapSymbolCodepoint(0x41) + face.GetMappedGlyphIndex(0x90);
    sink = sink + face.GetCodepointCoverage().GetRangeCount() + face.HasCodepoint(0xEE41);
    try {
        std::vector<FT::ShapedGlyph> run;
        face.LayoutSingleByteText(StringRef("Az\x80\xE9 "), run);
        sink = sink + run.size();
    } catch (const Common::Exception&) {
    }
    face.SetResolution(96);
    face.SetCharSize(1024, 2048);
    sink = sink + static_cast<UInt64>(face.GetAscender() - face.GetDescender() + face.GetLineGap());
    sink = sink + face.GetWeight() + face.GetVendorID().size() + face.GetFontFormat() + face.IsBoxFont();
    sink = sink + face.GetFamilyName().size() + face.GetFullName().size();
    try {
        std::string scratch;
        sink = sink + face.GetFamilyName(scratch).size() + face.GetStyleNameWeight();
        FontRequest bold;
        bold.AddStyle(StyleBits::kBold);
        sink = sink + face.NeedsSyntheticBold(bold) + face.NeedsSyntheticItalic(bold);
        FontRequest described;
        face.DescribeAsRequest(described);
        sink = sink + described.GetCodepoints().GetRangeCount();
        if (FT::FreeTypeFacePtr other = face.GetFaceAtResolution(library, 144)) sink = sink + other->GetResolution();
    } catch (const Common::Exception&) {
    }
    try {
        std::vector<std::pair<UInt16, std::string>> names;
        sink = sink + face.GetSfntNames(names) + face.GetPostScriptName().size() + face.GetNoticeString().size();
    } catch (const Common::Exception&) {
    }
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > 256 * 1024) return 0;
    static FT::FreeTypeLibrary library(UString(), nullptr);
    const unsigned control = data[0];
    const unsigned char* font = data + 1;
    const UInt32 length = static_cast<UInt32>(size - 1);
    // Each input under its own paths, so that no face or record of an
    // earlier input answers for it.
    static UInt32 counter = 0;
    ++counter;
    FT::FaceSource source(FT::GetFileDataProvider(), "fuzz-face" + std::to_string(counter));
    std::string face_name = std::to_string(control & 3);
    if (control & 4) face_name += " Bold";
    source.SetFaceName(face_name);
    try {
        // Borrowed, so that a read past the input's exact end is caught.
        FT::FreeTypeFace face(library, font, length, source, FT::kMeasuringSizeKey);
        Exercise(library, face);
    } catch (const Common::Exception&) {
    }
    // Through the library's records, as providers hand fonts over.
    try {
        FT::FaceSource recorded(FT::GetFileDataProvider(), "fuzz-source" + std::to_string(counter));
        recorded.SetFaceName(face_name);
        FontRequest request;
        request.GetCodepoints().AddText("Az");
        auto copy = std::make_shared<FT::FontData>();
        copy->Allocate(length);
        if (length) std::copy(font, font + length, copy->GetData());
        if (FT::FreeTypeFacePtr face = library.GetFace(recorded, request, FT::kMeasuringSizeKey, copy, nullptr)) {
            volatile bool sink = face->CoversCodepoints(request.GetCodepoints());
            (void)sink;
        }
        library.GetCachedFace(request, FT::FaceSizeKey(64000, 96));
    } catch (const Common::Exception&) {
    }
    std::vector<unsigned char> out;
    try {
        FT::ExtractTtfFromTtc(font, length, out, nullptr, static_cast<Int32>(control & 3));
    } catch (const Common::Exception&) {
    }
    try {
        const UString name(StringRef("@Kzr Test"));
        FT::ExtractTtfFromTtc(font, length, out, &name, 0);
    } catch (const Common::Exception&) {
    }
    return 0;
}
