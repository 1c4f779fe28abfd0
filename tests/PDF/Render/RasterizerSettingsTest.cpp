// The rasterizer's settings: defaults, what each setter stores and mirrors
// into the render context, the gamma table, the post-process map and the
// textual options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Common/Exception.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr::PDF {
namespace {

// The other tests build on these values. A setter case proves something only when it moves a value
// away from its default, so changing a default here can leave a later case passing without testing
// anything.
TEST(RasterizerSettings, Defaults) {
    BuiltInRasterizer rast;
    EXPECT_EQ(rast.GetRasterizerType(), 0);
    EXPECT_TRUE(rast.GetAntiAliasing());
    EXPECT_TRUE(rast.GetPathHinting());
    EXPECT_FALSE(rast.GetThinLineHinting());
    EXPECT_TRUE(rast.GetThinStrokeAdjustment());
    EXPECT_TRUE(rast.GetImageSmoothing());
    EXPECT_FALSE(rast.GetImageResampling());
    EXPECT_EQ(rast.GetGamma(), -1.0);
    EXPECT_EQ(rast.GetPostProcessMode(), 0);
    EXPECT_EQ(rast.GetOverprintMode(), 2);
    EXPECT_TRUE(rast.GetDrawAnnotations());
    EXPECT_FALSE(rast.GetAnnotationPrintMode());
    EXPECT_TRUE(rast.GetAutomaticOCG());
    EXPECT_EQ(rast.GetOCGContext(), nullptr);
    EXPECT_EQ(rast.GetPageBoxKind(), 1);
    EXPECT_EQ(rast.GetPostProcessMapCount(), 0u);
    EXPECT_EQ(rast.GetThinLineScale(), 1.0);
    // This ratio has no exact binary form, so it is compared within a few units in the last place,
    // while values such as -1.0 and 1.0 are exact and can use plain equality.
    EXPECT_DOUBLE_EQ(rast.GetAnnotationIconScale(), 4.0 / 3.0);
    EXPECT_TRUE(rast.GetCaching());
    EXPECT_FALSE(rast.GetLinkBordersOff());
    EXPECT_EQ(rast.GetElementLimit(), 0);
    // These are left uninitialised because GetKeptFlags writes all three through its reference
    // parameters.
    bool a, b, c;
    rast.GetKeptFlags(a, b, c);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rast.GetBackgroundColor()[k], 255);
    double night[3];
    rast.GetNightModeParameters(night[0], night[1], night[2]);
    for (double v : night) EXPECT_EQ(v, -1.0);
    const double highlight[3][4] = {{0.87, 0.894, 1.0, 1.0}, {0.83, 0.76, 1.0, 1.0}, {1.0, 0.0, 0.0, 1.0}};
    // The highlight colours are per kind, selected by an index from 0 to 2, with four components
    // each on a 0 to 1 scale, unlike the background colour above, which uses bytes.
    for (int which = 0; which < 3; ++which) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(rast.GetFieldHighlightColor(which)[k], highlight[which][k]);
    }
    // The document identity starts as a fresh random version-4 UUID.
    EXPECT_EQ(rast.GetDocumentIdentity()[6] >> 4, 4);
    // A second instance shows that the identity is made per rasterizer and not shared between
    // them.
    BuiltInRasterizer other;
    EXPECT_NE(rast.GetDocumentIdentity(), other.GetDocumentIdentity());

    EXPECT_EQ(rast.GetElementIdAt(0, 0), -1);
    // Both outputs start at values the getter must overwrite: an arbitrary non-null address, which
    // is not dereferenced here, and 0. Had they started as null and -1, a getter that wrote
    // nothing would pass.
    const Int8* states = reinterpret_cast<const Int8*>(&rast);
    Int32 z_id = 0;
    rast.GetElementStates(states, z_id);
    EXPECT_EQ(states, nullptr);
    EXPECT_EQ(z_id, -1);
}

// A setter, and what the context must hold after it.
struct MirrorCase {
    // Printed when the case fails, since the loop that runs the table has no other way to tell
    // which row it was.
    const char* what;
    std::function<void(BuiltInRasterizer&)> set;
    // Receives the rasterizer and its context together, so one row can state that both hold the
    // value, or that just one of them does.
    std::function<bool(const BuiltInRasterizer&, const PageRenderContext&)> holds;
};

// One row per setter or related group. Rows do not depend on each other or on their order, because
// each runs on its own rasterizer. The lambdas capture nothing and work on what they are passed.
const MirrorCase kMirrorCases[] = {
    {"anti-aliasing", [](BuiltInRasterizer& r) { r.SetAntiAliasing(false); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return !r.GetAntiAliasing() && !c.m_anti_aliasing; }},
    {"thin-line scale as its absolute value", [](BuiltInRasterizer& r) { r.SetThinLineScale(-2.5); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         // The sign is dropped before the value is stored, so -2.5 reads back as 2.5 from the
         // rasterizer and from the context alike.
         return r.GetThinLineScale() == 2.5 && c.m_thin_line_scale == 2.5;
     }},
    {"thin-line adjustment", [](BuiltInRasterizer& r) { r.SetThinLineAdjustment(true, false); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         // Each output starts as the opposite of what is expected, so the check fails if the
         // getter leaves either one untouched.
         bool h = false, s = true;
         r.GetThinLineAdjustment(h, s);
         return h && !s && c.m_thin_line_hinting && !c.m_thin_stroke_adjustment;
     }},
    {"image smoothing", [](BuiltInRasterizer& r) { r.SetImageSmoothing(false, true); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         return !r.GetImageSmoothing() && r.GetImageResampling() && !c.m_image_smoothing && c.m_image_resampling;
     }},
    {"path hinting", [](BuiltInRasterizer& r) { r.SetPathHinting(false); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return !r.GetPathHinting() && !c.m_path_hinting; }},
    {"raster output file", [](BuiltInRasterizer& r) { r.SetRasterOutputFile(UString("out.raw")); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         return r.GetRasterOutputFile() == UString("out.raw") && c.m_name == UString("out.raw");
     }},
    {"background colour", [](BuiltInRasterizer& r) { r.SetBackgroundColor(1, 2, 3, 4); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         return r.GetBackgroundColor()[0] == 1 && r.GetBackgroundColor()[3] == 4 && c.m_background[0] == 1 &&
                c.m_background[1] == 2 && c.m_background[2] == 3 && c.m_background[3] == 4;
     }},
    {"checkerboard", [](BuiltInRasterizer& r) { r.SetCheckerboard(true); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return r.GetCheckerboard() && c.m_checkerboard; }},
    {"checkerboard origin, context only", [](BuiltInRasterizer& r) { r.SetCheckerboardOrigin(-3, 7); },
     [](const BuiltInRasterizer&, const PageRenderContext& c) {
         // The rasterizer parameter is unnamed because this row checks the context alone. The
         // negative x shows that the origin is kept signed.
         return c.m_checkerboard_x == -3 && c.m_checkerboard_y == 7;
     }},
    {"group flags stored negated", [](BuiltInRasterizer& r) { r.SetGroupFlags(false); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return r.GetGroupFlagsOff() && c.m_group_flags_off; }},
    {"blend modes stored negated", [](BuiltInRasterizer& r) { r.SetBlendModes(false); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return r.GetBlendModesOff() && c.m_blend_modes_off; }},
    {"flattener mode", [](BuiltInRasterizer& r) { r.SetFlattenerMode(true); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return r.GetFlattenerMode() && c.m_flattener_mode; }},
    {"overprint active reaches the context only", [](BuiltInRasterizer& r) { r.SetOverprintActive(true); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         // The rasterizer's own getter still answers false after the setter was given true. The
         // value is found in the context, under the name m_separation_planes, so code that needs
         // the state must read it there.
         return !r.GetOverprintActive() && c.m_separation_planes;
     }},
    {"annotation pass, context only", [](BuiltInRasterizer& r) { r.SetAnnotationPass(true); },
     [](const BuiltInRasterizer&, const PageRenderContext& c) { return c.m_annotation_pass; }},
    {"caching off", [](BuiltInRasterizer& r) { r.SetCaching(false); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) { return !r.GetCaching() && !c.m_caching; }},
    {"flattener thresholds", [](BuiltInRasterizer& r) { r.SetFlattenerThresholds(0.5, 2, 3); },
     [](const BuiltInRasterizer&, const PageRenderContext& c) {
         return c.m_flattener_numbers[0] == 0.5 && c.m_flattener_numbers[1] == 2 && c.m_flattener_numbers[2] == 3;
     }},
    {"flattener text options", [](BuiltInRasterizer& r) { r.SetFlattenerTextOptions(true, false, true); },
     [](const BuiltInRasterizer&, const PageRenderContext& c) {
         return c.m_flattener_options[0] && !c.m_flattener_options[1] && c.m_flattener_options[2];
     }},
    {"message callback", [](BuiltInRasterizer& r) { r.SetErrorReportProc([](const char*, void*) {}, &r); },
     [](const BuiltInRasterizer& r, const PageRenderContext& c) {
         // The captureless lambda converts to a plain function pointer, which can be compared. The
         // user data is the address of the rasterizer under test, so it must come back as &r from
         // both places.
         return r.GetErrorReportProc() != nullptr && c.mp_error_proc == r.GetErrorReportProc() &&
                c.mp_error_data == &r && r.GetErrorReportData() == &r;
     }},
    {"settings that stay in the base",
     [](BuiltInRasterizer& r) {
         // None of these is looked up in the context, so its parameter is unnamed below. They
         // share a row because each is checked through its getter alone.
         r.SetDrawAnnotations(false);
         r.SetHighlightFields(true);
         r.SetFieldHighlightDetail(true);
         r.SetAnnotationPrintMode(true);
         r.SetLinkBordersOff(true);
         r.SetKeptFlags(false, true, true);
         r.SetNightModeParameters(1, 2, 3);
         // Mode 7 is stored as given, with no range check, in contrast to SetOverprintMode, which
         // ignores values outside 0 to 2.
         r.SetPostProcessMode(7);
     },
     [](const BuiltInRasterizer& r, const PageRenderContext&) {
         bool a, b, c;
         r.GetKeptFlags(a, b, c);
         double n1, n2, n3;
         r.GetNightModeParameters(n1, n2, n3);
         return !r.GetDrawAnnotations() && r.GetHighlightFields() && r.GetFieldHighlightDetail() &&
                r.GetAnnotationPrintMode() && r.GetLinkBordersOff() && !a && b && c && n1 == 1 && n2 == 2 &&
                n3 == 3 && r.GetPostProcessMode() == 7;
     }},
};

TEST(RasterizerSettings, SettersStoreAndMirror) {
    for (const MirrorCase& c : kMirrorCases) {
        // A new rasterizer for each row keeps one setter's effect from hiding or causing another
        // row's result.
        BuiltInRasterizer rast;
        c.set(rast);
        // EXPECT and not ASSERT, so a failing row is reported and the remaining rows still run.
        EXPECT_TRUE(c.holds(rast, rast.GetContext())) << c.what;
    }
}

TEST(RasterizerSettings, OverprintModeTakesOnlyItsThreeValues) {
    BuiltInRasterizer rast;
    // A value out of range is ignored, not clamped or reported: the default 2 survives both 3 and
    // -1. The valid values 0 and 1 come last because they replace that default.
    rast.SetOverprintMode(3);
    EXPECT_EQ(rast.GetOverprintMode(), 2);
    rast.SetOverprintMode(-1);
    EXPECT_EQ(rast.GetOverprintMode(), 2);
    rast.SetOverprintMode(0);
    EXPECT_EQ(rast.GetOverprintMode(), 0);
    rast.SetOverprintMode(1);
    EXPECT_EQ(rast.GetOverprintMode(), 1);
}

TEST(RasterizerSettings, OCGContextSwitchesAutomaticOptionalContentOff) {
    BuiltInRasterizer rast;
    OCGContext ctx;
    rast.SetOCGContext(&ctx);
    EXPECT_EQ(rast.GetOCGContext(), &ctx);
    // Automatic optional content is on by default, so this false is the effect of SetOCGContext
    // alone.
    EXPECT_FALSE(rast.GetAutomaticOCG());
}

TEST(RasterizerSettings, GammaTable) {
    BuiltInRasterizer rast;
    // A reference to the live context, so each later SetGamma is seen through it without fetching
    // it again.
    const PageRenderContext& ctx = rast.GetContext();
    // A fresh rasterizer (gamma -1) keeps the identity.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ctx.GetGammaEntry(i), i);

    rast.SetGamma(2.2);
    EXPECT_EQ(rast.GetGamma(), 2.2);
    // The entry is 255 * (i / 255)^gamma, rounded to nearest. For 128 that is 255 * 0.502^2.2,
    // about 55.98, giving 56 where truncation would give 55. Entry 1 comes to about 0.001 and so
    // falls to 0.
    EXPECT_EQ(ctx.GetGammaEntry(128), 56);
    EXPECT_EQ(ctx.GetGammaEntry(1), 0);
    EXPECT_EQ(ctx.GetGammaEntry(0), 0);
    EXPECT_EQ(ctx.GetGammaEntry(255), 255);

    // 0, -1 and NaN store the power and leave the table.
    for (double power : {0.0, -1.0, std::nan("")}) {
        // The getter then reports the new power while the table still belongs to 2.2, so GetGamma
        // alone does not tell which curve is in use.
        rast.SetGamma(power);
        EXPECT_EQ(ctx.GetGammaEntry(128), 56) << power;
    }
    // NaN compares unequal to itself, so it needs isnan. This works because NaN is the last power
    // in the loop.
    EXPECT_TRUE(std::isnan(rast.GetGamma()));

    // 1.0 does rebuild the table, which makes it the way back to the identity; -1 is the default
    // but does not restore it.
    rast.SetGamma(1.0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ctx.GetGammaEntry(i), i);

    // Extreme powers stay within the table's range.
    rast.SetGamma(1e300);
    // (254/255)^1e300 underflows to 0, while entry 255 has base 1 and stays at 255 for any finite
    // power.
    EXPECT_EQ(ctx.GetGammaEntry(254), 0);
    EXPECT_EQ(ctx.GetGammaEntry(255), 255);
    rast.SetGamma(1e-8);
    EXPECT_EQ(ctx.GetGammaEntry(0), 0);
    // With a tiny power each non-zero base comes out just under 1, so entry 1 is about 254.99999
    // and rounds up to 255. Entry 0 stays 0, as zero to a positive power is zero.
    EXPECT_EQ(ctx.GetGammaEntry(1), 255);
}

TEST(RasterizerSettings, PostProcessColoursAndMap) {
    BuiltInRasterizer rast;
    // The second colour is the start of the ramp at entry 0 and the first is the end it runs
    // towards. Entry i lies i/256 of the way, so the end colour itself is not reached. The call
    // also switches the mode to 2.
    rast.SetPostProcessColors(0xFFFFFFFFu, 0xFF000000u);
    EXPECT_EQ(rast.GetPostProcessMode(), 2);
    // ASSERT, because the reads below go up to index 255 and need a map of that size.
    ASSERT_EQ(rast.GetPostProcessMapCount(), 256u);
    const UInt32* map = rast.GetPostProcessMap();
    // The map starts on a 16-byte boundary, and any change in how it is allocated has to keep
    // that.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(map) % 16, 0u);
    EXPECT_EQ(map[0], 0xFF000000u);
    EXPECT_EQ(map[128], 0xFF808080u);  // 127.5 to the even neighbour
    EXPECT_EQ(map[255], 0xFFFEFEFEu);  // 255/256 of the way

    // Bytes are mixed one by one.
    rast.SetPostProcessColors(0x00FF0000u, 0x000000FFu);
    // At 64/256, a quarter of the way, the byte rising from 0 to FF is 63.75 and rounds to 64 (40
    // hex), and the byte falling from FF to 0 is 191.25 and rounds to 191 (BF hex). Nothing
    // carries between bytes.
    EXPECT_EQ(rast.GetPostProcessMap()[64], 0x004000BFu);

    // The mode is put back to 0 so that the 2 checked below must come from SetPostProcessMap and
    // not from the earlier call.
    rast.SetPostProcessMode(0);
    const UInt32 entries[3] = {1, 2, 3};
    rast.SetPostProcessMap(entries, 3);
    EXPECT_EQ(rast.GetPostProcessMode(), 2);
    ASSERT_EQ(rast.GetPostProcessMapCount(), 3u);
    EXPECT_EQ(rast.GetPostProcessMap()[2], 3u);

    rast.SetPostProcessMode(0);
    // Null with a count of 0 is accepted. It empties the map but still selects mode 2, so mode 2
    // does not imply that there are entries to read.
    rast.SetPostProcessMap(nullptr, 0);
    EXPECT_EQ(rast.GetPostProcessMode(), 2);
    EXPECT_EQ(rast.GetPostProcessMapCount(), 0u);
}

TEST(RasterizerSettings, PostProcessedColourWithoutAMode) {
    BuiltInRasterizer rast;
    const Common::ColorComponents c = rast.GetPostProcessedColor(1.0, 0.5, 0.0);
    EXPECT_EQ(c[0], 1.0);
    // The result passes through 8-bit steps even with no mode set: 0.5 * 255 is 127.5, which
    // becomes 128, so 128/255 comes back and not 0.5. 0 and 1 survive exactly, and the fourth
    // component is 1.
    EXPECT_EQ(c[1], 128 / 255.0);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_EQ(c[3], 1.0);
}

// One name and text pair passed to SetRasterizerOption, with its expected return value and effect.
struct OptionCase {
    const char* name;
    const char* text;
    bool accepted;
    Int32 threads;  // the context's thread count afterwards
};

// Names match in full and ignore case. Numbers follow C prefixes: 0x10 is 16 and 010 is octal 8.
// Leading blanks are skipped, but anything after the digits, even one blank, rejects the text. A
// rejected option leaves the count at its initial 0.
const OptionCase kThreadCases[] = {
    {"threads", "4", true, 4},
    {"Threads", "4", true, 4},
    {"THREADS", "   4", true, 4},
    {"threads", "0x10", true, 16},
    {"threads", "0X10", true, 16},
    {"threads", "010", true, 8},
    {"threads", "-3", true, -3},
    {"threads", "4 ", false, 0},
    {"threads", "four", false, 0},
    {"threads", "123456789012345678901234567890123", false, 0},
    {"", "4", false, 0},
    {"thread", "4", false, 0},
};

TEST(RasterizerSettings, ThreadsOption) {
    for (const OptionCase& c : kThreadCases) {
        BuiltInRasterizer rast;
        EXPECT_EQ(rast.SetRasterizerOption(c.name, c.text), c.accepted) << c.name << " '" << c.text << "'";
        EXPECT_EQ(rast.GetContext().m_thread_count, c.threads) << c.name << " '" << c.text << "'";
    }
    BuiltInRasterizer rast;
    ASSERT_TRUE(rast.SetRasterizerOption("threads", "0"));
    // A thread count of 0 yields two tokens, while an explicit 3 is used as it is.
    EXPECT_EQ(rast.GetContext().ImageRendererTokenCount(), 2);
    ASSERT_TRUE(rast.SetRasterizerOption("threads", "3"));
    EXPECT_EQ(rast.GetContext().ImageRendererTokenCount(), 3);
}

TEST(RasterizerSettings, BooleanOptions) {
    BuiltInRasterizer rast;
    const PageRenderContext& ctx = rast.GetContext();
    EXPECT_TRUE(rast.SetRasterizerOption("parallel render", "T"));
    EXPECT_TRUE(ctx.m_parallel_render);
    // The thread count is still unset here, so turning on parallel rendering is what brings the
    // token count from 2 down to 1.
    EXPECT_EQ(ctx.ImageRendererTokenCount(), 1);
    // The same value again is accepted and changes nothing.
    EXPECT_TRUE(rast.SetRasterizerOption("Parallel Render", " true "));
    EXPECT_TRUE(ctx.m_parallel_render);
    // Text after the word is ignored and so are blanks around it, which is looser than the threads
    // option, where a trailing blank is refused.
    EXPECT_TRUE(rast.SetRasterizerOption("parallel render", "false and more"));
    EXPECT_FALSE(ctx.m_parallel_render);
    // Words such as yes and digits such as 1 are not booleans here: the call returns false and the
    // flag stays off.
    EXPECT_FALSE(rast.SetRasterizerOption("parallel render", "yes"));
    EXPECT_FALSE(ctx.m_parallel_render);

    EXPECT_TRUE(rast.SetRasterizerOption("black images", "t"));
    EXPECT_TRUE(ctx.m_black_images);
    EXPECT_TRUE(rast.SetRasterizerOption("BLACK IMAGES", "F"));
    EXPECT_FALSE(ctx.m_black_images);
    EXPECT_FALSE(rast.SetRasterizerOption("black images", "1"));
}

TEST(RasterizerSettings, LockHoldsTheOutputMutex) {
    BuiltInRasterizer rast;
    rast.Lock();
    // Starts as true so that the check below passes only if the other thread really tried the
    // mutex and failed.
    bool taken = true;
    // The attempt is made from a second thread because try_lock on a standard mutex the calling
    // thread already owns is undefined.
    std::thread other([&] {
        taken = rast.GetContext().m_output_mutex.try_lock();
        // A mutex has to be released by the thread that took it, so this happens inside the thread
        // and not after the join.
        if (taken) rast.GetContext().m_output_mutex.unlock();
    });
    // The join comes before taken is read, which orders the two threads' accesses, and before
    // Unlock, so the attempt falls while the lock is held.
    other.join();
    EXPECT_FALSE(taken);
    rast.Unlock();
    EXPECT_TRUE(rast.GetContext().m_output_mutex.try_lock());
    // Gives back what try_lock just took, since destroying a mutex that is still locked is
    // undefined.
    rast.GetContext().m_output_mutex.unlock();
}

TEST(RasterizerSettings, ReleaseRenderMemoryEmptiesTheWorkState) {
    BuiltInRasterizer rast;
    PageRenderContext& ctx = rast.GetContext();
    // From here to the release call, each piece of work state is filled first, so that finding it
    // empty afterwards means it was released and not that it was unused.
    PushRenderTfmMatrix(ctx, Common::Matrix2D());
    ctx.m_work_a.assign(100, 1);
    ctx.m_scratch_a.assign(100, 1);
    ctx.m_glyph_coords.assign(100, 1);
    ctx.m_ras.Cells().Line(128, 0, 128, 10 * 256);
    // The test does not free this block: GiveBack hands it over to the spare list, together with
    // its size.
    ctx.m_spare_group_layers.GiveBack(static_cast<UInt8*>(std::calloc(4096, 1)), 4096);
    ctx.AllocateOutputImage(10, 10, 4);
    ctx.m_image_valid = true;
    // The address is just a non-null marker to be cleared; the cast pointer is not dereferenced in
    // this test.
    ctx.mp_paint->mp_paint = reinterpret_cast<SDF::Obj*>(&rast);
    rast.ReleaseRenderMemory();
    EXPECT_TRUE(ctx.m_render_transforms.empty());
    EXPECT_TRUE(ctx.m_work_a.empty());
    EXPECT_TRUE(ctx.m_scratch_a.empty());
    // Scratch is freed, not only emptied.
    EXPECT_EQ(ctx.m_glyph_coords.capacity(), 0u);
    // Asks for the bytes held and not the number of cells, so a store that was reset but kept its
    // buffers would fail.
    EXPECT_EQ(ctx.m_ras.Cells().ScratchBytes(), 0u);
    EXPECT_EQ(ctx.m_spare_group_layers.Count(), 0u);
    EXPECT_EQ(ctx.m_output_image.GetData(), nullptr);
    EXPECT_FALSE(ctx.m_image_valid);
    // The paint object itself must still exist after the release, with its inner pointer cleared.
    // ASSERT protects the dereference that follows.
    ASSERT_NE(ctx.mp_paint, nullptr);
    EXPECT_EQ(ctx.mp_paint->mp_paint, nullptr);
}

TEST(RasterizerSettings, ElementIdsOfTheLastAnalysis) {
    BuiltInRasterizer rast;
    PageRenderContext& ctx = rast.GetContext();
    // Ids are stored row by row, so the index is y * width + x. With width 3, (1, 0) is index 1,
    // holding 4, and (0, 1) is index 3, holding 6. The six ids make two rows.
    ctx.m_output_width = 3;
    ctx.m_element_ids = {-1, 4, 5, 6, 7, 8};
    EXPECT_EQ(rast.GetElementIdAt(1, 0), 4);
    EXPECT_EQ(rast.GetElementIdAt(0, 1), 6);
    // This -1 is the stored value of the first entry, so a caller cannot tell it from the -1 given
    // for a position outside the array, such as (0, 2) at index 6.
    EXPECT_EQ(rast.GetElementIdAt(0, 0), -1);
    // Outside the array there is nothing to read.
    EXPECT_EQ(rast.GetElementIdAt(0, 2), -1);
    EXPECT_EQ(rast.GetElementIdAt(-1, 0), -1);

    Int8 states[2] = {1, -2};
    ctx.mp_element_states = states;
    ctx.m_z_id = 1;
    const Int8* got = nullptr;
    Int32 z_id = 0;
    rast.GetElementStates(got, z_id);
    // The getter hands out the context's own pointer and not a copy, so the states are valid only
    // as long as the array behind it.
    EXPECT_EQ(got, states);
    EXPECT_EQ(z_id, 1);
}

}  // namespace
}  // namespace kzr::PDF
