// Fonts of real documents, not made by the toolkit, rebuilt by the save's
// font generation: the first page's fonts are entered in the created-font
// table with the codes the page shows as their "_Subst" arrays, and the
// saved file is checked by qpdf, rendered by Poppler like the original
// (share of pixels more than 8 levels apart below 0.5 %) and gives MuPDF
// the original's text. Skips without the corpus or the tools.
#include <gtest/gtest.h>

#include "CorpusContent.h"
#include "CorpusManifest.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../../Support/Command.h"
#include "../../../Support/ScratchDir.h"
#include "../FontTestFont.h"
#include "../SavedPdfCheck.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/FontRegeneration.h"
#include "SDF/Obj.h"
#include "SDF/Array.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// One-page files whose fonts are embedded programs of each kind.
const char* const kFiles[] = {
    "py-pdf/pdflatex-image.pdf",                 // Type1
    "py-pdf/002-trivial-libre-office-writer.pdf",  // TrueType
    "py-pdf/crazyones-pdfa.pdf",                 // Type1C
    "pdfium/latin_extended.pdf",                 // CID TrueType
    "pdfjs/cid_cff.pdf",                         // CID CFF
};

// The codes shown with each font of the first page, with their lengths.
std::map<SDF::Obj*, std::map<UInt32, UInt32>> FirstPageCodes(PDFDoc& doc) {
    std::map<SDF::Obj*, std::map<UInt32, UInt32>> used;
    const auto show = [&](SDF::Obj* dict, const UInt8* bytes, Int32 n) {
        // The strings come with the resolved dictionary; the table wants
        // the object that holds it.
        SDF::Indirect* entry = dict ? dict->GetIndirect() : nullptr;
        if (!entry || entry->Resolve(true) != dict) return;
        dict = entry;
        const Font font(dict);
        if (font.GetType() == Font::e_Type3) return;
        auto& codes = used[dict];
        for (Int32 at = 0; at < n;) {
            UInt32 code = bytes[at], cid = 0;
            int length = 1;
            if (!font.IsSimple()) length = font.MapToCID(bytes + at, n - at, &code, &cid);
            if (length <= 0) return;
            codes[code] = UInt32(length);
            at += length;
        }
    };
    corpus::ShownStrings(show).ReadPage(doc.GetPageIterator().Current().GetSDFObj());
    return used;
}

std::string FirstPageText(const std::string& path) {
    const std::vector<std::string> pages = testing::MuPdfText(path);
    return pages.empty() ? std::string() : pages[0];
}

TEST(CorpusRegenerateTest, RebuiltFontsOfAPageRenderAndExtractLikeTheOriginal) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"qpdf", "mutool", "pdftoppm"})
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    testing::ScopedFreeTypeLibrary freetype;
    struct Resources {
        Resources() {
            LoadBuiltInResourceDoc();
            Fnt::InstallFontRegenerator();
        }
        ~Resources() {
            SDF::SetFontRegenerator(nullptr);
            FreeResourceDoc();
        }
    } resources;
    support::ScratchDir scratch;
    int checked = 0;
    for (const char* file : kFiles) {
        const std::string original = (dir / file).string();
        if (!fs::exists(original)) continue;
        SCOPED_TRACE(file);
        PDFDoc doc{UString::FromStdStringUtf8(original)};
        const auto used = FirstPageCodes(doc);
        ASSERT_FALSE(used.empty());
        std::set<UInt32> numbers;
        int key = 0;
        for (const auto& [dict, codes] : used) {
            SDF::Obj* subst = SDF::PutArray(*dict, "_Subst");
            for (const auto& [code, length] : codes)
                SDF::PushBackNumber(*subst, double((UInt64(length) << 32) | (UInt64(code) << (8 * (4 - length)))));
            Fnt::AddCreatedFont(*doc.GetSDFDoc(), "corpus" + std::to_string(key++), dict);
            numbers.insert(dict->GetObjNum());
        }
        const std::string rebuilt = scratch.File("rebuilt" + std::to_string(checked) + ".pdf");
        Common::WarningCapture warnings;
        doc.GetSDFDoc()->Save(UString(StringRef(rebuilt)), 0, nullptr, "%PDF-1.7");
        for (const std::string& message : warnings.Messages())
            EXPECT_EQ(message.find("keeps its program"), std::string::npos) << message;

        // Every font the page showed text with is now a rebuilt one.
        for (UInt32 number : numbers) {
            SDF::Obj* font = doc.GetSDFDoc()->GetImpl()->m_xref.Get(number)->Resolve(true);
            EXPECT_EQ(testing::NameOf(font, "Subtype"), "Type0") << number;
            SDF::Obj* descendant = font->FindObj(SDF::Name("DescendantFonts"))->Resolve(true)->GetAt(0);
            EXPECT_EQ(testing::NameOf(descendant->Resolve(true), "Subtype"), "CIDFontType0") << number;
        }
        const auto original_check = support::RunCommand({"qpdf", "--check", original});
        const auto check = support::RunCommand({"qpdf", "--check", rebuilt});
        if (original_check.status == 0) EXPECT_EQ(check.status, 0) << check.output;

        const auto before = testing::RenderGray(original, scratch.File("before" + std::to_string(checked)));
        const auto after = testing::RenderGray(rebuilt, scratch.File("after" + std::to_string(checked)));
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(after.empty());
        const double share = testing::DifferingShare(before[0], after[0]);
        EXPECT_LT(share, 0.005);
        std::printf("%s: %zu fonts rebuilt, %.4f %% of the pixels differ\n", file, numbers.size(), share * 100);
        EXPECT_EQ(FirstPageText(rebuilt), FirstPageText(original));
        ++checked;
    }
    if (checked == 0) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
}

}  // namespace
}  // namespace kzr::PDF
