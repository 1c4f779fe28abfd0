// Straight alpha of a page buffer: the worked pixels, every colour and alpha
// against the division done in doubles, both pixel sizes and row orders,
// the sizes left alone, and the wait on the output mutex.
#include "PDF/Font/RenderBufferAlpha.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::PDF {
namespace {

void Unpremultiply(std::vector<UInt8>& bytes, Int32 width, Int32 height, Int64 stride, Int32 size)
{
    std::mutex m;
    UInt8 request = 0;
    UnpremultiplyBuffer({bytes.data(), width, height, stride, size}, m, request);
    EXPECT_EQ(request, 0);
}

TEST(UnpremultiplyBuffer, WorkedPixels)
{
    struct Case {
        const char* what;
        std::vector<UInt8> in, out;
    };
    for (const Case& c : {
             Case{"alpha 128", {0x80, 0x40, 0x20, 0x80}, {0xFF, 0x7F, 0x3F, 0x80}},
             Case{"colour above alpha wraps", {0xC0, 0x00, 0x01, 0x80}, {0x7E, 0x00, 0x01, 0x80}},
             Case{"alpha 0 kept", {0x80, 0x40, 0x20, 0x00}, {0x80, 0x40, 0x20, 0x00}},
             Case{"alpha 255 kept", {0x80, 0x40, 0x20, 0xFF}, {0x80, 0x40, 0x20, 0xFF}},
             Case{"five bytes", {0x80, 0x40, 0x20, 0x10, 0x80}, {0xFF, 0x7F, 0x3F, 0x1F, 0x80}},
         }) {
        std::vector<UInt8> bytes = c.in;
        const Int32 size = Int32(bytes.size());
        Unpremultiply(bytes, 1, 1, size, size);
        EXPECT_EQ(bytes, c.out) << c.what;
    }
}

// Every colour byte against every alpha, in rows with padding, for both
// pixel sizes and both signs of the stride.
TEST(UnpremultiplyBuffer, AllColoursAndAlphas)
{
    for (Int32 size : {4, 5}) {
        for (Int64 sign : {1, -1}) {
            const Int32 width = 256, height = 256;
            const Int64 row = Int64(width) * size + 3;
            std::vector<UInt8> bytes(std::size_t(row * height), 0xAB);
            for (Int32 a = 0; a < height; ++a)
                for (Int32 c = 0; c < width; ++c) {
                    UInt8* p = &bytes[std::size_t(a * row + c * size)];
                    for (Int32 k = 0; k + 1 < size; ++k) p[k] = UInt8(c + k * 37);
                    p[size - 1] = UInt8(a);
                }
            const std::vector<UInt8> original = bytes;
            Unpremultiply(bytes, width, height, sign * row, size);
            for (Int32 a = 0; a < height; ++a)
                for (Int32 c = 0; c < width; ++c) {
                    const std::size_t at = std::size_t(a * row + c * size);
                    for (Int32 k = 0; k + 1 < size; ++k) {
                        const UInt32 v = original[at + k];
                        const UInt32 want = (a == 0 || a == 255) ? v : UInt32(std::floor(v * 255.0 / a)) % 256u;
                        ASSERT_EQ(bytes[at + k], want) << "size " << size << " colour " << v << " alpha " << a;
                    }
                    ASSERT_EQ(bytes[at + size - 1], a);
                }
            for (Int32 a = 0; a < height; ++a)
                for (Int64 i = Int64(width) * size; i < row; ++i) ASSERT_EQ(bytes[std::size_t(a * row + i)], 0xAB);
        }
    }
}

TEST(UnpremultiplyBuffer, OtherPixelSizesAreLeftAlone)
{
    for (Int32 size : {1, 2, 3, 6}) {
        std::vector<UInt8> bytes(std::size_t(size * 2), 0x40);
        for (Int32 i = size - 1; i < size * 2; i += size) bytes[std::size_t(i)] = 0x80;
        const std::vector<UInt8> original = bytes;
        Unpremultiply(bytes, 2, 1, size * 2, size);
        EXPECT_EQ(bytes, original) << size << " bytes per pixel";
    }
}

// While another thread holds the output mutex the conversion waits with
// the request flag raised, and lowers it once it has the mutex.
TEST(UnpremultiplyBuffer, WaitsForTheOutputMutex)
{
    std::mutex m;
    UInt8 request = 0;
    std::vector<UInt8> bytes = {0x80, 0x40, 0x20, 0x80};
    std::unique_lock<std::mutex> held(m);
    std::thread worker([&] { UnpremultiplyBuffer({bytes.data(), 1, 1, 4, 4}, m, request); });
    bool raised = false;
    for (int i = 0; i < 20000 && !raised; ++i) {
        raised = __atomic_load_n(&request, __ATOMIC_RELAXED) != 0;
        if (!raised) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(bytes[0], 0x80) << "converted without the mutex";
    held.unlock();
    worker.join();
    EXPECT_EQ(request, 0);
    EXPECT_EQ(bytes[0], 0xFF);
}

}  // namespace
}  // namespace kzr::PDF
