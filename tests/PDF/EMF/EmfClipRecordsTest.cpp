// The clip records run through the converter: the region state each leaves,
// the clip groups written into the content (every clip afresh in its own
// "q", the one it replaces closed), the save levels taking their clip back,
// and malformed region data dropped.
#include <gtest/gtest.h>

#include <uemf.h>
#include <uemf_safe.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EMF_Regions.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "EmfTestUtil.h"

namespace kzr::PDF::EMF {
namespace {

using testing::ConverterRun;
using testing::EmfBytes;

// The header's frame is 100 x 50 device pixels, drawn 1:1 into a 100 x 50
// box: output x = logical x, output y = 50 - logical y.
ConverterRun ClipConvert(const std::vector<UInt8>& picture) {
    ConverterRun run;
    run.options.m_targetBox = Rect(0, 0, 100, 50);
    run.Run(picture);
    return run;
}

int ClipCountToken(const std::string& content, const std::string& token) {
    return testing::CountContentToken(content, token);
}

std::string ClipOperators(const std::string& content) { return testing::SaveAndClipOperators(content); }

Int32 ClipWord(UInt32 v) { return static_cast<Int32>(v); }

// EMR_EXTSELECTCLIPRGN of the rectangles; `claimed` overrides the count.
EmfBytes& ClipExtSelect(EmfBytes& b, UInt32 mode, const std::vector<RectL>& rects, Int64 claimed = -1) {
    const UInt32 count = claimed < 0 ? UInt32(rects.size()) : UInt32(claimed);
    const UInt32 data = 32 + 16 * UInt32(rects.size());
    b.U32(EMR_EXTSELECTCLIPRGN);
    b.U32(16 + data);
    b.U32(data);
    b.U32(mode);
    return testing::RegionDataBytes(b, rects, count);
}

const EMF_RegionState& ClipStateOf(const ConverterRun& run) { return *run.converter->CurrentDC().mp_regionState; }

double ClipBound(const PolygonSet& set, int which) {
    double b[4] = {0, 0, 0, 0};
    set.Bounds(b[0], b[1], b[2], b[3]);
    return b[which];
}

struct ClipRecordCase {
    const char* name;
    std::vector<UInt8> picture;
    // The clip left in force: none (-1) or its area in square points.
    double area;
    bool visible;
    // The clip operators written, from the header's two "q" to the end.
    std::string operators;
    EmfOutcome outcome = EmfOutcome::e_full;
};

TEST(EmfClipRecords, ClipRecordsCombineAndRewriteTheClip) {
    std::vector<ClipRecordCase> cases;
    const UInt32 kIntersect = EMR_INTERSECTCLIPRECT, kExclude = EMR_EXCLUDECLIPRECT;
    cases.push_back({"two overlapping intersections leave the overlap",
                     EmfBytes().Header().Rec(kIntersect, {10, 10, 60, 40}).Rec(kIntersect, {30, 0, 90, 30}).Eof().Bytes(),
                     30 * 20, true, "q q q W* W* Q q W* W* Q Q Q"});
    cases.push_back({"an exclusion into no clip leaves the rest visible",
                     EmfBytes().Header().Rec(kExclude, {10, 10, 30, 30}).Eof().Bytes(), 100 * 50 - 20 * 20, true,
                     "q q q W* W* Q Q Q"});
    cases.push_back({"the same exclusion twice changes the clip once",
                     EmfBytes().Header().Rec(kExclude, {10, 10, 30, 30}).Rec(kExclude, {10, 10, 30, 30}).Eof().Bytes(),
                     100 * 50 - 20 * 20, true, "q q q W* W* Q Q Q"});
    cases.push_back({"disjoint intersections leave an empty clip: nothing shows",
                     EmfBytes().Header().Rec(kIntersect, {0, 0, 10, 10}).Rec(kIntersect, {20, 20, 30, 30}).Eof().Bytes(),
                     0, false, "q q q W* W* Q q W* W* Q Q Q"});
    {
        EmfBytes b;
        b.Header().Rec(kIntersect, {0, 0, 10, 10});
        ClipExtSelect(b, kRgnCopy, {{50, 0, 60, 10}});
        cases.push_back({"a region selected by copy replaces the clip", b.Eof().Bytes(), 10 * 10, true,
                         "q q q W* W* Q q W* W* Q Q Q"});
    }
    cases.push_back({"copy without region data removes the clip",
                     EmfBytes().Header().Rec(kIntersect, {0, 0, 10, 10}).Rec(EMR_EXTSELECTCLIPRGN, {0, kRgnCopy})
                         .Eof().Bytes(),
                     -1, true, "q q q W* W* Q Q Q"});
    {
        EmfBytes b;
        b.Header().Rec(kIntersect, {0, 0, 10, 10}).Rec(kIntersect, {20, 20, 30, 30});
        ClipExtSelect(b, kRgnCopy, {});
        cases.push_back({"and brings an empty clip's picture back", b.Eof().Bytes(), -1, true,
                         "q q q W* W* Q q W* W* Q Q Q"});
    }
    {
        EmfBytes b;
        b.Header();
        ClipExtSelect(b, kRgnAnd, {{0, 0, 10, 10}, {20, 0, 40, 10}});
        cases.push_back({"a region of two rectangles covers both", b.Eof().Bytes(), 100 + 200, true,
                         "q q q W* W* Q Q Q"});
    }
    {
        EmfBytes b;
        b.Header().Rec(kIntersect, {0, 0, 50, 50});
        ClipExtSelect(b, kRgnAnd, {{0, 0, 10, 10}}, 3);
        cases.push_back({"a region claiming more rectangles than it holds is dropped", b.Eof().Bytes(), 50 * 50, true,
                         "q q q W* W* Q Q Q", EmfOutcome::e_partial});
    }
    {
        EmfBytes b;
        b.Header();
        ClipExtSelect(b, kRgnAnd, {{0, 0, 10, 10}}, 0x10000001);
        cases.push_back({"a count wrapping 32 bits is dropped", b.Eof().Bytes(), -1, true, "q q Q Q",
                         EmfOutcome::e_partial});
    }
    cases.push_back({"a rectangle record too short is dropped",
                     EmfBytes().Header().Rec(kIntersect, {0, 0, 10}).Eof().Bytes(), -1, true, "q q Q Q",
                     EmfOutcome::e_partial});
    cases.push_back({"the meta region narrowed to the clip, which is removed",
                     EmfBytes().Header().Rec(kIntersect, {0, 0, 20, 20}).Rec(EMR_SETMETARGN, {}).Eof().Bytes(), -1,
                     true, "q q q W* W* Q q W* Q Q Q"});

    for (const ClipRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Common::WarningCapture warnings;
        ConverterRun run = ClipConvert(c.picture);
        ASSERT_FALSE(run.threw) << run.message;
        run.ExpectSoundContent();
        EXPECT_EQ(run.converter->GetOutcome(), c.outcome);
        const EMF_RegionState& state = ClipStateOf(run);
        if (c.area < 0) {
            EXPECT_FALSE(state.clipped);
        } else {
            EXPECT_TRUE(state.clipped);
            EXPECT_NEAR(state.clip.Area(), c.area, 1e-6);
        }
        EXPECT_EQ(run.converter->CurrentDC().m_visible, c.visible);
        EXPECT_EQ(ClipOperators(run.content), c.operators) << run.content;
    }
}

// The clip paths are where the records put them: the overlap of
// (10,10)-(60,40) and (30,0)-(90,30) is x 30..60, logical y 10..30, output
// y 20..40; the meta region is the whole box.
TEST(EmfClipRecords, ClipPathsAreInOutputCoordinates) {
    ConverterRun run = ClipConvert(EmfBytes()
                                   .Header()
                                   .Rec(EMR_INTERSECTCLIPRECT, {10, 10, 60, 40})
                                   .Rec(EMR_INTERSECTCLIPRECT, {30, 0, 90, 30})
                                   .Eof()
                                   .Bytes());
    const EMF_RegionState& state = ClipStateOf(run);
    EXPECT_EQ(ClipBound(state.clip, 0), 30);
    EXPECT_EQ(ClipBound(state.clip, 1), 20);
    EXPECT_EQ(ClipBound(state.clip, 2), 60);
    EXPECT_EQ(ClipBound(state.clip, 3), 40);
    EXPECT_EQ(ClipBound(state.meta, 0), 0);
    EXPECT_EQ(ClipBound(state.meta, 1), 0);
    EXPECT_EQ(ClipBound(state.meta, 2), 100);
    EXPECT_EQ(ClipBound(state.meta, 3), 50);
    // The last group: the meta region, then the overlap.
    const std::string last = run.content.substr(run.content.rfind("Q", run.content.rfind("W*")));
    EXPECT_NE(last.find("0 0 m"), std::string::npos) << last;
    EXPECT_NE(last.find("30 20"), std::string::npos) << last;
    EXPECT_NE(last.find("60 40"), std::string::npos) << last;
}

// The meta region is the target box at the centring offsets, not cut to
// whole units: a box of 100.5 x 50.5 keeps its last half unit.
TEST(EmfClipRecords, MetaRegionIsTheWholeTargetBox) {
    ConverterRun run;
    run.options.m_targetBox = Rect(0, 0, 100.5, 50.5);
    run.Run(EmfBytes().Header().Eof().Bytes());
    const EMF_RegionState& state = ClipStateOf(run);
    EXPECT_FALSE(state.clipped);
    EXPECT_NEAR(ClipBound(state.meta, 0), run.converter->OffsetX(), 1e-9);
    EXPECT_NEAR(ClipBound(state.meta, 1), run.converter->OffsetY(), 1e-9);
    EXPECT_NEAR(ClipBound(state.meta, 2), run.converter->OffsetX() + 100.5, 1e-9);
    EXPECT_NEAR(ClipBound(state.meta, 3), run.converter->OffsetY() + 50.5, 1e-9);
    EXPECT_GT(ClipBound(state.meta, 2), 100.4);
}

// Region data are device pixels: a frame that starts at (20, 10) moves
// them as it moves the logical coordinates.
TEST(EmfClipRecords, RegionDataFollowTheFrame) {
    EmfBytes::HeaderFields h;
    h.frame[0] = 2000;
    h.frame[1] = 1000;
    h.frame[2] = 12000;
    h.frame[3] = 6000;
    EmfBytes b;
    b.Header(h);
    ClipExtSelect(b, kRgnAnd, {{20, 10, 30, 20}});
    b.Rec(EMR_INTERSECTCLIPRECT, {20, 10, 30, 20});
    ConverterRun run = ClipConvert(b.Eof().Bytes());
    const EMF_RegionState& state = ClipStateOf(run);
    // The region and the same logical rectangle agree: the frame's corner.
    EXPECT_NEAR(state.clip.Area(), 100, 1e-6);
    EXPECT_NEAR(ClipBound(state.clip, 0), 0, 1e-9);
    EXPECT_NEAR(ClipBound(state.clip, 3), 50, 1e-9);
}

// EMR_OFFSETCLIPRGN moves the clip by the mapped vector: down the picture
// (logical y grows) is down the page.
TEST(EmfClipRecords, OffsetMovesTheClip) {
    EmfBytes b;
    b.Header();
    ClipExtSelect(b, kRgnAnd, {{10, 10, 20, 20}});
    b.Rec(EMR_OFFSETCLIPRGN, {5, 7});
    ConverterRun run = ClipConvert(b.Eof().Bytes());
    run.ExpectSoundContent();
    const EMF_RegionState& state = ClipStateOf(run);
    EXPECT_NEAR(ClipBound(state.clip, 0), 15, 1e-9);
    EXPECT_NEAR(ClipBound(state.clip, 1), 50 - 27, 1e-9);
    EXPECT_NEAR(ClipBound(state.clip, 3), 50 - 17, 1e-9);
    // Written afresh: two clip groups.
    EXPECT_EQ(ClipCountToken(run.content, "W*"), 4);

    // A rectangle clip moves alike.
    ConverterRun rect = ClipConvert(
        EmfBytes().Header().Rec(EMR_INTERSECTCLIPRECT, {10, 10, 20, 20}).Rec(EMR_OFFSETCLIPRGN, {5, 7}).Eof().Bytes());
    EXPECT_NEAR(ClipBound(ClipStateOf(rect).clip, 0), 15, 1e-9);
    EXPECT_NEAR(ClipBound(ClipStateOf(rect).clip, 1), 50 - 27, 1e-9);
}

// Save levels: a clip made after EMR_SAVEDC is closed by EMR_RESTOREDC,
// and the clip of the level below (its state and its visible flag) is in
// force again.
TEST(EmfClipRecords, RestoredLevelTakesItsClipBack) {
    {
        ConverterRun run = ClipConvert(EmfBytes()
                                       .Header()
                                       .Rec(EMR_INTERSECTCLIPRECT, {0, 0, 50, 50})
                                       .Rec(EMR_SAVEDC, {})
                                       .Rec(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10})
                                       .Rec(EMR_RESTOREDC, {0xFFFFFFFF})
                                       .Eof()
                                       .Bytes());
        run.ExpectSoundContent();
        EXPECT_EQ(ClipOperators(run.content), "q q q W* W* q W* W* Q Q Q Q") << run.content;
        EXPECT_NEAR(ClipStateOf(run).clip.Area(), 50 * 50, 1e-6);
        EXPECT_EQ(run.converter->SavedLevels(), 0u);
    }
    {
        // An empty clip inside the level hides, the restore shows again.
        ConverterRun run = ClipConvert(EmfBytes()
                                       .Header()
                                       .Rec(EMR_SAVEDC, {})
                                       .Rec(EMR_SAVEDC, {})
                                       .Rec(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10})
                                       .Rec(EMR_INTERSECTCLIPRECT, {20, 20, 30, 30})
                                       .Rec(EMR_RESTOREDC, {ClipWord(-5)})
                                       .Eof()
                                       .Bytes());
        run.ExpectSoundContent();
        EXPECT_TRUE(run.converter->CurrentDC().m_visible);
        EXPECT_FALSE(ClipStateOf(run).clipped);
        EXPECT_EQ(ClipOperators(run.content), "q q q W* W* Q q W* W* Q Q Q") << run.content;
    }
    {
        // A level left saved at the end: every group still closed.
        ConverterRun run = ClipConvert(
            EmfBytes().Header().Rec(EMR_SAVEDC, {}).Rec(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10}).Eof().Bytes());
        run.ExpectSoundContent();
    }
}

// The clip records as libuemf writes them (and judges them safe) give the
// same clip as the hand-written ones.
TEST(EmfClipRecords, RecordsWrittenByLibuemf) {
    EmfBytes b;
    b.Header();
    const auto append = [&b](char* rec) {
        ASSERT_NE(rec, nullptr);
        EXPECT_TRUE(U_emf_record_safe(rec));
        UInt32 size = 0;
        std::memcpy(&size, rec + 4, 4);
        b.RawBytes(std::string(rec, size));
        std::free(rec);
    };
    append(U_EMREXCLUDECLIPRECT_set(U_RECTL{10, 10, 30, 30}));
    U_RECTL rects[2] = {{0, 0, 50, 50}, {60, 0, 70, 10}};
    PU_RGNDATA rgn = rgndata_set(rgndataheader_set(2, U_RECTL{0, 0, 70, 50}), rects);
    ASSERT_NE(rgn, nullptr);
    append(U_EMREXTSELECTCLIPRGN_set(kRgnAnd, rgn));
    std::free(rgn);
    append(U_EMRINTERSECTCLIPRECT_set(U_RECTL{0, 0, 40, 40}));
    ConverterRun run = ClipConvert(b.Eof().Bytes());
    run.ExpectSoundContent();
    EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
    EXPECT_NEAR(ClipStateOf(run).clip.Area(), 40 * 40 - 20 * 20, 1e-6);
}

// A one-page PDF of 100 x 50 painted black, as a comment record's payload:
// the converter draws it over the whole picture, inside the clip in force.
std::string ClipBlackPageComment() {
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    Page page(CreateBlankPageDict(*doc, Rect(0, 0, 100, 50)));
    PDFDoc::PagePushBack(*doc, page);
    ElementBuilder builder;
    ElementWriter writer;
    writer.Begin(PDFDoc::GetPage(*doc, 1));
    Element& fill = builder.CreateRect(0, 0, 100, 50);
    fill.SetPathFill(true);
    writer.WriteElement(fill);
    writer.End();
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.4");
    const std::string pdf(reinterpret_cast<const char*>(data), size);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(pdf.size() >> (8 * i));
    return out + pdf;
}

// The clip records, then the black page, placed on a 100 x 50 page and
// rendered by poppler at 72 dpi: pixel (i, j) is the logical unit square at
// (i, j), dark exactly where the clip shows (pixels within 1 unit of an
// edge are not judged).
TEST(EmfClipRecords, ClipsRenderAsTheirRegions) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    using Shows = std::function<bool(double, double, double)>;
    const auto in = [](double x, double y, double x1, double y1, double x2, double y2, double m) {
        return x > x1 - m && x < x2 + m && y > y1 - m && y < y2 + m;
    };
    struct Case {
        const char* name;
        std::function<void(EmfBytes&)> records;
        Shows shows;
    } cases[] = {
        {"no clip", [](EmfBytes&) {}, [](double, double, double) { return true; }},
        {"an excluded rectangle leaves the rest visible",
         [](EmfBytes& b) { b.Rec(EMR_EXCLUDECLIPRECT, {10, 10, 30, 30}); },
         [&](double x, double y, double m) { return !in(x, y, 10, 10, 30, 30, -m); }},
        {"two intersections leave their overlap",
         [](EmfBytes& b) { b.Rec(EMR_INTERSECTCLIPRECT, {10, 10, 60, 40}).Rec(EMR_INTERSECTCLIPRECT, {30, 0, 90, 30}); },
         [&](double x, double y, double m) { return in(x, y, 30, 10, 60, 30, m); }},
        {"a region of two rectangles, or-ed to a third",
         [](EmfBytes& b) {
             ClipExtSelect(b, kRgnAnd, {{0, 0, 10, 10}, {20, 0, 40, 10}});
             ClipExtSelect(b, kRgnOr, {{80, 30, 90, 50}});
         },
         [&](double x, double y, double m) {
             return in(x, y, 0, 0, 10, 10, m) || in(x, y, 20, 0, 40, 10, m) || in(x, y, 80, 30, 90, 50, m);
         }},
        {"an empty clip shows nothing",
         [](EmfBytes& b) { b.Rec(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10}).Rec(EMR_INTERSECTCLIPRECT, {20, 20, 30, 30}); },
         [](double, double, double) { return false; }},
        {"a restored level takes its clip back",
         [](EmfBytes& b) {
             b.Rec(EMR_INTERSECTCLIPRECT, {0, 0, 50, 50}).Rec(EMR_SAVEDC, {});
             b.Rec(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10}).Rec(EMR_RESTOREDC, {0xFFFFFFFF});
         },
         [&](double x, double y, double m) { return in(x, y, 0, 0, 50, 50, m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes b;
        b.Header();
        c.records(b);
        const std::vector<UInt8> picture = b.RecBytes(EMR_COMMENT, ClipBlackPageComment()).Eof().Bytes();
        auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
        PDFDoc::PagePushBack(*doc, Page(CreateBlankPageDict(*doc, Rect(0, 0, 100, 50))));
        EMF2PDF_Base base(*doc);
        EMF_ConvertOptions options;
        options.m_targetBox = Rect(0, 0, 100, 50);
        EmfOutcome outcome = EmfOutcome::e_failed;
        ASSERT_NE(base.ReadAndPlace(PDFDoc::GetPage(*doc, 1), picture.data(), picture.size(), options, outcome),
                  nullptr);
        EXPECT_EQ(outcome, EmfOutcome::e_full);
        const UInt8* data = nullptr;
        UInt64 size = 0;
        doc->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        support::ScratchDir dir;
        const std::string file = dir.Write("clip.pdf", std::string(reinterpret_cast<const char*>(data), size));
        if (support::HaveTool("qpdf")) EXPECT_EQ(support::RunCommand({"qpdf", "--check", file}).status, 0);
        ASSERT_EQ(support::RunCommand({"pdftoppm", "-r", "72", "-gray", "-singlefile", file, dir.File("clip")}).status,
                  0);
        const std::string pgm = support::ReadFile(dir.File("clip.pgm"));
        const std::string header = "P5\n100 50\n255\n";
        ASSERT_EQ(pgm.substr(0, header.size()), header);
        ASSERT_EQ(pgm.size(), header.size() + 100 * 50);
        int wrong = 0, dark = 0;
        for (int j = 0; j < 50; ++j) {
            for (int i = 0; i < 100; ++i) {
                const double x = i + 0.5, y = j + 0.5;
                const bool is_dark = UInt8(pgm[header.size() + j * 100 + i]) < 128;
                dark += is_dark ? 1 : 0;
                if (c.shows(x, y, -1) && !is_dark) ++wrong;
                if (!c.shows(x, y, 1) && is_dark) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << dark << " dark pixels";
    }
}

}  // namespace
}  // namespace kzr::PDF::EMF
