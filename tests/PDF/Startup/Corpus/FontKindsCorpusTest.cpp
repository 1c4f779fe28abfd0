// The fonts of the corpus by kind, in the started toolkit: every font
// dictionary of every page of each file (page resources, forms, Type 3
// glyph resources and annotation appearances), sorted by what draws its
// glyphs: the kind of its embedded program (Type1, Type1C, MMType1,
// TrueType, OpenType, CIDFontType0, CIDFontType2), Type3, or no program
// (a standard-14 name, or any other). A font resolves fully when it builds
// and gives a glyph for every code the pages show with it: an outline from
// its program or its substitute, or a glyph procedure for Type 3; a font
// the pages do not use resolves when its program opens or a substitute is
// found. Prints a row for every font that does not resolve fully, with the
// reason, then the table; a font not listed with its reason fails. Skips
// without the corpus.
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
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/Obj.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using corpus::Find;

// Every page: the bound only stops a page tree that does not end.
constexpr int kPages = 1000;

const char* const kKinds[] = {"Type1",        "Type1C",       "MMType1", "TrueType",
                              "OpenType",     "CIDFontType0", "CIDFontType2", "Type3",
                              "standard 14, not embedded",    "other, not embedded"};

std::string NameText(SDF::Obj* obj) { return obj && obj->IsName() ? obj->GetName() : ""; }

// The CIDFont of a Type0 dictionary, or null.
SDF::Obj* Descendant(SDF::Obj* dict) {
    SDF::Obj* descendants = Find(dict, "DescendantFonts");
    if (descendants && descendants->IsArray() && descendants->Size() > 0) return descendants->GetAt(0)->Resolve(true);
    return nullptr;
}

// The kind of a font by its dictionary alone.
std::string KindOf(SDF::Obj* dict) {
    const std::string subtype = NameText(Find(dict, "Subtype"));
    if (subtype == "Type3") return "Type3";
    SDF::Obj* font = subtype == "Type0" ? Descendant(dict) : dict;
    const std::string font_subtype = NameText(Find(font, "Subtype"));
    SDF::Obj* descriptor = Find(font, "FontDescriptor");
    const bool cid = subtype == "Type0";
    if (Find(descriptor, "FontFile")) return subtype == "MMType1" ? "MMType1" : cid ? "CIDFontType0" : "Type1";
    if (Find(descriptor, "FontFile2")) return cid ? "CIDFontType2" : "TrueType";
    if (SDF::Obj* ff3 = Find(descriptor, "FontFile3")) {
        const std::string program = NameText(Find(ff3, "Subtype"));
        if (cid) return font_subtype == "CIDFontType2" ? "CIDFontType2" : "CIDFontType0";
        if (program == "OpenType") return "OpenType";
        return subtype == "MMType1" ? "MMType1" : "Type1C";
    }
    if (cid) return "other, not embedded";
    return Font::e_null != Font(dict).GetStandardType1FontType() ? "standard 14, not embedded"
                                                                 : "other, not embedded";
}

// Fonts that do not resolve fully, by file and /BaseFont, and why. Any
// other font that does not resolve fails the test.
const std::map<std::pair<std::string, std::string>, const char*> kKnownUnresolved = {
    {{"pdfjs/recursiveCompositGlyf.pdf", "TestRecursiveFont"}, "its composite glyph contains itself"},
    {{"pdfjs/Type3WordSpacing.pdf", ""}, "it shows code 32, for which it has no glyph procedure"},
};

struct Row {
    std::size_t found = 0;
    std::size_t resolved = 0;
};

// The codes the pages show with each font dictionary.
using ShownCodes = std::map<SDF::Obj*, std::set<UInt32>>;

void CollectCodes(SDF::Obj* dict, const UInt8* bytes, Int32 n, ShownCodes& shown) {
    if (!dict) return;
    std::set<UInt32>& codes = shown[dict];
    if (NameText(Find(dict, "Subtype")) != "Type0") {
        for (Int32 i = 0; i < n; ++i) codes.insert(bytes[i]);
        return;
    }
    try {
        corpus::ForEachCode(Font(dict), bytes, n, [&](UInt32 code) { codes.insert(code); });
    } catch (const Common::Exception&) {
        // Counted when the font is built.
    }
}

// Empty when the font resolves fully, else why not.
std::string WhyNotResolved(SDF::Obj* dict, const std::set<UInt32>* codes) {
    Font font;
    try {
        font = Font(dict);
        font.GetType();
    } catch (const Common::Exception& e) {
        return std::string("does not build: ") + e.GetMessage();
    }
    try {
        if (font.GetType() == Font::e_Type3) {
            if (!codes) return "";
            for (UInt32 code : *codes) {
                if (!font.GetType3GlyphStream(code)) return "code " + std::to_string(code) + " has no glyph procedure";
            }
            return "";
        }
        FontImpl* program = (font.GetType() == Font::e_Type0 ? font.GetDescendant() : font).GetImpl();
        if (!codes) {
            if (program->LoadFont()) return "";
            program->ResolveSubstitute({'A'});
            return program->GetSubstKind() != 0 ? "" : "no program and no substitute";
        }
        for (UInt32 code : *codes) {
            std::vector<UInt8> oprs;
            std::vector<double> points;
            if (!font.GetGlyphPath(code, oprs, points, false, nullptr, false, nullptr)) {
                return "code " + std::to_string(code) + " gives no outline" +
                       (program->LoadFont() ? "" : " (substitute kind " + std::to_string(program->GetSubstKind()) + ")");
            }
        }
    } catch (const Common::Exception& e) {
        return std::string("fails: ") + e.GetMessage();
    }
    return "";
}

class FontKindsCorpusTest : public testing::StartedToolkit {};

TEST_F(FontKindsCorpusTest, FontsByKindResolve) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    std::map<std::string, Row> table;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        try {
            PDFDoc doc(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            std::vector<SDF::Obj*> fonts;
            std::set<SDF::Obj*> seen;
            ShownCodes shown;
            int pages = 0;
            for (PageIterator it = doc.GetPageIterator(), end = doc.GetPageEnd(); it != end && pages < kPages;
                 it.Next(), ++pages) {
                SDF::Obj* page = it.Current().GetSDFObj();
                corpus::CollectPageFonts(page, fonts, seen);
                corpus::ShownStrings([&](SDF::Obj* dict, const UInt8* bytes, Int32 n) {
                    CollectCodes(dict, bytes, n, shown);
                }).ReadPage(page);
            }
            for (SDF::Obj* dict : fonts) {
                const std::string kind = KindOf(dict);
                auto used = shown.find(dict);
                const std::string why = WhyNotResolved(dict, used == shown.end() ? nullptr : &used->second);
                ++table[kind].found;
                if (why.empty()) {
                    ++table[kind].resolved;
                } else {
                    std::printf("unresolved\t%s\t%s\t%s\t%s\n", row.file.c_str(),
                                NameText(Find(dict, "BaseFont")).c_str(), kind.c_str(), why.c_str());
                    EXPECT_TRUE(kKnownUnresolved.count({row.file, NameText(Find(dict, "BaseFont"))}))
                        << row.file << " " << NameText(Find(dict, "BaseFont")) << ": " << why;
                }
            }
        } catch (const Common::Exception&) {
            continue;
        }
    }
    std::printf("kind\tfound\tresolve fully\n");
    std::size_t found = 0, resolved = 0;
    for (const char* kind : kKinds) {
        const Row& r = table[kind];
        std::printf("%s\t%zu\t%zu\n", kind, r.found, r.resolved);
        found += r.found;
        resolved += r.resolved;
    }
    std::printf("all\t%zu\t%zu\n", found, resolved);
    EXPECT_GT(found, 0u);
}

}  // namespace
}  // namespace kzr::PDF
