// A letter typed in a font that lacks it goes into a substitute found
// through the font providers, whose face may hold TrueType, CFF or Type 1
// outlines. Only TrueType outlines can be embedded as they are; the saved
// font must describe its program truthfully and read back as the letter
// typed, both as the engine made it (what a file gets when the save does not
// rebuild the font) and rebuilt by the save, as the started toolkit does.
// Checked with fc-match, poppler, MuPDF and qpdf.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDocFixture.h"
#include "FontSupport/FontConfigSetup.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQWrite.h"
#include "SDF/FontRegeneration.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PageModel {
namespace {

// The save's font rebuild for one scope; the one installed before comes back.
class RebuildFontsOnSave {
public:
    RebuildFontsOnSave() : m_before(SDF::GetFontRegenerator()) { PDF::Fnt::InstallFontRegenerator(); }
    ~RebuildFontsOnSave() { SDF::SetFontRegenerator(m_before); }
    RebuildFontsOnSave(const RebuildFontsOnSave&) = delete;
    RebuildFontsOnSave& operator=(const RebuildFontsOnSave&) = delete;

private:
    SDF::iFontRegenerator* m_before;
};

// The pdffonts row of the font named `name` (subset tag ignored), or "".
std::string FontRow(const std::string& listing, const std::string& name) {
    std::size_t at = 0;
    while (at < listing.size()) {
        const std::size_t end = std::min(listing.find('\n', at), listing.size());
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        const std::size_t tag = line.size() > 7 && line[6] == '+' ? 7 : 0;
        if (line.compare(tag, name.size(), name) == 0 && line.size() > tag + name.size() &&
            line[tag + name.size()] == ' ')
            return line;
    }
    return std::string();
}

class VqnFontSubstituteTest : public testing::FontDocFixture {
protected:
    struct Saved {
        std::string bytes;
        std::string fontName;  // the substitute's name, without subset tag
    };
    // Types `typed` in Helvetica into a new galley and saves the document.
    static Saved TypeAndSave(const std::u16string& typed, bool rebuild) {
        Saved saved;
        zqdTerm();
        EXPECT_EQ(zqdInit(), 0);
        EXPECT_TRUE(PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
        EXPECT_TRUE(PDF::WaitForFontConfig());
        EXPECT_EQ(PDF::zqFontProvidersInstall(), 0);
        PDF::PDFDoc pdf = PDF::testing::OpenObjects({
            {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
            {3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources "
             "<< /Font << /F1 4 0 R >> >> "
             "/Contents 5 0 R >>"},
            {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
            {5,
             "<< /Length LEN >>\nstream\nBT /F1 12 Tf 10 10 Td (x) Tj "
             "ET\nendstream"},
        });
        int status = 0;
        ZQDoc* doc = zqDocBindPDF(pdf, nullptr, &status);
        std::string message;
        ZQPage* page = doc ? zqDocImportPage(doc, 0, &status, &message) : nullptr;
        ZQGalley* galley = nullptr;
        if (page && zqPageNewGalley(page, 72, 150, 12, &galley) == 0) {
            PDF::VqnFont* helvetica = PDF::zqDocFontForDict(doc, pdf.GetSDFDoc()->GetObj(4));
            for (std::size_t k = 0; k < typed.size(); ++k)
                EXPECT_EQ(zqTLInsertChar(galley->firstLine, static_cast<std::int32_t>(k), typed[k], helvetica, nullptr,
                                         nullptr, 12),
                          0)
                    << vqnGetErrorMessage();
            PDF::VqnFont* found = galley->firstLine->chars[2]->font;
            EXPECT_NE(found, helvetica);
            saved.fontName = vqnSkipSubsetTag(found->GetName());
            EXPECT_EQ(zqPageWriteBack(page, 1), 0) << vqnGetErrorMessage();
            const UInt8* data = nullptr;
            UInt64 size = 0;
            if (rebuild) {
                RebuildFontsOnSave on;
                pdf.GetSDFDoc()->Save(data, size, 0, nullptr, "%PDF-1.7");
            } else {
                pdf.GetSDFDoc()->Save(data, size, 0, nullptr, "%PDF-1.7");
            }
            saved.bytes.assign(reinterpret_cast<const char*>(data), size);
        } else {
            ADD_FAILURE() << "no galley: " << status << " " << message << " " << vqnGetErrorMessage();
        }
        if (page) zqPageFree(page);
        if (doc) zqDocFree(doc);
        PDF::zqFontProvidersFree();
        PDF::ResetFontConfigState();
        return saved;
    }
};

// fc-match's face for the font and the letter, or, when that face has no
// TrueType outlines, its face for the generic family: a Cyrillic letter
// (fontconfig's Helvetica for it is a Nimbus Sans with CFF or Type 1
// outlines) and a Hebrew one (a TrueType face at once).
TEST_F(VqnFontSubstituteTest, TypedLetterIsSavedInAFontThatDescribesItsProgram) {
    KZR_REQUIRE_TOOL("fc-match");
    KZR_REQUIRE_TOOL("pdffonts");
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("mutool");
    KZR_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* script;
        const char* charset;  // fc-match's character set of the letter
        std::u16string typed;
        const char* read;  // pdftotext's text of the line
    } const cases[] = {
        {"Cyrillic", "0416", u"Da\u0416\u042Fb", "Da" "\xD0\x96\xD0\xAF" "b"},
        {"Hebrew", "05d0", u"Da\u05D0b", "Da" "\xD7\x90" "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string expected;
        for (const char* family : {"Helvetica", "sans-serif"}) {
            const support::CommandResult match = support::RunCommand(
                {"fc-match", "-f", "%{fontformat} %{postscriptname}", std::string(family) + ":charset=" + c.charset});
            ASSERT_EQ(match.status, 0) << match.output;
            if (match.output.rfind("TrueType ", 0) == 0) {
                expected = match.output.substr(9);
                break;
            }
        }
        if (expected.empty()) KZR_SKIP_MISSING(std::string("a TrueType font for ") + c.script);
        for (const bool rebuild : {false, true}) {
            SCOPED_TRACE(rebuild ? "rebuilt by the save" : "as the engine made it");
            const Saved saved = TypeAndSave(c.typed, rebuild);
            ASSERT_FALSE(saved.bytes.empty());
            EXPECT_EQ(saved.fontName, expected);
            support::ScratchDir dir("kzr-pm-subst");
            const std::string path = dir.Write("typed.pdf", saved.bytes);

            const support::CommandResult fonts = support::RunCommand({"pdffonts", path});
            ASSERT_EQ(fonts.status, 0) << fonts.output;
            EXPECT_EQ(fonts.output.find("Mismatch"), std::string::npos) << fonts.output;
            const std::string row = FontRow(fonts.output, saved.fontName);
            ASSERT_FALSE(row.empty()) << saved.fontName << "\n" << fonts.output;
            // The rebuild writes the glyphs shown as a CFF program; before
            // it the TrueType program is embedded as it is.
            EXPECT_NE(row.find(rebuild ? "CID Type 0C " : "CID TrueType "), std::string::npos) << row;
            EXPECT_NE(row.find(" yes "), std::string::npos) << row;

            const support::CommandResult text = support::RunCommand({"pdftotext", "-raw", path, "-"});
            ASSERT_EQ(text.status, 0) << text.output;
            EXPECT_EQ(text.output.find("Mismatch"), std::string::npos) << text.output;
            std::string read = text.output;
            // pdftotext wraps right-to-left text in embedding marks.
            for (const char* mark : {"\xE2\x80\xAB", "\xE2\x80\xAC"})
                for (std::size_t at; (at = read.find(mark)) != std::string::npos;) read.erase(at, 3);
            EXPECT_NE(read.find(c.read), std::string::npos) << text.output;

            const support::CommandResult draw =
                support::RunCommand({"mutool", "draw", "-q", "-N", "-o", dir.File("page.png"), path});
            EXPECT_EQ(draw.status, 0) << draw.output;
            EXPECT_EQ(draw.output, "") << draw.output;

            const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
            EXPECT_EQ(check.status, 0) << check.output;
        }
    }
}

}  // namespace
}  // namespace kzr::PageModel
