// A paragraph style's font: what the style keeps of it, what of that
// reaches a saved file when the style is written through the bridge (read
// back with pikepdf), and which stored values still give the font.
#include "PageModel/ZQParaStyle.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FontDocFixture.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace zqparastylefont_test {

using namespace kzr::PageModel;
namespace SDF = kzr::SDF;

constexpr char kPdf[] =
    "%PDF-1.7\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
    "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Resources<</Font<</F1 4 0 R/F2 5 0 R>>>>>> endobj\n"
    "4 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n"
    "5 0 obj <</Type/Font/Subtype/Type1/BaseFont/Times-Roman>> endobj\n"
    "trailer <</Root 1 0 R/Size 6>>\n%%EOF\n";

// Page-model documents made with zqDocCreate (they have an identity), on
// the toolkit state fonts need.
class ZQParaStyleFontTest : public kzr::PageModel::testing::FontDocFixture {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
    }
    void TearDown() override {
        for (ZQDoc*& doc : m_docs) zqDocFree(doc), doc = nullptr;
        for (auto& pdf : m_pdfs) pdf.reset();
        zqdTerm();
    }
    ZQDoc* NewDoc(int slot) {
        m_pdfs[slot] = std::make_unique<kzr::PDF::PDFDoc>(reinterpret_cast<const kzr::UInt8*>(kPdf), std::strlen(kPdf));
        m_docs[slot] = zqDocCreate(m_pdfs[slot].get(), nullptr);
        return m_docs[slot];
    }
    void FreeDoc(int slot) {
        zqDocFree(m_docs[slot]);
        m_docs[slot] = nullptr;
        m_pdfs[slot].reset();
    }
    static SDF::SDFDoc* Sdf(ZQDoc* doc) { return static_cast<SDF::SDFDoc*>(doc->toolkitDoc); }
    static kzr::PDF::VqnFont* FontOf(ZQDoc* doc, unsigned num) {
        return kzr::PDF::zqDocFontForDict(doc, Sdf(doc)->GetObj(num));
    }
    // Writes the styles into the page's /Para resources through the bridge,
    // as the content writer files them, and answers the saved file's bytes.
    static std::string SaveWithStyles(ZQDoc* doc, ZQParaStyle* const* styles, int count) {
        SDF::Obj* resources = Sdf(doc)->GetObj(3)->FindObj(SDF::Name("Resources"));
        SDF::Obj* para = zqCosPutDict(resources, "Para");
        for (int k = 0; k < count; ++k) {
            const ZQObj* name = zqStyleGetInherited(styles[k], "Name", nullptr);
            ZQObj value{};
            EXPECT_EQ(zqDictEntryToCos(name->val.name, zqObjMakeDict(&value, styles[k]), para), 0);
        }
        const kzr::UInt8* bytes = nullptr;
        kzr::UInt64 size = 0;
        Sdf(doc)->Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        return std::string(reinterpret_cast<const char*>(bytes), size);
    }

    std::unique_ptr<kzr::PDF::PDFDoc> m_pdfs[2];
    ZQDoc* m_docs[2] = {};
};

// pikepdf's reading of each /Para style of the first page: its name, the
// hex of its /Font string (or "-") and its /FontName.
constexpr char kReadStyles[] = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
for name, style in pdf.pages[0].Resources.Para.items():
    font = style.get("/Font")
    kind = "string" if isinstance(font, pikepdf.String) else type(font).__name__
    print(name, kind, bytes(font).hex() if font is not None else "-", str(style.get("/FontName")))
)";

std::string Hex(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t k = 0; k < size; ++k) {
        const auto b = static_cast<const unsigned char*>(data)[k];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The font's address never reaches the file: the style keeps the
// document's checked handle of the font (identity text, "#", number), and
// the saved bytes do not depend on where the fonts were allocated.
TEST_F(ZQParaStyleFontTest, SavedStylesCarryNoFontAddress) {
    const kzr::support::CommandResult probe = kzr::support::RunCommand(
        {kzr::support::Python(), "-c", "import pikepdf"}, kzr::support::ErrorOutput::e_discard);
    if (!probe.ran || probe.status != 0) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    kzr::support::ScratchDir dir("para-style-font");

    std::string saved[2];
    for (int run = 0; run < 2; ++run) {
        ZQDoc* doc = NewDoc(0);
        ASSERT_NE(doc, nullptr) << vqnGetErrorMessage();
        kzr::PDF::VqnFont* fonts[2] = {FontOf(doc, 4), FontOf(doc, 5)};
        ASSERT_NE(fonts[0], nullptr);
        ASSERT_NE(fonts[1], nullptr);
        ZQParaStyle* styles[2] = {zqParaStyleFindOrMake(doc, nullptr, fonts[0], 12.0f),
                                  zqParaStyleFindOrMake(doc, "Body", fonts[1], 10.0f)};
        ASSERT_NE(styles[0], nullptr) << vqnGetErrorMessage();
        ASSERT_NE(styles[1], nullptr) << vqnGetErrorMessage();
        EXPECT_EQ(zqStyleGetFont(styles[0], 0), fonts[0]);
        EXPECT_EQ(zqStyleGetFont(styles[1], 0), fonts[1]);
        saved[run] = SaveWithStyles(doc, styles, 2);
        const std::string file = dir.Write("styles" + std::to_string(run) + ".pdf", saved[run]);

        const kzr::support::CommandResult read =
            kzr::support::RunCommand({kzr::support::Python(), "-c", kReadStyles, file});
        ASSERT_EQ(read.status, 0) << read.output;
        const auto lines = kzr::support::OutputLines(read.output);
        ASSERT_EQ(lines.size(), 2u) << read.output;
        for (kzr::PDF::VqnFont* font : fonts) {
            const void* address = font;
            for (const std::string& line : lines)
                EXPECT_EQ(line.find(Hex(&address, sizeof address)), std::string::npos)
                    << "a font's address in the file: " << line;
        }
        const char* names[2] = {"/PStyle1", "/Body"};
        const char* fontNames[2] = {"/Helvetica", "/Times-Roman"};
        for (int k = 0; k < 2; ++k) {
            char handle[kZQPtrRefMax + 1];
            const int length = zqDocPtrRefText(doc, fonts[k], handle, sizeof handle);
            ASSERT_GT(length, 0);
            const std::string want = std::string(names[k]) + " string " + Hex(handle, length) + " " + fontNames[k];
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end())
                << "want " << want << "\n" << read.output;
        }
        FreeDoc(0);
    }
    // The trailer's /ID is the toolkit's own, new at each save.
    EXPECT_EQ(saved[0].substr(0, saved[0].find("trailer")), saved[1].substr(0, saved[1].find("trailer")))
        << "the same document saves its styles to the same bytes";
}

// A stored value gives a font only when it is this document's handle of a
// font on its chain.
TEST_F(ZQParaStyleFontTest, OnlyThisDocumentsHandleGivesTheFont) {
    ZQDoc* doc = NewDoc(0);
    ZQDoc* other = NewDoc(1);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(other, nullptr);
    kzr::PDF::VqnFont* helvetica = FontOf(doc, 4);
    kzr::PDF::VqnFont* otherTimes = FontOf(other, 5);
    ASSERT_NE(helvetica, nullptr);
    ASSERT_NE(otherTimes, nullptr);
    ZQParaStyle* style = zqParaStyleFindOrMake(doc, "S", helvetica, 12.0f);
    ASSERT_NE(style, nullptr);
    ASSERT_EQ(zqStyleGetFont(style, 0), helvetica);

    // Something on the document's handle table that is no font of its chain.
    char notAFont[kZQPtrRefMax + 1];
    const int notAFontLength = zqDocPtrRefText(doc, &m_pdfs, notAFont, sizeof notAFont);
    ASSERT_GT(notAFontLength, 0);
    char foreign[kZQPtrRefMax + 1];
    const int foreignLength = zqDocPtrRefText(other, otherTimes, foreign, sizeof foreign);
    ASSERT_GT(foreignLength, 0);
    // The font's address after the identity, as a value could hold it.
    std::string address(doc->identity, kZQIdentityLength);
    const void* raw = helvetica;
    address.append(reinterpret_cast<const char*>(&raw), sizeof raw);

    const struct {
        std::string bytes;
        const char* why;
    } cases[] = {
        {std::string(foreign, foreignLength), "another document's handle"},
        {std::string(notAFont, notAFontLength), "a handle of a record that is no font"},
        {address, "an address"},
        {std::string(doc->identity, kZQIdentityLength) + "#999", "a handle never given"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        ZQObj value{};
        ZQString* bytes = zqStringCreate(doc->pool, c.bytes.data(), c.bytes.size());
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(zqStylePutObj(style, "Font", zqObjMakeString(&value, bytes)), 0);
        EXPECT_EQ(zqStyleGetFont(style, 0), nullptr) << c.why;
    }
    ASSERT_EQ(zqStyleSetFont(style, helvetica), 0);
    EXPECT_EQ(zqStyleGetFont(style, 0), helvetica) << "set again";
}

}  // namespace zqparastylefont_test
