// The region records and the path clip run through the converter: the clip
// a closed path leaves, the frame of EMR_FRAMERGN stroked inside a clip to
// its region, the brush EMR_FILLRGN and EMR_PAINTRGN fill with, and region
// data that do not fit their record dropped.
#include <gtest/gtest.h>

#include <uemf.h>
#include <uemf_safe.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EMF_Regions.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "EmfTestUtil.h"

namespace kzr::PDF::EMF {
namespace {

using testing::EmfBytes;
using testing::StreamText;

// A converter whose closed path a test sets: each EMR_MASKBLT record of a
// picture stands for the drawing that leaves the next of `paths` as the
// last closed path (the drawing records are not what is tested here).
class RegionConverter : public EMF_ConvertBase {
public:
    using EMF_ConvertBase::EMF_ConvertBase;
    using EMF_ConvertBase::m_currentPath;
    using EMF_ConvertBase::m_inPath;

    std::vector<EmfPathData> paths;
    // Geometry put into the path builder as an open bracket at a MASKBLT
    // when `open_bracket` is set.
    bool open_bracket = false;

    int Process_EMR_MASKBLT(const EmfRecord&) override {
        if (open_bracket) {
            ElementBuilderImpl& b = PathBuilder();
            b.ResetElement();
            m_inPath = true;
            b.MoveTo(1, 2);
            b.l(30, 2);
            b.l(30, 40);
            return 1;
        }
        if (m_next < paths.size()) m_currentPath = paths[m_next++];
        return 1;
    }

    // What the path builder holds at each EMR_PLGBLT record.
    std::vector<EMF_SavedPath> seen;
    int Process_EMR_PLGBLT(const EmfRecord&) override {
        seen.emplace_back();
        CopyBuilderPath(seen.back(), &PathBuilder());
        return 1;
    }

private:
    std::size_t m_next = 0;
};

// The header's frame is 100 x 50 device pixels, drawn 1:1 into a 100 x 50
// box: output x = logical x, output y = 50 - logical y.
struct RegionRun {
    Common::CountedRef<SDF::SDFLinarDoc> doc =
        Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    EMF_ConvertOptions options;
    std::shared_ptr<ElementWriter> writer = std::make_shared<ElementWriter>();
    std::unique_ptr<RegionConverter> converter;
    std::vector<UInt8> bytes;
    std::string content;
    std::vector<std::string> warnings;
    bool threw = false;

    explicit RegionRun(double box_w = 100, double box_h = 50) {
        options.m_targetBox = Rect(0, 0, box_w, box_h);
        options.m_pictureName = "picture.emf";
        converter = std::make_unique<RegionConverter>(nullptr, writer, *doc, options);
    }
    RegionRun& Run(const std::vector<UInt8>& picture) {
        bytes = picture;
        Common::WarningCapture capture;
        writer->Begin(*doc, false);
        try {
            converter->EnumEMF(bytes.data(), bytes.size());
        } catch (const Common::Exception&) {
            threw = true;
        }
        content = StreamText(writer->End());
        warnings = capture.Messages();
        return *this;
    }
    const EMF_RegionState& State() const { return *converter->CurrentDC().mp_regionState; }
    EmfOutcome Outcome() const { return converter->GetOutcome(); }
    bool Warned(const std::string& text) const {
        for (const std::string& w : warnings) {
            if (w.find(text) != std::string::npos) return true;
        }
        return false;
    }
    void ExpectSound() const {
        EXPECT_FALSE(threw);
        const auto [q, Q] = testing::CountSaves(content);
        EXPECT_EQ(q, Q) << content;
        EXPECT_FALSE(testing::HasNonFiniteNumber(content)) << content;
    }
};

// The operators of the content (no operands), space separated.
std::string RgnOperators(const std::string& content) {
    std::string out;
    for (const std::string& t : testing::ContentTokens(content)) {
        const char c = t[0];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '/' || c == '[' ||
            c == ']' || c == '(') {
            continue;
        }
        out += (out.empty() ? "" : " ") + t;
    }
    return out;
}

// A figure in output coordinates: move-to, line-tos, and a close unless
// `open`.
void RgnFigure(EmfPathData& p, std::initializer_list<std::pair<double, double>> pts, bool open = false) {
    bool first = true;
    for (const auto& [x, y] : pts) {
        p.ops.push_back(first ? Element::e_moveto : Element::e_lineto);
        p.coords.push_back(x);
        p.coords.push_back(y);
        first = false;
    }
    if (!open) p.ops.push_back(Element::e_closepath);
}

EmfPathData RgnSquare(double x, double y, double side) {
    EmfPathData p;
    RgnFigure(p, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    return p;
}

EmfPathData RgnJoin(EmfPathData a, const EmfPathData& b) {
    a.ops.insert(a.ops.end(), b.ops.begin(), b.ops.end());
    a.coords.insert(a.coords.end(), b.coords.begin(), b.coords.end());
    return a;
}

// A region record: bounds, the region's byte count, `fields`, then the
// region data of the rectangles; `claimed` overrides the rectangle count.
EmfBytes& RegionRec(EmfBytes& b, UInt32 type, std::initializer_list<UInt32> fields, const std::vector<RectL>& rects,
                    Int64 claimed = -1) {
    const UInt32 count = claimed < 0 ? UInt32(rects.size()) : UInt32(claimed);
    const UInt32 data = 32 + 16 * UInt32(rects.size());
    b.U32(type);
    b.U32(UInt32(8 + 16 + 4 + 4 * fields.size()) + data);
    for (int i = 0; i < 4; ++i) b.U32(0);
    b.U32(data);
    for (UInt32 f : fields) b.U32(f);
    return testing::RegionDataBytes(b, rects, count);
}

EmfBytes::HeaderFields RgnHandles(UInt32 n) {
    EmfBytes::HeaderFields h;
    h.handles = n;
    return h;
}

constexpr UInt32 kRgnWhiteBrush = 0x80000000u;
constexpr UInt32 kRgnBlackBrush = 0x80000004u;
constexpr UInt32 kRgnNullBrush = 0x80000005u;
constexpr UInt32 kRgnDcBrush = 0x80000012u;

struct SelectClipPathCase {
    const char* name;
    UInt32 fill_mode;
    // Clip records before the path's.
    std::vector<std::vector<UInt32>> before;
    std::vector<EmfPathData> paths;
    UInt32 mode;
    // The clip left in force: none (-1) or its area in square points.
    double area;
    std::string operators;
    EmfOutcome outcome = EmfOutcome::e_full;
    bool short_record = false;
};

// Squares in output coordinates (y up): A at (10, 10) and B at (20, 10),
// 20 on a side, overlapping in 10 x 20.
TEST(EmfRegionRecords, SelectClipPathTakesTheClosedFigures) {
    const EmfPathData a = RgnSquare(10, 10, 20), b = RgnSquare(20, 10, 20);
    EmfPathData open_tail = a;
    RgnFigure(open_tail, {{50, 0}, {90, 0}, {90, 40}}, true);
    const UInt32 kAlt = kFillAlternate, kWind = kFillWinding;
    const std::vector<SelectClipPathCase> cases = {
        {"alternate: the overlap of two figures is outside the clip", kAlt, {}, {RgnJoin(a, b)}, kRgnCopy, 400,
         "q q q W* W* Q Q Q"},
        {"winding: both figures are kept", kWind, {}, {RgnJoin(a, b)}, kRgnCopy, 600, "q q q W W Q Q Q"},
        // (50, 0), (90, 0), (90, 40) closed: 800.
        {"a figure left open is closed", kAlt, {}, {open_tail}, kRgnCopy, 400 + 800, "q q q W* W* Q Q Q"},
        // Logical (0, 0)-(15, 50) is output x 0..15: it leaves x 10..15 of A.
        {"RGN_AND narrows the clip in force", kAlt, {{EMR_INTERSECTCLIPRECT, 0, 0, 15, 50}}, {a}, kRgnAnd, 100,
         "q q q W* W* Q q W* W* Q Q Q"},
        {"RGN_DIFF into no clip cuts the path out of the picture", kAlt, {}, {a}, kRgnDiff, 100 * 50 - 400,
         "q q q W* W* Q Q Q"},
        {"RGN_OR adds the path to the clip in force", kAlt, {{EMR_INTERSECTCLIPRECT, 60, 0, 70, 10}}, {a},
         kRgnOr, 100 + 400, "q q q W* W* Q q W* W* Q Q Q"},
        {"no path closed yet: nothing to select", kAlt, {}, {}, kRgnCopy, -1, "q q Q Q"},
        {"a mode that is none of the five is reported", kAlt, {}, {a}, 9, -1, "q q Q Q", EmfOutcome::e_partial},
        {"a record too short is dropped", kAlt, {}, {a}, kRgnCopy, -1, "q q Q Q", EmfOutcome::e_partial, true},
    };
    for (const SelectClipPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes bytes;
        bytes.Header().Rec(EMR_SETPOLYFILLMODE, {c.fill_mode});
        for (const std::vector<UInt32>& r : c.before) {
            bytes.Rec(r[0], {r[1], r[2], r[3], r[4]});
        }
        bytes.Rec(EMR_MASKBLT, {});
        if (c.short_record) {
            bytes.Rec(EMR_SELECTCLIPPATH, {});
        } else {
            bytes.Rec(EMR_SELECTCLIPPATH, {c.mode});
        }
        RegionRun run;
        run.converter->paths = c.paths;
        run.Run(bytes.Eof().Bytes());
        run.ExpectSound();
        EXPECT_EQ(run.Outcome(), c.outcome);
        if (c.area < 0) {
            EXPECT_FALSE(run.State().clipped);
        } else {
            EXPECT_TRUE(run.State().clipped);
            EXPECT_NEAR(run.State().clip.Area(), c.area, 1e-6);
        }
        EXPECT_EQ(testing::SaveAndClipOperators(run.content), c.operators) << run.content;
        // The path stays for the records after.
        if (!c.paths.empty()) EXPECT_EQ(run.converter->m_currentPath.ops, c.paths.back().ops);
    }
}

// Slot 1: a solid blue brush; slot 2: a pen; slot 3: a solid red brush.
EmfBytes& RgnObjects(EmfBytes& b) {
    b.Rec(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x00FF0000, 0});
    b.Rec(EMR_CREATEPEN, {2, 0, 1, 0, 0x000000FF});
    b.Rec(EMR_CREATEBRUSHINDIRECT, {3, 0, 0x000000FF, 0});
    return b;
}

struct RgnFrameCase {
    const char* name;
    std::function<void(EmfBytes&)> records;
    // Empty: no frame is stroked.
    std::string colour;
    std::string width;
    EmfOutcome outcome = EmfOutcome::e_full;
    const char* warning = nullptr;
    double box_scale = 1;
};

// The frame: a "q" of its own, the region as the clip, its outline
// stroked at twice the mapped frame width in the brush's colour as stored,
// butt caps, miter joins, no dash, then "Q". Logical (10, 10)-(30, 30) is
// output (10, 20)-(30, 40).
TEST(EmfRegionRecords, FrameStrokesTheOutlineInsideTheRegion) {
    const std::vector<RectL> square = {{10, 10, 30, 30}};
    const auto frame = [square](UInt32 brush, UInt32 w = 2, UInt32 h = 7, std::vector<RectL> rects = {},
                                Int64 claimed = -1) {
        return [=](EmfBytes& b) {
            RegionRec(b, EMR_FRAMERGN, {brush, w, h}, rects.empty() && claimed < 0 ? square : rects, claimed);
        };
    };
    const std::vector<RgnFrameCase> cases = {
        {"a brush of the table", frame(1), "0 0 1 RG", "4 w"},
        {"the frame height is not used", frame(1, 2, 0), "0 0 1 RG", "4 w"},
        {"the width is mapped: a box of twice the size doubles it", frame(1), "0 0 1 RG", "8 w",
         EmfOutcome::e_full, nullptr, 2},
        {"the stock black brush", frame(kRgnBlackBrush), "0 0 0 RG", "4 w"},
        {"the stock white brush", frame(kRgnWhiteBrush), "1 1 1 RG", "4 w"},
        {"the brush as stored, not under the ROP2",
         [frame](EmfBytes& b) {
             b.Rec(EMR_SETROP2, {4});
             frame(1)(b);
         },
         "0 0 1 RG", "4 w"},
        {"the DC brush frames with the current brush, with the warning",
         [frame](EmfBytes& b) {
             b.Rec(EMR_SELECTOBJECT, {3});
             frame(kRgnDcBrush)(b);
         },
         "1 0 0 RG", "4 w", EmfOutcome::e_partial, "EMR_SELECTOBJECT EMF_DC_BRUSH is not implemented picture.emf"},
        {"the null brush frames nothing", frame(kRgnNullBrush), "", ""},
        {"a pen where a brush is wanted frames nothing", frame(2), "", ""},
        {"an index past the table's slots is reported", frame(4), "", "", EmfOutcome::e_partial,
         "EMR_FRAMERGN with brush index 4 outside the object table is not converted picture.emf"},
        {"an index far past the table", frame(0x7FFFFFFF), "", "", EmfOutcome::e_partial, "outside the object table"},
        {"a frame of no width draws nothing", frame(1, 0), "", ""},
        {"an empty region draws nothing", frame(1, 2, 2, {}, 0), "", ""},
        {"a region claiming more rectangles than it holds is dropped", frame(1, 2, 2, square, 5), "", "",
         EmfOutcome::e_partial, "dropped"},
        {"a region of more rectangles than the cap is dropped",
         [](EmfBytes& b) {
             std::vector<RectL> many(Limits::kMaxRegionRects + 1, RectL{0, 0, 1, 1});
             RegionRec(b, EMR_FRAMERGN, {1, 2, 2}, many);
         },
         "", "", EmfOutcome::e_partial, "more than"},
        {"under an empty clip nothing is stroked",
         [frame](EmfBytes& b) {
             b.Rec(EMR_INTERSECTCLIPRECT, {0, 0, 5, 5}).Rec(EMR_INTERSECTCLIPRECT, {50, 0, 60, 5});
             frame(1)(b);
         },
         "", ""},
    };
    for (const RgnFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes b;
        b.Header(RgnHandles(4));
        RgnObjects(b);
        c.records(b);
        RegionRun run(100 * c.box_scale, 50 * c.box_scale);
        run.Run(b.Eof().Bytes());
        run.ExpectSound();
        EXPECT_EQ(run.Outcome(), c.outcome);
        if (c.warning) EXPECT_TRUE(run.Warned(c.warning)) << (run.warnings.empty() ? "" : run.warnings.front());
        if (c.colour.empty()) {
            EXPECT_EQ(testing::CountContentToken(run.content, "S"), 0) << run.content;
            continue;
        }
        const std::string& s = run.content;
        EXPECT_EQ(testing::CountContentToken(s, "S"), 1) << s;
        EXPECT_NE(s.find(c.colour + "\r"), std::string::npos) << s;
        EXPECT_NE(s.find("\r" + c.width + "\r"), std::string::npos) << s;
        // Its own group: q, the clip, the stroke, Q; the header's pair round it.
        EXPECT_EQ(RgnOperators(s), "q gs rg q q m l l l h W* n RG J j w M d m l l l h S Q Q Q") << s;
        const int k = int(c.box_scale);
        const std::string corner = std::to_string(10 * k) + " " + std::to_string(20 * k);
        EXPECT_NE(s.find(corner + " l"), std::string::npos) << s;
    }
}

struct RgnFillCase {
    const char* name;
    std::function<void(EmfBytes&)> records;
    // The operators between the header's opening and closing groups, with
    // the fill colour when one is set; empty when nothing is drawn.
    std::string operators;
    std::string colour;
    EmfOutcome outcome = EmfOutcome::e_full;
    const char* warning = nullptr;
    // The brush selected after the record.
    UInt32 selected = 1;
};

// EMR_FILLRGN and EMR_PAINTRGN fill the region's outline (logical units
// through the mapping) as one unstroked element, with the brush they name
// installed for the record only. Brush 1 (blue) is selected first.
TEST(EmfRegionRecords, FillAndPaintFillTheRegionWithTheirBrush) {
    // An L of two rectangles: one contour of six corners.
    const std::vector<RectL> ell = {{10, 10, 30, 30}, {30, 10, 50, 20}};
    const auto fill = [&](UInt32 brush) { return [=](EmfBytes& b) { RegionRec(b, EMR_FILLRGN, {brush}, ell); }; };
    const std::string kEll = "m l l l l l h";
    const std::vector<RgnFillCase> cases = {
        {"FILLRGN with a brush of the table", fill(3), "rg " + kEll + " f*", "1 0 0 rg"},
        {"PAINTRGN with the current brush",
         [&](EmfBytes& b) { RegionRec(b.Rec(EMR_SELECTOBJECT, {3}), EMR_PAINTRGN, {}, ell); },
         "rg " + kEll + " f*", "1 0 0 rg", EmfOutcome::e_full, nullptr, 3},
        {"two disjoint rectangles: two contours",
         [&](EmfBytes& b) { RegionRec(b, EMR_FILLRGN, {3}, {{0, 0, 10, 10}, {20, 0, 30, 10}}); },
         "rg m l l l h m l l l h f*", "1 0 0 rg"},
        {"winding fill mode", [&](EmfBytes& b) { fill(3)(b.Rec(EMR_SETPOLYFILLMODE, {kFillWinding})); },
         "rg " + kEll + " f", "1 0 0 rg"},
        {"a stock brush", fill(0x80000001u), "rg " + kEll + " f*", "0.75 0.75 0.75 rg"},
        {"the null brush: written unfilled", fill(kRgnNullBrush), kEll + " n", ""},
        {"a pen where a brush is wanted: written unfilled", fill(2), kEll + " n", ""},
        {"the ROP2 R2_NOP: written unfilled", [&](EmfBytes& b) { fill(3)(b.Rec(EMR_SETROP2, {11})); },
         "rg " + kEll + " n", ""},
        {"the DC brush is reported and the current brush kept", fill(kRgnDcBrush), "rg " + kEll + " f*",
         "0 0 1 rg", EmfOutcome::e_partial, "EMR_SELECTOBJECT EMF_DC_BRUSH is not implemented picture.emf"},
        {"an index outside the table is reported, nothing drawn", fill(9), "", "", EmfOutcome::e_partial,
         "EMR_FILLRGN with brush index 9 outside the object table is not converted"},
        {"an empty region draws nothing", [&](EmfBytes& b) { RegionRec(b, EMR_FILLRGN, {1}, {}); }, "", ""},
        {"FILLRGN whose region claims more rectangles than it holds",
         [&](EmfBytes& b) { RegionRec(b, EMR_FILLRGN, {1}, ell, 3); }, "", "", EmfOutcome::e_partial, "dropped"},
        {"PAINTRGN whose count wraps 32 bits",
         [&](EmfBytes& b) { RegionRec(b, EMR_PAINTRGN, {}, ell, 0x10000001); }, "", "", EmfOutcome::e_partial,
         "dropped"},
        {"a FILLRGN too short for its brush", [&](EmfBytes& b) { b.Rec(EMR_FILLRGN, {0, 0, 0, 0, 32}); }, "", "",
         EmfOutcome::e_partial, "too short"},
    };
    for (const RgnFillCase& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes b;
        b.Header(RgnHandles(4));
        RgnObjects(b).Rec(EMR_SELECTOBJECT, {1});
        c.records(b);
        RegionRun run;
        run.Run(b.Eof().Bytes());
        run.ExpectSound();
        EXPECT_EQ(run.Outcome(), c.outcome);
        if (c.warning) EXPECT_TRUE(run.Warned(c.warning)) << (run.warnings.empty() ? "" : run.warnings.front());
        const std::string ops = RgnOperators(run.content);
        EXPECT_EQ(ops, "q gs rg q " + (c.operators.empty() ? "" : c.operators + " ") + "Q Q") << run.content;
        if (!c.colour.empty()) EXPECT_NE(run.content.find(c.colour), std::string::npos) << run.content;
        EXPECT_EQ(run.converter->CurrentDC().m_selection.brush, c.selected);
    }
    // The outline is where the mapping puts it: logical (50, 20) is output (50, 30).
    EmfBytes b;
    b.Header(RgnHandles(4));
    RgnObjects(b);
    RegionRec(b, EMR_FILLRGN, {1}, ell);
    RegionRun run;
    run.Run(b.Eof().Bytes());
    for (const char* corner : {"10 40", "50 40", "50 30", "30 30", "30 20", "10 20"}) {
        EXPECT_NE(run.content.find(corner), std::string::npos) << corner << "\n" << run.content;
    }
}

// A bracket left open across the clip and region records keeps its
// geometry: each writes through the path builder, and the bracket's figure
// is there again after it.
TEST(EmfRegionRecords, OpenBracketSurvivesClipAndRegionRecords) {
    EmfBytes b;
    b.Header(RgnHandles(4));
    RgnObjects(b).Rec(EMR_MASKBLT, {});
    RegionRec(b, EMR_FRAMERGN, {1, 2, 2}, {{10, 10, 30, 30}}).Rec(EMR_PLGBLT, {});
    b.Rec(EMR_INTERSECTCLIPRECT, {0, 0, 80, 40}).Rec(EMR_PLGBLT, {});
    RegionRec(b, EMR_FILLRGN, {1}, {{10, 10, 30, 30}}).Rec(EMR_PLGBLT, {});
    b.Rec(EMR_SAVEDC, {}).Rec(EMR_EXCLUDECLIPRECT, {0, 0, 5, 5}).Rec(EMR_RESTOREDC, {0xFFFFFFFFu});
    b.Rec(EMR_PLGBLT, {});
    RegionRun run;
    run.converter->open_bracket = true;
    run.Run(b.Eof().Bytes());
    run.ExpectSound();
    ASSERT_EQ(run.converter->seen.size(), 4u);
    const std::vector<UInt8> types = {Element::e_moveto, Element::e_lineto, Element::e_lineto};
    const std::vector<double> points = {1, 2, 30, 2, 30, 40};
    for (const EMF_SavedPath& p : run.converter->seen) {
        SCOPED_TRACE(&p - run.converter->seen.data());
        EXPECT_EQ(p.types, types);
        EXPECT_EQ(p.points, points);
    }
}

// A one-page PDF render of a picture placed by ReadAndPlace on a 100 x 50
// page at 72 dpi: the grey levels, row by row from the top.
std::vector<UInt8> RgnRender(const std::vector<UInt8>& picture, EmfOutcome& outcome) {
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDFDoc::PagePushBack(*doc, Page(CreateBlankPageDict(*doc, Rect(0, 0, 100, 50))));
    EMF2PDF_Base base(*doc);
    EMF_ConvertOptions options;
    options.m_targetBox = Rect(0, 0, 100, 50);
    outcome = EmfOutcome::e_failed;
    if (!base.ReadAndPlace(PDFDoc::GetPage(*doc, 1), picture.data(), picture.size(), options, outcome)) return {};
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    support::ScratchDir dir;
    const std::string file = dir.Write("region.pdf", std::string(reinterpret_cast<const char*>(data), size));
    if (support::HaveTool("qpdf")) EXPECT_EQ(support::RunCommand({"qpdf", "--check", file}).status, 0);
    if (support::RunCommand({"pdftoppm", "-r", "72", "-gray", "-singlefile", file, dir.File("region")}).status != 0)
        return {};
    const std::string pgm = support::ReadFile(dir.File("region.pgm"));
    const std::string header = "P5\n100 50\n255\n";
    if (pgm.substr(0, header.size()) != header || pgm.size() != header.size() + 100 * 50) return {};
    return std::vector<UInt8>(pgm.begin() + header.size(), pgm.end());
}

// Rendered: EMR_FRAMERGN of two rectangles 3 logical units wide leaves a
// frame of 3 inside each rectangle, nothing outside them and nothing in
// their middles; EMR_FILLRGN and EMR_PAINTRGN cover their region exactly.
// Pixels within 1 unit of an edge are not judged.
TEST(EmfRegionRecords, RegionsRenderWhereTheyAre) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    struct Case {
        const char* name;
        UInt32 type;
        std::vector<UInt32> fields;
        std::vector<RectL> rects;
        // The frame's width, 0 for a fill.
        double frame;
    } cases[] = {
        {"a frame of 3 inside two rectangles", EMR_FRAMERGN, {kRgnBlackBrush, 3, 3},
         {{10, 10, 40, 40}, {60, 5, 95, 30}}, 3},
        {"a fill of an L and a rectangle", EMR_FILLRGN, {kRgnBlackBrush},
         {{10, 10, 30, 40}, {30, 30, 50, 40}, {70, 0, 90, 20}}, 0},
        {"a paint with the selected brush", EMR_PAINTRGN, {}, {{5, 5, 45, 25}, {60, 20, 80, 45}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBytes r;
        r.Header(RgnHandles(4));
        RgnObjects(r).Rec(EMR_SELECTOBJECT, {kRgnBlackBrush});
        if (c.fields.size() == 3) {
            RegionRec(r, c.type, {c.fields[0], c.fields[1], c.fields[2]}, c.rects);
        } else if (c.fields.size() == 1) {
            RegionRec(r, c.type, {c.fields[0]}, c.rects);
        } else {
            RegionRec(r, c.type, {}, c.rects);
        }
        EmfOutcome outcome;
        const std::vector<UInt8> grey = RgnRender(r.Eof().Bytes(), outcome);
        ASSERT_EQ(grey.size(), 100u * 50u);
        EXPECT_EQ(outcome, EmfOutcome::e_full);
        // Depth of (x, y) into the rectangles' union along the axes (their
        // union's distance to its edge for these shapes); negative outside.
        const auto depth = [&](double x, double y) {
            double d = -1e9;
            for (const RectL& r : c.rects) {
                d = std::max(d, std::min({x - r.left, r.right - x, y - r.top, r.bottom - y}));
            }
            return d;
        };
        int wrong = 0, dark = 0;
        for (int j = 0; j < 50; ++j) {
            for (int i = 0; i < 100; ++i) {
                const double x = i + 0.5, y = j + 0.5, d = depth(x, y);
                const bool is_dark = grey[j * 100 + i] < 128;
                dark += is_dark ? 1 : 0;
                if (std::fabs(d) < 1 || (c.frame > 0 && std::fabs(d - c.frame) < 1)) continue;
                const bool shows = d > 0 && (c.frame == 0 || d < c.frame);
                if (is_dark != shows) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << dark << " dark pixels";
        EXPECT_GT(dark, 300);
    }
}

}  // namespace
}  // namespace kzr::PDF::EMF
