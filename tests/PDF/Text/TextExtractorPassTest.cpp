// The page pass of the text extractor without text: forms entered once and
// unwound, the clip stack under saves, restores and clipping paths,
// watermark forms and marked content, the page set-up and cancellation.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF::testing {
namespace extractor_pass_test {

// Stored flag words: clip tracking on (caller bit 0x08 set), and with it
// the watermark test (caller bit 0x80).
constexpr UInt32 kTracked = ~UInt32{0x08};
constexpr UInt32 kWatermarksSkipped = ~UInt32{0x88};

// Runs the page pass over page 1 of a file.
struct Pass {
    explicit Pass(const std::string& file, UInt32 flags = 0xFFFFFFFF, const UInt8* cancel = nullptr)
        : doc(OpenFile(file)), page(doc.GetPageIterator().Current()) {
        EXPECT_TRUE(extractor.PreparePage(page, nullptr, flags));
        extractor.m_reader = std::make_unique<ElementReader>();
        extractor.m_reader->Begin(page);
        std::set<SDF::Obj*> visited;
        extractor.ProcessElements(visited, cancel);
        EXPECT_TRUE(visited.empty());
    }

    const Rect& Clip() const { return extractor.m_clip_rects.back().m_rect; }

    PDFDoc doc;
    Page page;
    TextExtractorImpl extractor;
};

std::string Form(const std::string& content, const std::string& dict_extra = "",
                 const std::string& resources = "<< >>") {
    return StreamBody(content, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resources + " " +
                                   dict_extra);
}

void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

TEST(TextExtractorPass, FormThatContainsItselfIsReadOnceAndUnwound) {
    // Form 5 draws itself inside an unbalanced save and a clip; form 6 and 7
    // draw each other.
    const std::string self = ReaderFile("/Fm Do q", "<< /XObject << /Fm 5 0 R >> >>",
                                        {{5, Form("q q 0 0 10 10 re W n /Fm Do", "", "<< /XObject << /Fm 5 0 R >> >>")}});
    Pass a(self, kTracked);
    // Page: form, q; form: q, q, path (the reader gives no element for the
    // form inside itself).
    EXPECT_EQ(a.extractor.m_element_count, 5u);
    ASSERT_EQ(a.extractor.m_clip_rects.size(), 2u);  // the page's own q
    ExpectRect(a.Clip(), 0, 0, 300, 300);
    ASSERT_EQ(a.extractor.m_save_counts.size(), 1u);
    EXPECT_EQ(a.extractor.m_save_counts.back(), 1u);

    const std::string pair = ReaderFile("/A Do", "<< /XObject << /A 6 0 R >> >>",
                                        {{6, Form("/B Do", "", "<< /XObject << /B 7 0 R >> >>")},
                                         {7, Form("/A Do", "", "<< /XObject << /A 6 0 R >> >>")}});
    Pass b(pair);
    EXPECT_EQ(b.extractor.m_element_count, 2u);
    EXPECT_EQ(b.extractor.m_clip_rects.size(), 1u);
}

TEST(TextExtractorPass, FormNestingIsBounded) {
    // A chain of distinct forms deeper than the limit: the pass stops
    // entering (the reader cuts such content first) and unwinds every level.
    constexpr int kChain = kMaxFormDepth + 6;
    std::map<unsigned, std::string> objects;
    for (int i = 0; i < kChain; ++i) {
        const unsigned n = 5 + static_cast<unsigned>(i);
        objects[n] = Form("/N Do", "", "<< /XObject << /N " + std::to_string(n + 1) + " 0 R >> >>");
    }
    objects[5 + kChain] = Form("");
    Common::WarningCapture warnings;
    Pass pass(ReaderFile("/N Do", "<< /XObject << /N 5 0 R >> >>", objects));
    EXPECT_LE(pass.extractor.m_element_count, static_cast<UInt64>(kMaxFormDepth + 1));
    EXPECT_GE(pass.extractor.m_element_count, 32u);
    EXPECT_GE(warnings.Count(), 1u);
    EXPECT_EQ(pass.extractor.m_clip_rects.size(), 1u);
    EXPECT_EQ(pass.extractor.m_save_counts.size(), 1u);
}

struct WatermarkFormCase {
    const char* what;
    const char* dict;
    UInt32 flags;
    bool entered;
};

const WatermarkFormCase kWatermarkForms[] = {
    {"optional-content name Watermark", "/OC << /OCGs << /Name (Watermark) >> >>", kWatermarksSkipped, false},
    {"the name decides alone, even against /KZR", "/OC << /OCGs << /Name (watermark) >> >> /KZR true",
     kWatermarksSkipped, true},
    {"private key without optional content", "/KZR true", kWatermarksSkipped, false},
    {"private key that is not a boolean", "/KZR 1", kWatermarksSkipped, true},
    {"a name that is no string falls back to the key", "/OC << /OCGs << /Name /Watermark >> >> /KZR true",
     kWatermarksSkipped, false},
    {"watermarks kept by the flags", "/OC << /OCGs << /Name (Watermark) >> >> /KZR true", 0xFFFFFFFF, true},
};

TEST(TextExtractorPass, WatermarkFormsAreSkipped) {
    for (const WatermarkFormCase& c : kWatermarkForms) {
        SCOPED_TRACE(c.what);
        Pass pass(ReaderFile("/W Do", "<< /XObject << /W 5 0 R >> >>", {{5, Form("q Q", c.dict)}}), c.flags);
        EXPECT_EQ(pass.extractor.m_element_count, c.entered ? 3u : 1u);
    }
}

TEST(TextExtractorPass, WatermarkMarkedContentIsSkippedWithItsNesting) {
    // Inside the watermark: a save, a nested section and its end, a save;
    // after it one more save that counts.
    const std::string content =
        "/Anything << /Subtype /Watermark >> BDC q /Span BMC Q EMC q EMC q";
    Pass skipped(ReaderFile(content), kWatermarksSkipped);
    EXPECT_EQ(skipped.extractor.m_element_count, 8u);
    EXPECT_EQ(skipped.extractor.m_clip_rects.size(), 2u);
    EXPECT_EQ(skipped.extractor.m_skip_depth, 0);

    Pass kept(ReaderFile(content), kTracked);
    EXPECT_EQ(kept.extractor.m_clip_rects.size(), 3u);  // three saves, one restore
}

TEST(TextExtractorPass, ClippingPathsNarrowTheCurrentClip) {
    Pass inside(ReaderFile("q 20 30 50 40 re W n"), kTracked);
    ASSERT_EQ(inside.extractor.m_clip_rects.size(), 2u);
    ExpectRect(inside.Clip(), 20, 30, 70, 70);
    ExpectRect(inside.extractor.m_clip_rects.front().m_rect, 0, 0, 300, 300);

    // A clip that misses the current one leaves nothing.
    Pass outside(ReaderFile("q 400 400 10 10 re W n"), kTracked);
    ExpectRect(outside.Clip(), 0, 0, 0, 0);

    // Restored by Q; a painted path does not clip.
    Pass restored(ReaderFile("q 20 30 50 40 re W n Q 0 0 10 10 re f"), kTracked);
    ASSERT_EQ(restored.extractor.m_clip_rects.size(), 1u);
    ExpectRect(restored.Clip(), 0, 0, 300, 300);

    // Without clip tracking nothing is followed.
    Pass untracked(ReaderFile("q 20 30 50 40 re W n"), 0xFFFFFFFF);
    EXPECT_EQ(untracked.extractor.m_clip_rects.size(), 1u);
}

TEST(TextExtractorPass, ImagesBecomeFiguresCutByTheClip) {
    const std::string resources =
        "<< /XObject << /Im 5 0 R >> /ExtGState << /Half << /ca 0.5 >> >> >>";
    const std::map<unsigned, std::string> image = {
        {5, StreamBody("x", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                            "/ColorSpace /DeviceGray")}};
    const std::string content =
        "q 0 0 100 300 re W n "
        "q 200 0 0 100 50 50 cm /Im Do Q "     // cut to (50, 50, 100, 150)
        "q 20 0 0 20 150 150 cm /Im Do Q "     // outside the clip: none
        "q /Half gs 10 0 0 10 5 5 cm /Im Do Q "  // drawn with transparency
        "Q";
    Pass pass(ReaderFile(content, resources, image), kTracked);
    const auto& figures = pass.extractor.m_glyph_context.m_figures;
    ASSERT_EQ(figures.size(), 2u);
    ExpectRect(figures[0]->m_rect.m_rect, 50, 50, 100, 150);
    EXPECT_FALSE(figures[0]->m_skip);
    EXPECT_EQ(figures[0]->m_id, 4);  // the fourth element: q, clip path, q, image
    ExpectRect(figures[1]->m_rect.m_rect, 5, 5, 15, 15);
    EXPECT_TRUE(figures[1]->m_skip);

    // Without clip tracking no figure is recorded.
    Pass untracked(ReaderFile(content, resources, image));
    EXPECT_TRUE(untracked.extractor.m_glyph_context.m_figures.empty());
}

TEST(TextExtractorPass, UnmatchedSavesAreBounded) {
    std::string saves;
    const int n = static_cast<int>(kMaxClipDepth) + 900;
    for (int i = 0; i < n; ++i) saves += "q ";
    Pass open(ReaderFile(saves + "0 0 10 10 re W n"), kTracked);
    EXPECT_EQ(open.extractor.m_clip_rects.size(), static_cast<size_t>(kMaxClipDepth));
    EXPECT_EQ(open.extractor.m_save_counts.back(), static_cast<UInt64>(n));

    std::string restores;
    for (int i = 0; i < n; ++i) restores += "Q ";
    Pass closed(ReaderFile(saves + "0 0 10 10 re W n " + restores), kTracked);
    ASSERT_EQ(closed.extractor.m_clip_rects.size(), 1u);
    ExpectRect(closed.Clip(), 0, 0, 300, 300);
    EXPECT_EQ(closed.extractor.m_save_counts.back(), 0u);
}

TEST(TextExtractorPass, PageSetUp) {
    PDFDoc doc = OpenFile(ReaderFile("q Q"));
    const Page page = doc.GetPageIterator().Current();
    TextExtractorImpl extractor;
    const Rect miss(400, 400, 500, 500);
    EXPECT_FALSE(extractor.PreparePage(page, &miss, 0xFFFFFFFF));

    const Rect part(250, -10, 350, 40);
    ASSERT_TRUE(extractor.PreparePage(page, &part, 0x1234));
    EXPECT_EQ(extractor.m_flags, 0x1234u);
    ASSERT_EQ(extractor.m_clip_rects.size(), 1u);
    ExpectRect(extractor.m_clip_rects[0].m_rect, 250, 0, 300, 40);
    ASSERT_EQ(extractor.m_save_counts.size(), 1u);

    // Mirrored pages get the crop box width and the mirror.
    extractor.m_right_to_left = true;
    const UInt8 content_order = 1;
    ASSERT_TRUE(extractor.BeginConverterPage(page, &content_order));
    EXPECT_EQ(extractor.m_flags, kConverterContentOrderFlags);
    EXPECT_DOUBLE_EQ(extractor.m_page_width, 300);
    double x = 10, y = 5;
    extractor.m_mirror.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 290);
    EXPECT_DOUBLE_EQ(y, 5);
    ASSERT_TRUE(extractor.BeginConverterPage(page, nullptr));
    EXPECT_EQ(extractor.m_flags, kConverterPageFlags);
}

TEST(TextExtractorPass, CancelledPassReadsNothing) {
    const UInt8 cancel = 1;
    Pass pass(ReaderFile("q 0 0 10 10 re W n"), kTracked, &cancel);
    EXPECT_EQ(pass.extractor.m_element_count, 0u);
    EXPECT_EQ(pass.extractor.m_clip_rects.size(), 1u);
}

}  // namespace extractor_pass_test
}  // namespace kzr::PDF::testing
