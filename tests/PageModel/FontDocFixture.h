#pragma once
// What the font tests share: the toolkit state fonts need (the FreeType
// library and the standard width tables, as initialisation makes them), a
// started engine and a page-model document on a PDF given as text.
#include <cstring>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PageModel::testing {

// The toolkit state fonts need, made once per suite.
class ToolkitFontsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        PDF::Fnt::BuildBase14WidthTables();
        SetInitialised(true);
    }
    static void TearDownTestSuite() {
        SetInitialised(false);
        PDF::FreeStandardFontImpls();
        PDF::Fnt::FreeBase14WidthTables();
        FT::ReleaseFreeTypeLibrary();
    }
    static void SetInitialised(bool on) {
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = on;
    }
};

class FontDocFixture : public ToolkitFontsSuite {
protected:
    // The document on pdf (its cross-reference table may be rebuilt).
    void Open(const char* pdf) {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(pdf), std::strlen(pdf));
        m_doc.toolkitDoc = m_pdf->GetSDFDoc();
        m_doc.pool = vqnChainCreate(4096);
    }
    void TearDown() override {
        zqDocFreeFontChain(&m_doc, m_doc.fontChain);
        zqDocFreeScratch(&m_doc);
        vqnChainFree(m_doc.pool, __FILE__, __LINE__);
        m_pdf.reset();
        zqdTerm();
    }
    SDF::SDFDoc& Sdf() { return *m_pdf->GetSDFDoc(); }
    SDF::Obj* Obj(unsigned num) { return Sdf().GetObj(num); }
    PDF::VqnFont* Font(unsigned num) { return PDF::zqDocFontForDict(&m_doc, Obj(num)); }

    std::unique_ptr<PDF::PDFDoc> m_pdf;
    ZQDoc m_doc{};
};

}  // namespace kzr::PageModel::testing
