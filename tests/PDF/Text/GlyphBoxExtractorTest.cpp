// The extractor's glyph boxes come from its page's document: the cache is
// the document's, a glyph measured through the extractor stays in it, and
// without a document nothing is kept.
#include <gtest/gtest.h>

#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Page.h"
#include "PDF/Text/GlyphBox.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "SDF/GlyphBboxCache.h"

namespace kzr::PDF {
namespace {

class GlyphBoxProbe : public TextExtractorImpl {
public:
    using TextExtractorImpl::FindGlyphBoxes;
    using TextExtractorImpl::GlyphBox;
    using TextExtractorImpl::UpdateSelectionBox;
};

TEST(GlyphBoxExtractor, TheDocumentsCacheKeepsWhatTheExtractorMeasures) {
    const std::map<unsigned, std::string> objects = {
        {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /g 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /g] >> /FirstChar 97 "
            "/LastChar 97 /Widths [600] >>"},
        {10, testing::StreamBody("1000 0 d0 0 -50 400 700 re f")},
    };
    PDFDoc doc = testing::OpenFile(testing::ReaderFile("BT /T3 12 Tf (a) Tj ET", "<< /Font << /T3 5 0 R >> >>",
                                                       objects));
    const Page page = doc.GetPage(1);
    SDF::GlyphBboxCache& cache = GlyphBboxCache::OfDocument(*doc.GetSDFDoc());
    EXPECT_EQ(GlyphBoxProbe::FindGlyphBoxes(page), &cache);
    EXPECT_EQ(GlyphBoxProbe::FindGlyphBoxes(Page()), nullptr);

    ElementReader reader;
    reader.Begin(page);
    Element* text = reader.Next();
    while (text && text->GetType() != Element::e_text) text = reader.Next();
    ASSERT_TRUE(text);
    for (SDF::GlyphBboxCache* boxes : {static_cast<SDF::GlyphBboxCache*>(nullptr), &cache}) {
        GlyphBoxProbe probe;
        probe.mp_glyph_boxes = boxes;
        probe.m_run_state.m_font = text->GetGState().GetFont();
        Rect box;
        EXPECT_TRUE(probe.GlyphBox(text->GetCharIterator(), reader, box, true));
        EXPECT_EQ(box.x1, 0);
        EXPECT_EQ(box.y1, -50);
        EXPECT_EQ(box.x2, 600);  // the advance of /Widths
        EXPECT_EQ(box.y2, 650);
        probe.UpdateSelectionBox(probe.m_run_state.m_font);
        SDF::GlyphBox stored;
        EXPECT_EQ(cache.FindGlyph(stored, testing::ObjOf(doc, 5), 'a'), boxes != nullptr);
    }
    reader.End();
}

}  // namespace
}  // namespace kzr::PDF
