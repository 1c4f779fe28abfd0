#pragma once
// A page-model document on a small PDF with one galley on its first page,
// for the typing and leading tests: the toolkit state fonts need, no font
// providers (so that no system font is found unless a test installs them),
// Helvetica (object 9), a Helvetica whose encoding has no space (object
// 12) and one marked "OffDisc" (object 13), and helpers that put characters into lines directly.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FontDocFixture.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQText.h"

namespace kzr::PageModel::testing {

// The base's own document stays empty; m_zdoc is a full one.
class TLineFixture : public FontDocFixture {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        PDF::zqFontProvidersFree();
        const std::string bytes = PDF::testing::ThreePages(
            "", {{12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                      "/Encoding << /Type /Encoding /Differences [32 /A] >> >>"},
                 {13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /OffDisc true >>"}});
        m_pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        m_zdoc = zqDocCreate(m_pdf.get(), nullptr);
        ASSERT_NE(m_zdoc, nullptr);
        m_page = zqDocOpenPage(m_zdoc, 0);
        ASSERT_NE(m_page, nullptr);
        m_helv = PDF::zqDocFontForDict(m_zdoc, PDF::testing::ObjOf(*m_pdf, 9));
        m_noSpace = PDF::zqDocFontForDict(m_zdoc, PDF::testing::ObjOf(*m_pdf, 12));
        m_offDisc = PDF::zqDocFontForDict(m_zdoc, PDF::testing::ObjOf(*m_pdf, 13));
        ASSERT_TRUE(m_helv && m_noSpace && m_offDisc);
        ASSERT_EQ(zqPageNewGalley(m_page, 72, 700, 12, &m_galley), 0);
        m_line = m_galley->firstLine;
        ASSERT_NE(m_line, nullptr);
        m_style = zqParaStyleFindOrMake(m_zdoc, nullptr, m_helv, 12);
        ASSERT_NE(m_style, nullptr);
    }
    void TearDown() override {
        zqPageRelease(m_page);
        zqDocFree(m_zdoc);
        m_zdoc = nullptr;
        FontDocFixture::TearDown();
        PDF::zqFontProvidersReset();
        vqnClearError();
    }

    // Puts the text (Unicode, one unit a character) in the font at the end
    // of the line, then a paragraph break with the fixture's style.
    void Seed(ZQTLine* line, const std::u16string& text, PDF::VqnFont* font, bool paragraphBreak = true,
              float size = 12) {
        for (char16_t c : text) Put(line, c, font, size);
        if (paragraphBreak) Put(line, 10, nullptr, size);
    }
    ZQText* Put(ZQTLine* line, std::int32_t code, PDF::VqnFont* font, float size = 12) {
        ZQText* t = zqTLCreateBreakChar(line->page, code, m_style, font, size, line->originX, line->originY);
        EXPECT_NE(t, nullptr) << code;
        if (t) EXPECT_EQ(zqTLPutChar(line, line->count, t), 0) << code;
        return t;
    }
    // The Unicode of each character of the line.
    static std::u16string Text(ZQTLine* line) {
        std::u16string out;
        for (std::int32_t k = 0; k < line->count; ++k) out += static_cast<char16_t>(zqTLUnicodeAt(line, k));
        return out;
    }
    static std::u16string Codes(ZQTLine* line) {
        std::u16string out;
        for (std::int32_t k = 0; k < line->count; ++k) out += static_cast<char16_t>(zqTextCodeAt(line->chars[k], 0));
        return out;
    }

    ZQDoc* m_zdoc = nullptr;
    ZQPage* m_page = nullptr;
    ZQGalley* m_galley = nullptr;
    ZQTLine* m_line = nullptr;
    ZQParaStyle* m_style = nullptr;
    PDF::VqnFont* m_helv = nullptr;
    PDF::VqnFont* m_noSpace = nullptr;
    PDF::VqnFont* m_offDisc = nullptr;
};

}  // namespace kzr::PageModel::testing
