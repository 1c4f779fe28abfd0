// The device-context model of the EMF converter: the fitting of the frame
// into the target box, the mapping of logical points through world
// transform, window and viewport in every mapping mode, the scaling and
// isotropic records, the save stack, the text alignment, and the guards
// that keep a degenerate picture from putting NaN or infinity in the form.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EmfLimits.h"
#include "EmfTestUtil.h"

namespace kzr::PDF::EMF {
namespace {

using testing::ConverterRun;
using testing::EmfBytes;

// Gives the 32-bit word a record stores for a signed argument: -1 becomes 0xFFFFFFFF.
UInt32 U(Int32 v) { return static_cast<UInt32>(v); }

// The frame is 100 x 50 device pixels (one pixel per millimetre) and the
// target box 100 x 50: a device pixel is one output unit, y flipped.
ConverterRun RunInBox(const std::function<void(EmfBytes&)>& records, const EmfBytes::HeaderFields& header = {}) {
    // The header goes in front and the EOF record behind, so a case supplies just the records
    // between them. The whole run is returned because the tests then question its converter, whose
    // mapping is the one the last record left.
    ConverterRun run;
    run.options.m_targetBox = Rect(0, 0, 100, 50);
    EmfBytes picture;
    picture.Header(header);
    records(picture);
    picture.Eof();
    run.Run(picture.Bytes());
    return run;
}

// Device y grows downward and output y upward, so output y is 50 minus device y: in MM_TEXT the
// point (10, 20) stays at device (10, 20) and comes out at (10, 30).
struct MapCase {
    const char* name;
    std::function<void(EmfBytes&)> records;
    double x, y;    // logical
    double ox, oy;  // expected output
};

TEST(EmfDeviceContext, PointsMapThroughEveryMappingStage) {
    // Worked by hand: a window origin of (5, 5) is subtracted, 10 - 5 = 5 and 50 - (20 - 5) = 35;
    // a viewport origin of (3, 4) is added, 13 and 50 - 24 = 26. In MM_HIMETRIC 1000 units are 10
    // mm, hence 10 pixels, and -1000 lies below the origin. The world transform gives 2 * 10 + 5 =
    // 25 and 50 - (2 * 20 + 5) = 5.
    const std::vector<MapCase> cases = {
        {"MM_TEXT", [](EmfBytes&) {}, 10, 20, 10, 30},
        {"window origin", [](EmfBytes& b) { b.Rec(EMR_SETWINDOWORGEX, {5, 5}); }, 10, 20, 5, 35},
        {"viewport origin", [](EmfBytes& b) { b.Rec(EMR_SETVIEWPORTORGEX, {3, 4}); }, 10, 20, 13, 26},
        {"anisotropic extents",
         [](EmfBytes& b) {
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {200, 100}).Rec(EMR_SETVIEWPORTEXTEX, {100, 50});
         },
         20, 20, 10, 40},
        {"MM_HIMETRIC, y up", [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_HIMETRIC}); }, 1000, -1000, 10, 40},
        {"MM_LOMETRIC", [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_LOMETRIC}); }, 100, -100, 10, 40},
        // int(1000 * 1000 / 254) = 3937 logical units on 1000 pixels.
        {"MM_LOENGLISH", [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_LOENGLISH}); }, 3937, -3937, 1000, -950},
        {"MM_TWIPS", [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_TWIPS}); }, 56692, 0, 1000, 50},
        {"world transform",
         [](EmfBytes& b) { b.RecF(EMR_SETWORLDTRANSFORM, {2, 0, 0, 2, 5, 5}); }, 10, 20, 25, 5},
        {"left multiply: the record's transform first",
         [](EmfBytes& b) {
             // Mode 2 puts the new matrix in front: the origin is first moved to 10, then doubled
             // to 20.
             b.RecF(EMR_SETWORLDTRANSFORM, {2, 0, 0, 2, 0, 0}).RecF(EMR_MODIFYWORLDTRANSFORM, {1, 0, 0, 1, 10, 0}, {2});
         },
         0, 0, 20, 50},
        {"right multiply: the old transform first",
         [](EmfBytes& b) {
             // Mode 3 puts it behind: the origin doubles to 0 and is then moved to 10.
             b.RecF(EMR_SETWORLDTRANSFORM, {2, 0, 0, 2, 0, 0}).RecF(EMR_MODIFYWORLDTRANSFORM, {1, 0, 0, 1, 10, 0}, {3});
         },
         0, 0, 10, 50},
        {"MM_TEXT keeps the world transform",
         [](EmfBytes& b) { b.RecF(EMR_SETWORLDTRANSFORM, {2, 0, 0, 2, 5, 5}).Rec(EMR_SETMAPMODE, {MM_TEXT}); }, 10, 20,
         25, 5},
        {"viewport extent ignored in MM_TEXT", [](EmfBytes& b) { b.Rec(EMR_SETVIEWPORTEXTEX, {7, 7}); }, 10, 20, 10, 30},
        {"restored level",
         [](EmfBytes& b) {
             b.Rec(EMR_SAVEDC, {}).Rec(EMR_SETWINDOWORGEX, {5, 5}).Rec(EMR_RESTOREDC, {U(-1)});
         },
         10, 20, 10, 30},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run = RunInBox(c.records);
        EXPECT_EQ(run.converter->GetOutcome(), EmfOutcome::e_full);
        const auto p = run.converter->MapPoint(c.x, c.y);
        EXPECT_NEAR(p.first, c.ox, 1e-6);
        EXPECT_NEAR(p.second, c.oy, 1e-6);
    }
}

// The frame fitted into a larger box: one scale for both axes by the
// tighter side, centred; without aspect, each side its own scale; with a
// resolution, 72 / dpi.
TEST(EmfDeviceContext, FrameIsFittedIntoTheTargetBox) {
    // The numbers follow from the 100 x 50 frame in a box of 612 x 792. Uniform: the smaller of
    // 612 / 100 and 792 / 50 is 6.12, the picture is 306 high, and (792 - 306) / 2 = 243 is left
    // below it. At 96 dpi the scale is 0.75, the picture 75 x 37.5, and the margins are (612 - 75)
    // / 2 = 268.5 and (792 - 37.5) / 2 = 377.25.
    struct FitCase {
        const char* name;
        bool keep_aspect;
        Int32 resolution;
        double sx, sy, ox, oy;
    };
    const FitCase cases[] = {
        {"uniform", true, 0, 6.12, 6.12, 0, 243},
        {"independent", false, 0, 6.12, 15.84, 0, 0},
        {"96 dpi", true, 96, 0.75, 0.75, 268.5, 377.25},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run;
        run.options.m_keepAspectRatio = c.keep_aspect;
        run.options.m_resolution = c.resolution;
        run.Run(EmfBytes().Header().Eof().Bytes());
        EXPECT_NEAR(run.converter->ScaleX(), c.sx, 1e-9);
        EXPECT_NEAR(run.converter->ScaleY(), c.sy, 1e-9);
        EXPECT_NEAR(run.converter->OffsetX(), c.ox, 1e-9);
        EXPECT_NEAR(run.converter->OffsetY(), c.oy, 1e-9);
    }
    // The unit square of the flow output: the frame fills it.
    ConverterRun unit;
    // The axes need their own scales here, 1/100 and 1/50, for (100, 50) to reach (1, 0). A
    // uniform scale of 1/100, centred, would put that corner at y = 0.25.
    unit.options.m_targetBox = Rect(0, 0, 1, 1);
    unit.Run(EmfBytes().Header().Eof().Bytes());
    const auto corner = unit.converter->MapPoint(100, 50);
    EXPECT_NEAR(corner.first, 1, 1e-12);
    EXPECT_NEAR(corner.second, 0, 1e-12);
}

struct ExtentCase {
    const char* name;
    std::function<void(EmfBytes&)> records;
    double vx, vy, wx, wy;
};

TEST(EmfDeviceContext, ScalingAndIsotropicRecordsSetTheExtents) {
    const std::vector<ExtentCase> cases = {
        {"isotropic shrinks the wider axis",
         [](EmfBytes& b) {
             // 500 and 300 pixels for the same 1000 units would stretch x, so the viewport's x
             // shrinks to 300 and the window stays as given.
             b.Rec(EMR_SETMAPMODE, {MM_ISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {1000, 1000}).Rec(EMR_SETVIEWPORTEXTEX, {500, 300});
         },
         300, 300, 1000, 1000},
        {"isotropic keeps the corrected axis' sign",
         [](EmfBytes& b) {
             // The longer side is found by magnitude, 500 against 300. The cut to 300 must keep
             // the minus, or the picture would flip over.
             b.Rec(EMR_SETMAPMODE, {MM_ISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {1000, 1000}).Rec(EMR_SETVIEWPORTEXTEX, {300, U(-500)});
         },
         300, -300, 1000, 1000},
        {"window scaling truncates",
         [](EmfBytes& b) {
             // The arguments are numerator and denominator for x, then for y. 10 * 1 / 3 is cut to
             // the whole number 3.
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {10, 10}).Rec(EMR_SCALEWINDOWEXTEX, {1, 3, 1, 3});
         },
         1, 1, 3, 3},
        {"viewport scaling does not",
         [](EmfBytes& b) {
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETVIEWPORTEXTEX, {10, 10}).Rec(EMR_SCALEVIEWPORTEXTEX, {1, 3, 1, 3});
         },
         10.0 / 3, 10.0 / 3, 1, 1},
        {"scaling to 0 gives 1",
         [](EmfBytes& b) {
             // 2 * 1 / 3 truncates to 0, which cannot stand as a window extent because the mapping
             // divides by it.
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {2, 2}).Rec(EMR_SCALEWINDOWEXTEX, {1, 3, 1, 3});
         },
         1, 1, 1, 1},
        {"a zero factor does nothing",
         [](EmfBytes& b) {
             // Just the x numerator is 0, yet y is expected to stay 10 as well, not 3: the record
             // is applied as a whole or not at all.
             b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {10, 10}).Rec(EMR_SCALEWINDOWEXTEX, {0, 3, 1, 3});
         },
         1, 1, 10, 10},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run = RunInBox(c.records);
        const EMF_DeviceContext& dc = run.converter->CurrentDC();
        EXPECT_NEAR(dc.m_viewportExtX, c.vx, 1e-12);
        EXPECT_NEAR(dc.m_viewportExtY, c.vy, 1e-12);
        EXPECT_NEAR(dc.m_windowExtX, c.wx, 1e-12);
        EXPECT_NEAR(dc.m_windowExtY, c.wy, 1e-12);
    }
}

// Each degenerate input once: the picture converts, the mapping stays
// finite, the content holds no NaN or infinity, and a refused record
// makes the run partial.
TEST(EmfDeviceContext, DegenerateMappingsStayFinite) {
    // The outcome separates input that is refused, which makes the run partial, from input that is
    // odd but accepted.
    struct GuardCase {
        const char* name;
        EmfBytes::HeaderFields header;
        std::function<void(EmfBytes&)> records;
        EmfOutcome outcome;
    };
    std::vector<GuardCase> cases;
    auto add = [&](const char* name, std::function<void(EmfBytes::HeaderFields&)> edit,
                   std::function<void(EmfBytes&)> records, EmfOutcome outcome) {
        GuardCase c{name, {}, std::move(records), outcome};
        edit(c.header);
        cases.push_back(std::move(c));
    };
    auto none = [](EmfBytes::HeaderFields&) {};
    auto nothing = [](EmfBytes&) {};
    // A header without a frame or a reference device size leaves the
    // picture's size to a guess: partial.
    add("empty frame", [](EmfBytes::HeaderFields& h) { h.frame[2] = 0; h.frame[3] = 0; }, nothing, EmfOutcome::e_partial);
    // A pixel's physical width is millimetres over device pixels. With 0 millimetres it is lost,
    // and the isotropic records must still end in finite, non-zero extents.
    add("no millimetre size",
        [](EmfBytes::HeaderFields& h) { h.millimeters[0] = 0; }, [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_ISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {10, 10}); },
        EmfOutcome::e_partial);
    add("no device size",
        [](EmfBytes::HeaderFields& h) { h.device[0] = 0; h.device[1] = 0; }, [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_HIMETRIC}); },
        EmfOutcome::e_partial);
    add("no sizes at all",
        [](EmfBytes::HeaderFields& h) {
            h.device[0] = h.device[1] = h.millimeters[0] = h.millimeters[1] = 0;
            h.bounds[2] = h.bounds[3] = 0;
        },
        [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_TWIPS}).Rec(EMR_SETMAPMODE, {MM_ISOTROPIC}).Rec(EMR_SETVIEWPORTEXTEX, {3, 3}); },
        EmfOutcome::e_partial);
    add("window extent 0", none,
        [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETWINDOWEXTEX, {0, 5}); }, EmfOutcome::e_partial);
    add("viewport extent 0", none,
        [](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}).Rec(EMR_SETVIEWPORTEXTEX, {4, 0}); }, EmfOutcome::e_partial);
    // MM_TEXT does not map through the extents, so zeros cost nothing here and the outcome stays
    // full, unlike in MM_ANISOTROPIC above.
    add("WMF window extent 0 in MM_TEXT", none, [](EmfBytes& b) { b.Rec(EMR_SETWINDOWEXTEX, {0, 0}); }, EmfOutcome::e_full);
    add("NaN world transform", none,
        [](EmfBytes& b) { b.RecF(EMR_SETWORLDTRANSFORM, {std::nanf(""), 0, 0, 1, 0, 0}); }, EmfOutcome::e_partial);
    add("infinite world offset", none,
        [](EmfBytes& b) { b.RecF(EMR_SETWORLDTRANSFORM, {1, 0, 0, 1, INFINITY, 0}); }, EmfOutcome::e_partial);
    add("infinite modification", none,
        [](EmfBytes& b) { b.RecF(EMR_MODIFYWORLDTRANSFORM, {1, 0, 0, 1, -INFINITY, 0}, {3}); }, EmfOutcome::e_partial);
    add("products that overflow", none,
        [](EmfBytes& b) {
            // 3e38 to the 9th power is past the largest double.
            b.RecF(EMR_SETWORLDTRANSFORM, {3e38f, 0, 0, 3e38f, 0, 0});
            // Each matrix is finite by itself; it is the running product that leaves the range,
            // 3e38 to the 8th still being about 6.6e307. A check of the record's own numbers would
            // miss it.
            for (int i = 0; i < 9; ++i) b.RecF(EMR_MODIFYWORLDTRANSFORM, {3e38f, 0, 0, 3e38f, 0, 0}, {2});
        },
        EmfOutcome::e_partial);
    // A zero matrix is degenerate but finite: it sends the whole picture to one point and counts
    // as handled.
    add("collapsed world transform", none,
        [](EmfBytes& b) { b.RecF(EMR_SETWORLDTRANSFORM, {0, 0, 0, 0, 0, 0}); }, EmfOutcome::e_full);
    add("extreme extents", none,
        [](EmfBytes& b) {
            // Two scalings by 2^31 - 1 take the viewport to about 1e28, far past integer range.
            // The window record brings in -1 as a denominator and INT32_MIN, whose negation does
            // not fit 32 bits.
            b.Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                .Rec(EMR_SETWINDOWEXTEX, {1, 1})
                .Rec(EMR_SETVIEWPORTEXTEX, {0x7FFFFFFF, 0x7FFFFFFF})
                .Rec(EMR_SCALEVIEWPORTEXTEX, {0x7FFFFFFF, 1, 0x7FFFFFFF, 1})
                .Rec(EMR_SCALEVIEWPORTEXTEX, {0x7FFFFFFF, 1, 0x7FFFFFFF, 1})
                .Rec(EMR_SCALEWINDOWEXTEX, {0x7FFFFFFF, U(-1), U(INT32_MIN), 1});
        },
        EmfOutcome::e_partial);
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConverterRun run = RunInBox(c.records, c.header);
        EXPECT_FALSE(run.threw) << run.message;
        EXPECT_EQ(run.converter->GetOutcome(), c.outcome);
        run.ExpectSoundContent();
        // A point far out makes a huge scale show, the origin makes a bad offset show by itself,
        // and lengths come from a call of their own.
        for (const auto& p : {run.converter->MapPoint(1e9, -1e9), run.converter->MapDistance(7, 9),
                              run.converter->MapPoint(0, 0)}) {
            EXPECT_TRUE(std::isfinite(p.first) && std::isfinite(p.second)) << p.first << " " << p.second;
        }
        const EMF_DeviceContext& dc = run.converter->CurrentDC();
        // Window extents divide and viewport extents multiply: a 0 in the first gives infinity or
        // NaN, a 0 in the second flattens the picture.
        for (double e : {dc.m_windowExtX, dc.m_windowExtY, dc.m_viewportExtX, dc.m_viewportExtY}) {
            EXPECT_TRUE(std::isfinite(e) && e != 0) << e;
        }
    }
}

TEST(EmfDeviceContext, MapDistanceMeasuresAlongTheMappedAxes) {
    // A quarter turn: logical x runs along output y.
    ConverterRun run = RunInBox([](EmfBytes& b) { b.RecF(EMR_SETWORLDTRANSFORM, {0, 2, -2, 0, 0, 0}); });
    // The matrix gives x' = -2y and y' = 2x. The first result is the length of 3 units of logical
    // x, 3 * 2 = 6, although they run along output y; the second is 4 * 2 = 8. Measured by output
    // axis they would be swapped.
    const auto d = run.converter->MapDistance(3, 4);
    EXPECT_NEAR(d.first, 6, 1e-12);
    EXPECT_NEAR(d.second, 8, 1e-12);
    // Window and viewport of opposite signs still give positive lengths.
    ConverterRun flipped = RunInBox([](EmfBytes& b) { b.Rec(EMR_SETMAPMODE, {MM_HIMETRIC}); });
    const auto f = flipped.converter->MapDistance(100, 100);
    EXPECT_NEAR(f.first, 1, 1e-12);
    EXPECT_NEAR(f.second, 1, 1e-12);
}

TEST(EmfDeviceContext, SaveStackIsBoundedAndKeepsItsFirstLevel) {
    // EMR_RESTOREDC -5 with two saved levels stops at the first; 2 does
    // nothing.
    ConverterRun run = RunInBox([](EmfBytes& b) {
        // Red is saved twice and green set on top, so the text colour tells which level a restore
        // reached.
        b.Rec(EMR_SETTEXTCOLOR, {0xFF}).Rec(EMR_SAVEDC, {}).Rec(EMR_SAVEDC, {}).Rec(EMR_SETTEXTCOLOR, {0xFF00});
        b.Rec(EMR_RESTOREDC, {2});
    });
    EXPECT_EQ(run.converter->SavedLevels(), 2u);
    // The level number is 1 with nothing saved, so two saves make it 3.
    EXPECT_EQ(run.converter->CurrentDC().m_saveLevel, 3u);
    ConverterRun back = RunInBox([](EmfBytes& b) {
        b.Rec(EMR_SETTEXTCOLOR, {0xFF}).Rec(EMR_SAVEDC, {}).Rec(EMR_SAVEDC, {}).Rec(EMR_SETTEXTCOLOR, {0xFF00});
        // -5 asks for more than the two levels there are. INT32_MIN then meets an empty stack, and
        // being the value whose negation overflows, it also tests how the depth is worked out.
        b.Rec(EMR_RESTOREDC, {U(-5)}).Rec(EMR_RESTOREDC, {U(INT32_MIN)});
    });
    EXPECT_EQ(back.converter->SavedLevels(), 0u);
    EXPECT_EQ(back.converter->CurrentDC().m_saveLevel, 1u);
    EXPECT_EQ(back.converter->CurrentDC().m_textColor, ColorFromColorRef(0xFF));
    // Saves past the cap are dropped, and the run is partial.
    Common::WarningCapture warnings;
    ConverterRun deep = RunInBox([](EmfBytes& b) {
        for (int i = 0; i < 3000; ++i) b.Rec(EMR_SAVEDC, {});
    });
    EXPECT_EQ(deep.converter->SavedLevels(), std::size_t(Limits::kMaxSavedDeviceContexts));
    EXPECT_EQ(deep.converter->GetOutcome(), EmfOutcome::e_partial);
    EXPECT_TRUE(warnings.Contains("EMR_SAVEDC deeper than 1024 levels"));
}

TEST(EmfDeviceContext, StoredAttributes) {
    // The values go out as successive records, because a later one can keep part of what an
    // earlier one stored.
    struct AlignCase {
        std::vector<UInt32> values;
        UInt32 stored;
        bool update;
    };
    // Three fields share the word: the bits of 6 hold the horizontal part, the bits of 0x18 the
    // vertical part, bit 1 the update flag. So 6 | 8 is centre and bottom.
    const AlignCase aligns[] = {
        {{0}, kAlignLeft | kAlignTop, false},
        {{2}, kAlignRight | kAlignTop, false},
        {{6 | 8}, kAlignCenter | kAlignBottom, false},
        {{0x18 | 1}, kAlignLeft | kAlignBaseline, true},
        // 4 keeps the horizontal part; 0x10 adds no vertical one.
        {{2, 4}, kAlignRight | kAlignTop, false},
        {{6, 4 | 0x10}, kAlignCenter, false},
    };
    for (const AlignCase& c : aligns) {
        ConverterRun run = RunInBox([&](EmfBytes& b) {
            for (UInt32 v : c.values) b.Rec(EMR_SETTEXTALIGN, {v});
        });
        EXPECT_EQ(run.converter->CurrentDC().m_textAlign, c.stored) << c.values.back();
        EXPECT_EQ(run.converter->CurrentDC().m_updateCurrentPosition, c.update);
    }
    ConverterRun run = RunInBox([](EmfBytes& b) {
        b.Rec(EMR_SETTEXTCOLOR, {0x00336699})
            .Rec(EMR_SETBKCOLOR, {0xFF0000FF})
            .Rec(EMR_SETBKMODE, {2})
            .Rec(EMR_SETPOLYFILLMODE, {2})
            .Rec(EMR_SETROP2, {7})
            .Rec(EMR_SETSTRETCHBLTMODE, {3})
            .Rec(EMR_SETARCDIRECTION, {2})
            .Rec(EMR_SETMITERLIMIT, {4});
    });
    const EMF_DeviceContext& dc = run.converter->CurrentDC();
    // A colour word has red in its low byte: 0x00336699 gives red 0x99, green 0x66, blue 0x33. The
    // top byte is not part of the colour, so 0xFF0000FF is plain red.
    EXPECT_EQ(dc.m_textColor, Common::ColorComponents(0x99 / 255.0, 0x66 / 255.0, 0x33 / 255.0, 0));
    EXPECT_EQ(dc.m_backgroundColor, Common::ColorComponents(1, 0, 0, 0));
    EXPECT_EQ(dc.m_backgroundMode, 2u);
    EXPECT_EQ(dc.m_polyFillMode, 2u);
    EXPECT_EQ(dc.m_penRasterOperator, 7u);
    EXPECT_EQ(dc.m_blendMode, 1);
    EXPECT_EQ(dc.m_stretchMode, 3u);
    EXPECT_EQ(dc.m_arcDirection, 2u);
    EXPECT_EQ(dc.m_miterLimit, 4u);
    EXPECT_EQ(BlendModeOfRasterOperation(0x008800C6), 2);
    EXPECT_EQ(BlendModeOfRasterOperation(0x00EE0086), 3);
    EXPECT_EQ(BlendModeOfRasterOperation(0x00660046), 4);
    EXPECT_EQ(BlendModeOfRasterOperation(0x00CC0020), 1);
}

TEST(EmfDeviceContext, StretchedDestinationFollowsTheSigns) {
    ConverterRun run = RunInBox([](EmfBytes&) {});
    double x = 0, y = 0, w = 0, h = 0;
    // Top-down source and destination: the box hangs below (xDest, yDest).
    run.converter->StretchedDestination(10, 10, 5, 20, 10, x, y, w, h);
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(w, 20);
    EXPECT_DOUBLE_EQ(h, 10);
    // y is the lower edge in output space: device 10 + 10 = 20, and 50 - 20 = 30.
    EXPECT_DOUBLE_EQ(y, 30);
    // A destination height of -10: from (10, 0) on.
    run.converter->StretchedDestination(10, 10, 5, 20, -10, x, y, w, h);
    // The same sum with the sign kept: 10 - 10 = 0 gives y = 50, and the height of -10 makes the
    // box reach from there down to 40.
    EXPECT_DOUBLE_EQ(y, 50);
    EXPECT_DOUBLE_EQ(h, -10);
}

TEST(EmfDeviceContext, SetEmfDefaultsResetsEveryField) {
    EMF_ConvertOptions options;
    // These fields are first moved away from their defaults, so the checks see a reset and not
    // what the constructor left.
    options.m_thinLineWidth = 3;
    // Seven entries of 9: the reset has to restore the length as well as the contents.
    options.m_unhandledRecords.assign(7, 9);
    options.m_targetBox = Rect(0, 0, 1, 1);
    options.m_keepAspectRatio = false;
    options.m_pictureName = "p.emf";
    options.m_sourceWasWMF = true;
    SetEmfDefaults(options);
    EXPECT_EQ(options.m_thinLineWidth, 0.0005);
    EXPECT_EQ(options.m_patternPixelSize, 0.0012);
    EXPECT_EQ(options.m_unhandledRecords, std::vector<Int32>(122, 0));
    EXPECT_EQ(options.m_targetBox.x2, 612);
    EXPECT_EQ(options.m_targetBox.y2, 792);
    EXPECT_TRUE(options.m_keepAspectRatio);
    EXPECT_TRUE(options.m_secondFlag);
    EXPECT_TRUE(options.m_pictureName.empty());
    EXPECT_FALSE(options.m_sourceWasWMF);
    EXPECT_EQ(options.m_embeddedPdfScale, 1.0);
    EXPECT_EQ(options.m_mode, 1);
}

}  // namespace
}  // namespace kzr::PDF::EMF
