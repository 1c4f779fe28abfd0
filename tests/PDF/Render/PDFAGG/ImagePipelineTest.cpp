// The image pipeline end to end with a recording slice renderer: serial and
// parallel runs draw the same rows and build the same levels, failures of a
// stage reach the caller as thrown and end the image cleanly, a decode error
// draws what was read, a cancel stops the stages, a fully cached image is
// drawn from its level store alone, seams go by the slices' places in the
// image whatever the order they are drawn in, placements without area draw
// nothing, and a slice is drawn only once the slice below it is built.
#include "PDF/Render/PDFAGG/ImagePipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include "Common/Exception.h"
#include "Filters/StridedBitmapFilter.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSliceTestSupport.h"
#include "PDF/Render/PDFAGG/ImageLevels.h"
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"
#include "PixFmtTestPage.h"

namespace kzr::PDF::parallel_pipeline {
namespace {

using testing::HandPlan;
using testing::MakePatternImage;
using testing::PatternSample;

struct Drawn {
    UInt32 first_row = 0;  // at full resolution
    UInt32 rows = 0;
    std::vector<UInt8> bytes;  // plane 0's rows, without the stride's padding
    std::array<Int32, 4> edges{};
    bool operator<(const Drawn& o) const { return first_row < o.first_row; }
    bool operator==(const Drawn& o) const { return first_row == o.first_row && rows == o.rows && bytes == o.bytes; }
};

struct DrawLog {
    std::mutex mutex;
    std::vector<Drawn> slices;
    // Runs on the drawing thread after each slice is recorded, under the
    // log's lock; may throw.
    std::function<void(const Drawn&)> after;

    std::vector<Drawn> Sorted() {
        std::vector<Drawn> out = slices;
        std::sort(out.begin(), out.end());
        return out;
    }
};

class RecordingRenderer : public ImageSliceRenderer {
public:
    explicit RecordingRenderer(DrawLog& log) : m_log(log) {}
    Int32 RenderSlice(const PDF::ImageSlice& slice, const double quad[8], const Int32 edges[4]) override {
        const SourceBitmap& p = slice.m_plane0;
        Drawn d;
        d.first_row = p.m_first_row << p.m_level;
        d.rows = p.m_rows;
        const UInt64 row_bytes = static_cast<UInt64>(p.m_width) * p.m_channels;
        for (UInt32 r = 0; r < p.m_rows; ++r) d.bytes.insert(d.bytes.end(), p.mp_rows + r * p.m_stride,
                                                              p.mp_rows + r * p.m_stride + row_bytes);
        std::copy(edges, edges + 4, d.edges.begin());
        // The hook runs before any other slice is recorded.
        std::lock_guard<std::mutex> lock(m_log.mutex);
        m_log.slices.push_back(d);
        if (m_log.after) m_log.after(d);
        return 0;
    }

private:
    DrawLog& m_log;
};

// The level views of the test image: rows [first, end) of a level, in the
// level store when it has one.
LevelViewMaker ViewsOf(const CachedImage& image) {
    return [&image](UInt32 level, UInt32 first, UInt32 end) {
        SourceBitmap v;
        const UInt32 f = 1u << level;
        const UInt32 level_rows = static_cast<UInt32>(GetLevelSize(static_cast<UInt64>(image.m_height), level));
        const UInt32 first_l = first / f;
        const UInt32 end_l = std::min(static_cast<UInt32>(GetLevelSize(end, level)), level_rows);
        v.m_rows = end_l > first_l ? end_l - first_l : 0;
        v.m_width = static_cast<UInt32>(GetLevelSize(static_cast<UInt64>(image.m_width), level));
        v.m_channels = static_cast<UInt32>(image.m_output_channels);
        v.m_bits = 8;
        v.m_stride = GetLevelStride(image, level);
        if (image.m_level_store != nullptr)
            v.mp_rows = static_cast<const UInt8*>(image.m_level_store) + GetLevelStoreOffset(image, level, first_l * f);
        v.m_level = level;
        v.m_first_row = first_l;
        v.m_image_rows = level_rows;
        v.m_format = v.m_channels == 1 ? 32 : 4;
        return v;
    };
}

struct Draw {
    UInt32 tokens = 1;
    UInt32 rows = 4;
    const UInt8* cancel = nullptr;
    Common::Matrix2D pixel_matrix = Common::Matrix2D(1, 0, 0, 1, 0, 0);
    UInt32 level = 0;
    int option = 1;  // bit 0: the 2x2 box rule for the levels
    UInt32 overlap_rows = 0;  // rows above a slice read for the seam it paints
};

// One level drawn through the pixel matrix, filter size 1, no renderers yet.
ImageSliceRenderSetup SetupFor(const CachedImage& image, const Common::Matrix2D& pixel_matrix, UInt32 level) {
    ImageSliceRenderSetup setup;
    setup.m_geometry.m_height = static_cast<UInt32>(image.m_height);
    setup.m_geometry.m_width = static_cast<UInt32>(image.m_width);
    setup.m_geometry.m_level = level;
    setup.m_geometry.m_filter_size = 1.0;
    setup.m_geometry.m_pixel_matrix = pixel_matrix;
    setup.m_levels.m_level = level;
    setup.m_levels.m_upper_level = level;
    setup.m_make_view = ViewsOf(image);
    return setup;
}

// Plans by hand, builds the pipeline and runs it.
void DrawImage(CachedImage& image, LargeBufferPool& pool, DrawLog& log, const Draw& draw) {
    ImageSlicePlan plan = HandPlan(image, pool, draw.tokens, draw.rows);
    std::vector<std::unique_ptr<RecordingRenderer>> renderers;
    ImageSliceRenderSetup setup = SetupFor(image, draw.pixel_matrix, draw.level);
    setup.m_levels.m_overlap_rows = draw.overlap_rows;
    for (UInt32 i = 0; i < plan.m_tokens; ++i) {
        renderers.push_back(std::make_unique<RecordingRenderer>(log));
        setup.m_renderers.push_back(renderers.back().get());
    }
    ImagePipeline pipeline(image, plan, setup, draw.cancel, draw.option);
    EXPECT_TRUE(pipeline.IsAvailable());
    EXPECT_EQ(pipeline.GetTokenCount(), plan.m_tokens);
    pipeline.Run();
}

// A gray pattern image with levels 0 to 2 in a store of its own.
struct StoredImage {
    CachedImagePtr image;
    std::vector<UInt8> store;
    explicit StoredImage(int width, int height, int components = 1) {
        image = MakePatternImage(width, height, components);
        image->m_last_level = 2;
        store.assign(GetLevelStoreSize(*image) + 64, 0);
        // 64-byte aligned, as the pool gives it.
        UInt8* aligned = store.data() + (64 - reinterpret_cast<std::uintptr_t>(store.data()) % 64) % 64;
        image->m_level_store = aligned;
    }
    std::vector<UInt8> Levels() const {
        const auto* p = static_cast<const UInt8*>(image->m_level_store);
        return std::vector<UInt8>(p, p + GetLevelStoreSize(*image));
    }
};

std::vector<UInt8> PatternBytes(int width, UInt32 first, UInt32 rows) {
    std::vector<UInt8> out;
    for (UInt32 y = first; y < first + rows; ++y)
        for (int x = 0; x < width; ++x) out.push_back(PatternSample(x, static_cast<int>(y), 0));
    return out;
}

const UInt32 kWorkerCounts[] = {1, 2, 3, 4, 8};

// How many slices were drawn after the one of first_row, in drawing order.
UInt32 DrawnAfter(DrawLog& log, UInt32 first_row) {
    const auto it = std::find_if(log.slices.begin(), log.slices.end(),
                                 [first_row](const Drawn& d) { return d.first_row == first_row; });
    EXPECT_NE(it, log.slices.end()) << "row " << first_row << " was not drawn";
    return it == log.slices.end() ? 0 : static_cast<UInt32>(log.slices.end() - it - 1);
}

TEST(ImagePipeline, SerialAndParallelRunsDrawTheSameRows) {
    LargeBufferPool pool;
    StoredImage serial(37, 53);
    DrawLog serial_log;
    // Each slice but the first also reads the two rows above it, which the
    // slice before builds: they are there, whatever the order of the workers.
    Draw draw{1, 4};
    draw.overlap_rows = 2;
    DrawImage(*serial.image, pool, serial_log, draw);
    const std::vector<Drawn> expected = serial_log.Sorted();
    ASSERT_EQ(expected.size(), 14u);
    for (const Drawn& d : expected) EXPECT_EQ(d.bytes, PatternBytes(37, d.first_row, d.rows)) << d.first_row;
    EXPECT_EQ(expected.front().rows, 4u);
    EXPECT_EQ(expected.back().rows, 3u);
    // Level 1 pixel (0, 0) is the 2x2 box of the first two rows (aligned
    // rows: the block rule, an average of averages).
    const UInt8* level1 =
        static_cast<const UInt8*>(serial.image->m_level_store) + GetLevelStoreOffset(*serial.image, 1, 0);
    const auto avg = [](int x, int y) { return (x + y + 1) >> 1; };
    EXPECT_EQ(level1[0], avg(avg(PatternSample(0, 0, 0), PatternSample(0, 1, 0)),
                             avg(PatternSample(1, 0, 0), PatternSample(1, 1, 0))));

    for (UInt32 workers : kWorkerCounts) {
        pool.ReleaseAll();
        StoredImage parallel(37, 53);
        DrawLog log;
        draw.tokens = workers;
        DrawImage(*parallel.image, pool, log, draw);
        const std::vector<Drawn> drawn = log.Sorted();
        EXPECT_EQ(drawn, expected) << workers << " workers";
        for (size_t i = 0; i < drawn.size() && i < expected.size(); ++i)
            EXPECT_EQ(drawn[i].edges, expected[i].edges) << workers << " workers, slice " << i;
        EXPECT_EQ(parallel.Levels(), serial.Levels()) << workers << " workers";
    }
}

// A one-bit gray image of 19 x 16: bit (x, y) is set where (x + y) % 3 == 0.
CachedImagePtr OneBitImage(std::vector<UInt8>& packed) {
    packed.assign(3 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 19; ++x)
            if ((x + y) % 3 == 0) packed[3 * y + x / 8] |= static_cast<UInt8>(0x80 >> (x % 8));
    CachedImagePtr image = MakePatternImage(19, 16);
    image->m_raw_bits_per_comp = 1;
    image->m_flags = CachedImage::e_gray | CachedImage::e_one_bit;
    image->m_decode_filter = std::make_shared<testing::SliceSource>(packed);
    return image;
}

UInt8 OneBitValue(int x, int y) { return (x + y) % 3 == 0 ? 255 : 0; }

TEST(ImagePipeline, OneBitImages) {
    // Without a store: the rows are expanded through the bit table.
    for (UInt32 workers : {1u, 2u}) {
        LargeBufferPool pool;
        std::vector<UInt8> packed;
        CachedImagePtr image = OneBitImage(packed);
        DrawLog log;
        DrawImage(*image, pool, log, {workers, 4});
        const std::vector<Drawn> drawn = log.Sorted();
        ASSERT_EQ(drawn.size(), 4u);
        for (const Drawn& d : drawn)
            for (UInt32 r = 0; r < d.rows; ++r)
                for (int x = 0; x < 19; ++x)
                    ASSERT_EQ(d.bytes[r * 19 + x], OneBitValue(x, static_cast<int>(d.first_row + r))) << x;
    }

    // With a store of levels 0 and 1: level 0 keeps the packed rows, level
    // 1 is reduced from the expanded ones.
    for (UInt32 workers : {1u, 3u}) {
        LargeBufferPool pool;
        std::vector<UInt8> packed;
        CachedImagePtr image = OneBitImage(packed);
        image->m_last_level = 1;
        std::vector<UInt8> store(GetLevelStoreSize(*image) + 64, 0);
        image->m_level_store = store.data() + (64 - reinterpret_cast<std::uintptr_t>(store.data()) % 64) % 64;
        DrawLog log;
        Draw draw{workers, 4};
        draw.level = 1;
        DrawImage(*image, pool, log, draw);
        const auto* level0 = static_cast<const UInt8*>(image->m_level_store);
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(std::vector<UInt8>(level0 + 16 * y, level0 + 16 * y + 3),
                      std::vector<UInt8>(packed.begin() + 3 * y, packed.begin() + 3 * y + 3))
                << y;
        const std::vector<Drawn> drawn = log.Sorted();
        ASSERT_EQ(drawn.size(), 4u);
        // Level 1 pixel (0, 0): 255, 0 over 0, 0 (rows shorter than a block:
        // the scalar rule); the last one (column 18 alone) averages its
        // upper and lower pixel.
        EXPECT_EQ(drawn[0].bytes[0], (255 + 0 + 0 + 0) >> 2);
        EXPECT_EQ(drawn[0].bytes[9], (OneBitValue(18, 0) + OneBitValue(18, 1)) >> 1);
        EXPECT_EQ(drawn[0].bytes.size(), 2u * 10);
    }
}

TEST(ImagePipeline, LevelsWithoutTheBoxRuleTakeTheGeneralRoute) {
    // Slices of whole level blocks reduce as the whole image does.
    LargeBufferPool pool;
    StoredImage stored(37, 53);
    DrawLog log;
    Draw draw{2, 4};
    draw.option = 0;
    DrawImage(*stored.image, pool, log, draw);
    std::vector<UInt8> rows = testing::PatternRows(37, 53, 1);
    Filters::FilterPtr input = std::make_unique<Filters::StridedExtBufFilter>(rows.data(), 37, 37, 53);
    std::vector<UInt8> level1(Filters::GetHalfSizeLevel(37, 53, 1, false, 1).stride * 27);
    std::vector<UInt8> level2(Filters::GetHalfSizeLevel(37, 53, 1, false, 2).stride * 14);
    unsigned char* buffers[] = {level1.data(), level2.data()};
    Filters::BuildHalfSizeLevels(37, 53, 1, false, input, 1, 2, buffers);
    const auto* store = static_cast<const UInt8*>(stored.image->m_level_store);
    const UInt8* stored1 = store + GetLevelStoreOffset(*stored.image, 1, 0);
    const UInt8* stored2 = store + GetLevelStoreOffset(*stored.image, 2, 0);
    EXPECT_EQ(std::vector<UInt8>(stored1, stored1 + level1.size()), level1);
    EXPECT_EQ(std::vector<UInt8>(stored2, stored2 + level2.size()), level2);
}

TEST(ImagePipeline, ImageWithoutLevelStoreDrawsFromTheLevelBuffers) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(21, 18, 3);
    image->m_last_level = 1;
    DrawLog log;
    DrawImage(*image, pool, log, {1, 4});
    const std::vector<Drawn> drawn = log.Sorted();
    ASSERT_EQ(drawn.size(), 5u);
    for (const Drawn& d : drawn) {
        ASSERT_EQ(d.bytes.size(), d.rows * 21u * 3);
        // Converted to blue, green, red.
        for (UInt32 r = 0; r < d.rows; ++r) {
            const int y = static_cast<int>(d.first_row + r);
            const UInt8* px = d.bytes.data() + r * 21 * 3 + 5 * 3;
            EXPECT_EQ(px[0], PatternSample(5, y, 2)) << y;
            EXPECT_EQ(px[1], PatternSample(5, y, 1)) << y;
            EXPECT_EQ(px[2], PatternSample(5, y, 0)) << y;
        }
    }
}

// What a failing run leaves: the exception as thrown, the slices drawn
// before it, and a pool and image the next draw can use.
TEST(ImagePipeline, AStageThatThrowsEndsTheImage) {
    for (UInt32 workers : kWorkerCounts) {
        LargeBufferPool pool;
        StoredImage stored(16, 256);
        DrawLog log;
        log.after = [](const Drawn& d) {
            if (d.first_row == 20) Common::ReportText(KZR_SITE("false", "RenderSlice"), "renderer failed at row 20");
        };
        try {
            DrawImage(*stored.image, pool, log, {workers, 4});
            ADD_FAILURE() << "no error with " << workers << " workers";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "renderer failed at row 20") << workers;
        }
        // The failing slice was handed over; a serial run drew exactly the
        // slices up to it. (A parallel one also draws what other threads
        // take while the exception is on its way; the filter layer's test
        // shows that the run stops.)
        EXPECT_TRUE(std::any_of(log.slices.begin(), log.slices.end(), [](const Drawn& d) { return d.first_row == 20; }))
            << workers;
        if (workers == 1) {
            EXPECT_EQ(log.Sorted().size(), 6u);
        }

        // A foreign exception keeps its type.
        pool.ReleaseAll();
        StoredImage other(16, 64);
        DrawLog bad_alloc_log;
        bad_alloc_log.after = [](const Drawn& d) {
            if (d.first_row == 8) throw std::bad_alloc();
        };
        EXPECT_THROW(DrawImage(*other.image, pool, bad_alloc_log, {workers, 4}), std::bad_alloc) << workers;

        // The next image draws whole.
        pool.ReleaseAll();
        StoredImage next(16, 64);
        DrawLog next_log;
        DrawImage(*next.image, pool, next_log, {workers, 4});
        EXPECT_EQ(next_log.Sorted().size(), 16u) << workers;
    }
}

TEST(ImagePipeline, ConverterFailureKeepsItsMessage) {
    for (UInt32 workers : {1u, 3u}) {
        LargeBufferPool pool;
        StoredImage stored(16, 32);
        // Two output channels without a key: no converter makes them.
        stored.image->m_flags = 0;
        stored.image->m_output_channels = 2;
        DrawLog log;
        try {
            DrawImage(*stored.image, pool, log, {workers, 4});
            ADD_FAILURE() << "no error";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Image has no converter for its colour space");
        }
        EXPECT_TRUE(log.slices.empty());
    }
}

TEST(ImagePipeline, DecodeErrorDrawsTheRowsRead) {
    for (UInt32 workers : {1u, 2u, 4u}) {
        LargeBufferPool pool;
        // Row 13 breaks half-way: slice 12..15 is drawn with row 12, the
        // half of row 13 that came and a filled rest, and nothing after it.
        StoredImage stored(16, 64);
        stored.image->m_decode_filter = std::make_shared<testing::SliceSource>(testing::PatternRows(16, 64, 1),
                                                                               16 * 13 + 8);
        DrawLog log;
        DrawImage(*stored.image, pool, log, {workers, 4});
        const std::vector<Drawn> drawn = log.Sorted();
        ASSERT_EQ(drawn.size(), 4u) << workers;
        for (UInt32 i = 0; i < 3; ++i) EXPECT_EQ(drawn[i].bytes, PatternBytes(16, 4 * i, 4)) << workers;
        std::vector<UInt8> last = PatternBytes(16, 12, 2);
        last.resize(16 + 8);
        last.resize(4 * 16, 0xCF);
        EXPECT_EQ(drawn[3].bytes, last) << workers;
    }
}

TEST(ImagePipeline, CancelStopsTheStages) {
    for (UInt32 workers : kWorkerCounts) {
        LargeBufferPool pool;
        StoredImage stored(16, 64);
        UInt8 cancel = 0;
        DrawLog log;
        log.after = [&cancel](const Drawn& d) {
            if (d.first_row == 8) __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
        };
        DrawImage(*stored.image, pool, log, {workers, 4, &cancel});
        // Slices already past the test may still be drawn, no more than one
        // per other token.
        EXPECT_LE(DrawnAfter(log, 8), workers - 1) << workers;
        if (workers == 1) {
            EXPECT_EQ(log.Sorted().size(), 3u);
        }
    }
}

TEST(ImagePipeline, FullyCachedImageDrawsFromItsStoreAlone) {
    LargeBufferPool pool;
    StoredImage stored(37, 53);
    DrawLog first;
    DrawImage(*stored.image, pool, first, {2, 4});
    const std::vector<Drawn> expected = first.Sorted();
    MarkFullyCached(*stored.image);
    for (UInt32 workers : kWorkerCounts) {
        pool.ReleaseAll();
        DrawLog again;
        DrawImage(*stored.image, pool, again, {workers, 4});
        EXPECT_EQ(again.Sorted(), expected) << workers << " workers";
    }
}

TEST(ImagePipeline, PlacementsWithoutAreaDrawNothing) {
    const Common::Matrix2D placements[] = {
        Common::Matrix2D(0, 0, 0, 0, 0, 0),
        Common::Matrix2D(1, 2, 2, 4, 0, 0),  // singular
        Common::Matrix2D(1e300, 0, 0, 1e300, 0, 0),
        Common::Matrix2D(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0),
    };
    for (const Common::Matrix2D& m : placements) {
        for (UInt32 workers : {1u, 2u}) {
            LargeBufferPool pool;
            StoredImage stored(16, 32);
            DrawLog log;
            Draw draw{workers, 4};
            draw.pixel_matrix = m;
            DrawImage(*stored.image, pool, log, draw);
            EXPECT_TRUE(log.slices.empty()) << m.a << " " << m.b;
        }
    }
}

// Which slice paints a seam follows from the slices' places in the image,
// never from which of them a worker reached first: a seam painted from the
// other side lies elsewhere by the overlap, and where the seam crosses
// pixels (a turned image) their colour changes with the threads' timing.
TEST(ImagePipeline, SeamsGoByTheSliceOrderNotTheDrawingOrder) {
    LargeBufferPool pool;
    StoredImage stored(16, 12);
    MarkFullyCached(*stored.image);
    ImageSlicePlan plan = HandPlan(*stored.image, pool, 2, 4);
    const std::array<Int32, 4> first{kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeLeftToNeighbour,
                                     kSliceEdgeOutline};
    const std::array<Int32, 4> middle{kSliceEdgePaintsSeam, kSliceEdgeOutline, kSliceEdgeLeftToNeighbour,
                                      kSliceEdgeOutline};
    const std::array<Int32, 4> last{kSliceEdgePaintsSeam, kSliceEdgeOutline, kSliceEdgeOutline,
                                    kSliceEdgeOutline};
    const struct {
        const char* what;
        std::array<UInt32, 3> order;
    } orders[] = {{"in the image's order", {0, 1, 2}},
                  {"from the bottom up", {2, 1, 0}},
                  {"middle first", {1, 0, 2}},
                  {"middle last", {2, 0, 1}}};
    ImageSliceMipCreateFilter mip(1, plan);
    for (const auto& o : orders) {
        DrawLog log;
        RecordingRenderer renderer(log);
        ImageSliceRenderSetup setup = SetupFor(*stored.image, Common::Matrix2D(), 0);
        setup.m_renderers = {&renderer, &renderer};
        ImageSliceRenderFilter render(*stored.image, plan, setup, mip, nullptr);
        for (UInt32 index : o.order) ASSERT_TRUE(render.RenderSlice({index, index % 2, 4 * index, 4})) << o.what;
        ASSERT_EQ(log.slices.size(), 3u) << o.what;
        const std::vector<Drawn> drawn = log.Sorted();
        EXPECT_EQ(drawn[0].edges, first) << o.what;
        EXPECT_EQ(drawn[1].edges, middle) << o.what;
        EXPECT_EQ(drawn[2].edges, last) << o.what;
        EXPECT_EQ(render.GetSliceDoneRows(), (std::vector<Int32>{1, 5, 9})) << o.what;
        EXPECT_THROW(render.RenderSlice({3, 0, 12, 4}), std::out_of_range);
    }

    // One slice: the image's outline on all four sides.
    DrawLog log;
    RecordingRenderer renderer(log);
    ImageSliceRenderSetup setup = SetupFor(*stored.image, Common::Matrix2D(), 0);
    setup.m_renderers = {&renderer};
    ImageSlicePlan whole = HandPlan(*stored.image, pool, 1, 12);
    ImageSliceRenderFilter one(*stored.image, whole, setup, mip, nullptr);
    ASSERT_TRUE(one.RenderSlice({0, 0, 0, 12}));
    ASSERT_EQ(log.slices.size(), 1u);
    EXPECT_EQ(log.slices[0].edges, (std::array<Int32, 4>{4, 4, 4, 4}));
}

TEST(ImagePipeline, HugeImageDrawnSmallPlansWithinTheLimit) {
    // 100000 x 100000 gray into 10 device pixels: its levels come from the
    // placement, its plan stays within the plan limit and needs no store.
    CachedImagePtr image = MakePatternImage(1, 1);
    image->m_width = 100000;
    image->m_height = 100000;
    const Common::Matrix2D m(10, 0, 0, 10, 0, 0);
    ASSERT_TRUE(UpdateImageLevels(*image, m, 0));
    LargeBufferPool pool;
    ImageSlicePlan plan;
    PlanImageSlices(plan, *image, pool, m, 2);
    EXPECT_EQ(plan.m_tokens, 1u);
    EXPECT_LE(plan.m_total_bytes, kMaxImageSlicePlanBytes);
    EXPECT_GT(plan.m_slice_count, 1u);
    // A singular placement has no levels to choose and draws nothing.
    EXPECT_FALSE(UpdateImageLevels(*image, Common::Matrix2D(0, 0, 0, 0, 0, 0), 0));
}

// The scaled renderer's placement of the 12 x 40 test image: twice its width,
// sy times its height, 3 and 2 pixels from the page's corner.
struct ScaledPlacement {
    explicit ScaledPlacement(double sy)
        : m_sy(sy), m_bottom(2 + static_cast<Int32>(std::ceil(40 * sy))), m_box{3, 2, 27, m_bottom},
          m_x{2.0, 3.0, 3, 27}, m_y{sy, 2.0, 2, static_cast<uint32_t>(m_bottom)} {}
    int PageHeight() const { return m_bottom + 4; }
    Common::Matrix2D Matrix() const { return Common::Matrix2D(2, 0, 0, m_sy, 3, 2); }

    double m_sy;
    Int32 m_bottom;
    Int32 m_box[4];
    SampleAxis m_x;
    SampleAxis m_y;
};

// The pipeline with the scaled renderer drawing a gray image at twice its
// width and sy times its height: the page is the same however many slices
// are in flight, and the same as the image drawn in one slice.
std::vector<UInt8> DrawScaled(UInt32 tokens, UInt32 rows, double sy = 2.0) {
    LargeBufferPool pool;
    StoredImage stored(12, 40);
    stored.image->m_last_level = 0;
    const ScaledPlacement at(sy);
    testing::PixFmtTestPage page(30, at.PageHeight(), 3);
    const Int32* box = at.m_box;
    const SampleAxis& x = at.m_x;
    const SampleAxis& y = at.m_y;
    std::vector<std::unique_ptr<ImageSliceRenderers::SimpleScaledRenderer4>> renderers;
    ImageSlicePlan plan = HandPlan(*stored.image, pool, tokens, rows);
    ImageSliceRenderSetup setup = SetupFor(*stored.image, at.Matrix(), 0);
    setup.m_levels.m_overlap_rows = 1;
    const LevelViewMaker views = setup.m_make_view;
    setup.m_make_view = [views](UInt32 level, UInt32 first, UInt32 end) {
        SourceBitmap v = views(level, first, end);
        v.m_image_width = static_cast<Int32>(v.m_width);
        return v;
    };
    for (UInt32 i = 0; i < plan.m_tokens; ++i) {
        renderers.push_back(
            std::make_unique<ImageSliceRenderers::SimpleScaledRenderer4>(0x2, box, page.pf, x, y, 12, 40));
        setup.m_renderers.push_back(renderers.back().get());
    }
    ImagePipeline pipeline(*stored.image, plan, setup, nullptr, 1);
    pipeline.Run();
    return page.pixels;
}

TEST(ImagePipeline, ScaledRendererPaintsTheSamePageForAnySlicing) {
    // At 3.7 times the height the device rows just above a seam blend in
    // the source row below it.
    for (double sy : {2.0, 3.7}) {
        const std::vector<UInt8> whole = DrawScaled(1, 40, sy);
        EXPECT_NE(std::count(whole.begin(), whole.end(), 0), static_cast<long>(whole.size()));
        EXPECT_EQ(DrawScaled(1, 8, sy), whole) << sy;
        for (UInt32 workers : kWorkerCounts)
            EXPECT_EQ(DrawScaled(workers, 4, sy), whole) << workers << " workers, " << sy;
    }
}

// Serves the pattern rows, holding back those from byte `at` on until Open
// is called (or a second has passed, so that a pipeline that waits for
// these rows before drawing still ends).
class GatedSource : public testing::SliceSource {
public:
    GatedSource(std::vector<UInt8> data, UInt64 at) : SliceSource(std::move(data)), m_at(at) {}
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    UInt64 Process() override {
        if (m_served >= m_at) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_opened.wait_for(lock, std::chrono::seconds(1), [this] { return m_open; });
            m_open = true;
        }
        const UInt64 n = SliceSource::Process();
        m_served += n;
        return n;
    }

private:
    UInt64 m_at;
    UInt64 m_served = 0;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Draws through the scaled renderer; notes whether the level-0 row below each
// slice's rows, which the bilinear rows at its lower seam blend in, already
// held its pattern when the slice was drawn; opens the gate once it has drawn
// the image's first slice.
class ChecksTheRowBelow : public ImageSliceRenderer {
public:
    ChecksTheRowBelow(ImageSliceRenderer& inner, GatedSource& gate, std::atomic<int>& unbuilt)
        : m_inner(inner), m_gate(gate), m_unbuilt(unbuilt) {}
    Int32 RenderSlice(const PDF::ImageSlice& slice, const double quad[8], const Int32 edges[4]) override {
        const SourceBitmap& p = slice.m_plane0;
        const UInt32 below = p.m_first_row + p.m_rows;
        if (below < p.m_image_rows && PatternBytes(static_cast<int>(p.m_width), below, 1) !=
                                          std::vector<UInt8>(p.mp_rows + p.m_rows * p.m_stride,
                                                             p.mp_rows + p.m_rows * p.m_stride + p.m_width))
            ++m_unbuilt;
        const Int32 drawn = m_inner.RenderSlice(slice, quad, edges);
        if (p.m_first_row == 0) m_gate.Open();
        return drawn;
    }

private:
    ImageSliceRenderer& m_inner;
    GatedSource& m_gate;
    std::atomic<int>& m_unbuilt;
};

// The bilinear rows just above a slice's lower seam blend in the first row of
// the slice below, which that slice's level building writes: the first slice
// is drawn only once the second is built, even when the second's rows are
// read late.
TEST(ImagePipeline, ASliceIsDrawnOnlyOnceTheSliceBelowIsBuilt) {
    const double sy = 3.7;
    const std::vector<UInt8> whole = DrawScaled(1, 40, sy);
    for (UInt32 workers : {1u, 2u, 4u}) {
        LargeBufferPool pool;
        StoredImage stored(12, 40);
        stored.image->m_last_level = 0;
        // The rows of the second slice wait for the first to be drawn.
        auto gate = std::make_shared<GatedSource>(testing::PatternRows(12, 40, 1), 12 * 4);
        stored.image->m_decode_filter = gate;
        const ScaledPlacement at(sy);
        testing::PixFmtTestPage page(30, at.PageHeight(), 3);
        const Int32* box = at.m_box;
        const SampleAxis& x = at.m_x;
        const SampleAxis& y = at.m_y;
        std::atomic<int> unbuilt{0};
        std::vector<std::unique_ptr<ImageSliceRenderers::SimpleScaledRenderer4>> scaled;
        std::vector<std::unique_ptr<ChecksTheRowBelow>> renderers;
        ImageSlicePlan plan = HandPlan(*stored.image, pool, workers, 4);
        ImageSliceRenderSetup setup = SetupFor(*stored.image, at.Matrix(), 0);
        setup.m_levels.m_overlap_rows = 1;
        const LevelViewMaker views = setup.m_make_view;
        setup.m_make_view = [views](UInt32 level, UInt32 first, UInt32 end) {
            SourceBitmap v = views(level, first, end);
            v.m_image_width = static_cast<Int32>(v.m_width);
            return v;
        };
        for (UInt32 i = 0; i < plan.m_tokens; ++i) {
            scaled.push_back(
                std::make_unique<ImageSliceRenderers::SimpleScaledRenderer4>(0x2, box, page.pf, x, y, 12, 40));
            renderers.push_back(std::make_unique<ChecksTheRowBelow>(*scaled.back(), *gate, unbuilt));
            setup.m_renderers.push_back(renderers.back().get());
        }
        ImagePipeline pipeline(*stored.image, plan, setup, nullptr, 1);
        pipeline.Run();
        EXPECT_EQ(unbuilt.load(), 0) << workers << " workers: slices drawn before the row below them was built";
        EXPECT_EQ(page.pixels, whole) << workers << " workers";
    }
}

// Each draw waits for the other slice's draw to have started and notes
// whether it did: drawn in turn, the first never meets the other. The wait
// is long so that a loaded machine cannot make the two miss each other; it
// is only spent in full when the slices are drawn in turn.
class MeetsTheOtherSlice : public ImageSliceRenderer {
public:
    Int32 RenderSlice(const PDF::ImageSlice&, const double[8], const Int32[4]) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_present;
        m_arrived.notify_all();
        if (m_arrived.wait_for(lock, std::chrono::seconds(30), [this] { return m_present == 2; })) ++m_met;
        return 0;
    }
    int Met() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_met;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_present = 0;
    int m_met = 0;
};

// The last slice has no slice below it to wait for: with two tokens it is
// drawn at the same time as the slice before it, not after the run.
TEST(ImagePipeline, TheLastTwoSlicesAreDrawnAtOnce) {
    LargeBufferPool pool;
    StoredImage stored(12, 8);
    ImageSlicePlan plan = HandPlan(*stored.image, pool, 2, 4);
    ASSERT_EQ(plan.m_slice_count, 2u);
    MeetsTheOtherSlice renderer;
    ImageSliceRenderSetup setup = SetupFor(*stored.image, Common::Matrix2D(), 0);
    setup.m_renderers = {&renderer, &renderer};
    // On a machine (or an affinity mask) of one core the task library gives
    // the pipeline no second thread, and the slices are drawn in turn: let it
    // have two, as a machine of two cores would.
    const tbb::global_control two_threads(tbb::global_control::max_allowed_parallelism, 2);
    ImagePipeline pipeline(*stored.image, plan, setup, nullptr, 1);
    pipeline.Run();
    EXPECT_EQ(renderer.Met(), 2);
}

}  // namespace
}  // namespace kzr::PDF::parallel_pipeline
