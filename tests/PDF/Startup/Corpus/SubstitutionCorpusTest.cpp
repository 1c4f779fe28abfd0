// The substitutes of the corpus's fonts that bring no program, against
// fontconfig: for every non-embedded font of the first pages of each file
// (page content, forms, annotation appearances and Type 3 glyph resources;
// a composite font by its CIDFont), the face the started toolkit chooses
// for Latin text and the face `fc-match` chooses for the same family and
// style. Prints one row a font: file, /BaseFont, /Subtype, /Flags, whether it has a descriptor, the
// substitute kind and source, our face, fc-match's face and which rule of
// ours decided. Every font that builds must get a face. Skips without the
// corpus or fc-match.
#include <gtest/gtest.h>

#include "CorpusContent.h"
#include "CorpusManifest.h"
#include "StartedToolkit.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Command.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Pages read from each file; a font first met on a later page gets no row.
constexpr int kPages = 3;
constexpr int kDepth = 8;

using corpus::Find;

// One of the three keys is enough. The program is not opened here, so a font whose embedded
// program is damaged still counts as embedded and is left out.
bool HasProgram(SDF::Obj* descriptor) {
    return Find(descriptor, "FontFile") || Find(descriptor, "FontFile2") || Find(descriptor, "FontFile3");
}

// A null or an object of another type gives an empty string, so a font without /BaseFont prints an
// empty column.
std::string NameText(SDF::Obj* obj) { return obj && obj->IsName() ? obj->GetName() : ""; }

// Joins the names as "family|style", the same form the fc-match format string below asks for, so
// the two faces can be compared as plain text. A null face gives an empty string, and a name the
// face lacks becomes "?".
std::string FaceText(FT_Face face) {
    if (!face) return "";
    return std::string(face->family_name ? face->family_name : "?") + "|" + (face->style_name ? face->style_name : "?");
}

// The cast to unsigned char is needed: std::tolower is undefined for a negative char, which bytes
// above 0x7F can be.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class SubstitutionCorpusTest : public testing::StartedToolkit {};

// A choice that differs from fontconfig's is reported, not failed: the one expectation is that a
// font that builds has a face. The rows and the tally are there to be read.
TEST_F(SubstitutionCorpusTest, FontsWithoutProgramsAgainstFcMatch) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match (fontconfig)");
    // Printable ASCII, 0x20 to 0x7E: 95 codes, the text each substitute is asked to cover.
    std::vector<UInt32> latin;
    for (UInt32 c = 0x20; c < 0x7F; ++c) latin.push_back(c);
    std::map<std::string, int> verdicts;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        try {
            PDFDoc doc(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            std::vector<SDF::Obj*> fonts;
            std::set<SDF::Obj*> seen;
            int pages = 0;
            for (PageIterator it = doc.GetPageIterator(), end = doc.GetPageEnd(); it != end && pages < kPages;
                 it.Next(), ++pages) {
                corpus::CollectPageFonts(it.Current().GetSDFObj(), fonts, seen, kDepth);
            }
            for (SDF::Obj* dict : fonts) {
                const std::string subtype = NameText(Find(dict, "Subtype"));
                const std::string base = NameText(Find(dict, "BaseFont"));
                // Type 3 glyphs are drawn by procedures in the PDF itself, so there is no
                // substitute face to compare.
                if (subtype == "Type3") continue;
                // A composite font is drawn by its CIDFont's substitute.
                SDF::Obj* font_dict = dict;
                if (subtype == "Type0") {
                    SDF::Obj* descendants = Find(dict, "DescendantFonts");
                    font_dict = descendants && descendants->IsArray() && descendants->Size() > 0
                                    ? descendants->GetAt(0)->Resolve(true)
                                    : nullptr;
                }
                SDF::Obj* descriptor = Find(font_dict, "FontDescriptor");
                // A Type0 font with a missing or empty /DescendantFonts leaves font_dict null and
                // is passed over here, before a Font is made from it.
                if (!font_dict || HasProgram(descriptor)) continue;
                Font font;
                try {
                    // Caught here rather than by the outer handler, so one bad font gets its own
                    // row and the document's other fonts are still visited.
                    font = Font(font_dict);
                } catch (const Common::Exception& e) {
                    std::printf("subst\t%s\t%s\t%s\t-\t-\tdoes not build: %s\n", row.file.c_str(), base.c_str(),
                                subtype.c_str(), e.GetMessage());
                    ++verdicts["does not build"];
                    continue;
                }
                FontImpl& impl = *font.GetImpl();
                // Must come before the kind, the configured face and the source are read, as they
                // describe the choice made here.
                impl.ResolveSubstitute(latin);
                const FontRequest request = FontRequestFromPdfFont(impl);
                FT_Face ours = nullptr;
                std::string rule;
                // Declared outside the branches so that the handle lasts until FaceText has read
                // ours, a raw pointer taken from it.
                FT::FreeTypeFacePtr active;
                // The kind is tested first: 1 is a configured face, 3 a standard font. Other kinds
                // ask for a source, and only without one does the base-14 choice decide.
                if (impl.GetSubstKind() == 1) {
                    ours = impl.GetConfiguredSubstFace();
                    rule = "configured face";
                } else if (impl.GetSubstKind() == 3) {
                    if (Fnt::Type1Font* standard = GetStandardFontImpl(impl.GetStandardType1FontType())) {
                        if (standard->LoadFont()) ours = standard->GetProgramFace();
                    }
                    rule = "standard font: its built-in program";
                } else if (iPlatformFontSubst* source = impl.GetSubstSource()) {
                    active = source->GetActiveFace();
                    ours = active ? active->GetFTFace() : nullptr;
                    // The "chain: " prefix is matched again when the verdicts are counted; change
                    // both together.
                    rule = std::string("chain: ") + source->GetSubstFontName().GetStringRef().ToString();
                } else if (Fnt::Type1Font* standard = GetStandardFontImpl(impl.GetSubstBase14())) {
                    if (standard->LoadFont()) ours = standard->GetProgramFace();
                    rule = "no source: standard font by the flags";
                }
                EXPECT_NE(ours, nullptr) << row.file << " " << base;
                // The family and style for fontconfig: the name read as a
                // PostScript name ("Times-BoldItalic", "TimesNewRomanPS-BoldMT"),
                // with the bold and italic the font's request adds.
                const FontRequest parsed = FontRequest::FromName(request.GetFamilyName());
                std::string query = parsed.GetFamilyName().ToString();
                // Either side is enough: a plain name whose request carries bold but not italic
                // gives ":weight=bold:slant=roman".
                const bool bold = parsed.IsBold() || request.HasStyle(StyleBits::kBold);
                const bool italic = parsed.IsItalic() || request.IsItalic();
                query += bold ? ":weight=bold" : ":weight=regular";
                query += italic ? ":slant=italic" : ":slant=roman";
                const support::CommandResult ref =
                    support::RunCommand({"fc-match", "-f", "%{family[0]}|%{style[0]}", query});
                // If fc-match does not run or exits with an error, its face is left empty and the
                // row is still printed.
                const std::string theirs = ref.ran && ref.status == 0 ? ref.output : "";
                const std::string mine = FaceText(ours);
                // Compares only the part before the bar, ignoring case: "Liberation Sans|Bold" and
                // "Liberation Sans|Regular" are the same family. The test for an empty face keeps
                // two missing names from counting as a match.
                const bool same_family = !mine.empty() && Lower(mine.substr(0, mine.find('|'))) ==
                                                              Lower(theirs.substr(0, theirs.find('|')));
                // The closest match wins; our rule is named only when the families differ, since
                // that is when the reader needs to know what decided.
                const std::string verdict = mine == theirs ? "same face" : same_family ? "same family" : rule;
                SDF::Obj* flags = Find(descriptor, "Flags");
                // The text made by std::to_string lives until the end of this whole statement, so
                // its c_str() is still valid when printf reads it.
                std::printf("subst\t%s\t%s\t%s\t%s\t%s\tkind %d\tours %s\tfc-match %s (%s)\t%s\n", row.file.c_str(),
                            base.c_str(), subtype.c_str(),
                            flags && flags->IsNumber() ? std::to_string(static_cast<long long>(flags->GetNumber())).c_str()
                                                       : "-",
                            descriptor ? "descriptor" : "no descriptor", impl.GetSubstKind(), mine.c_str(),
                            theirs.c_str(), query.c_str(), verdict.c_str());
                // Chain rules carry the substitute's name, which would give the tally a line for
                // each name. They are counted under one heading, while the row above keeps the
                // full text.
                ++verdicts[verdict.rfind("chain: ", 0) == 0 ? "chain, other family" : verdict];
            }
        } catch (const Common::Exception&) {
            // An exception outside the building of a font, such as from opening the file, ends
            // this document only; rows already printed stay.
            continue;
        }
    }
    for (const auto& [verdict, count] : verdicts) std::printf("verdicts\t%s\t%d\n", verdict.c_str(), count);
}

}  // namespace
}  // namespace kzr::PDF
