// HD Photo import: files encoded losslessly by JxrEncApp from pixel
// patterns of ours, described and decoded back to the pattern; damaged and
// truncated files; a colour profile given by the caller; files jxrlib
// crashes on, and the child process its decode runs in (Image/IsolatedCall).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/HDPhotoImage.h"
#include "Image/Image.h"
#include "Image/IsolatedCall.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

// Present only when a sanitizer runtime is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace kzr::Img {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kJxrW = 21, kJxrH = 13;

Bytes JxrDrain(Filters::Filter& f) {
    Filters::FilterReader reader(&f);
    Bytes out;
    ReadFilterToBuffer(reader, out, 4096);
    return out;
}

std::unique_ptr<Image> JxrImport(const std::string& file, Filters::FilterPtr profile = nullptr) {
    return Image::Create(std::make_unique<Filters::ExtBufInputFilter>(
                             reinterpret_cast<const UInt8*>(file.data()), file.size()),
                         std::move(profile), {});
}

// `channels` samples per pixel of 8 or 16 bits (big-endian), from a pattern.
std::string JxrPattern(int channels, int bits) {
    std::string s;
    for (int i = 0; i < kJxrW * kJxrH * channels; ++i) {
        const int v = (i * 37 + i / 7) % 256;
        if (bits == 16) s.push_back(char((v * 211) >> 8 & 0xFF));
        s.push_back(char(v));
    }
    return s;
}

std::string JxrFirstDifference(const Bytes& got, const std::string& want) {
    for (UInt64 i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != UInt8(want[i]))
            return "first difference at byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
                   std::to_string(UInt8(want[i]));
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

class HDPhotoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!support::HaveTool("JxrEncApp")) KZR_SKIP_MISSING("JxrEncApp (libjxr-tools)");
    }
    // Encodes the source file (written under `name`) with pixel format `format`.
    std::string Encode(const std::string& name, const std::string& source, const std::string& format,
                       const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {"JxrEncApp", "-i", m_dir.Write(name, source), "-o", m_dir.File("out.jxr"),
                                         "-c", format};
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_EQ(support::RunCommand(argv, support::ErrorOutput::e_discard).status, 0) << format;
        return support::ReadFile(m_dir.File("out.jxr"));
    }
    std::string Pnm(int channels, int bits, const std::string& pixels) {
        return std::string(channels == 3 ? "P6\n" : "P5\n") + std::to_string(kJxrW) + " " + std::to_string(kJxrH) +
               (bits == 16 ? "\n65535\n" : "\n255\n") + pixels;
    }
    // A 24-bit bottom-up BMP of the RGB pixels (rows padded to 4 bytes).
    std::string Bmp(const std::string& rgb) {
        const int bpp = 24, row = (kJxrW * bpp / 8 + 3) / 4 * 4;
        std::string body;
        for (int y = kJxrH - 1; y >= 0; --y) {
            for (int x = 0; x < kJxrW; ++x) {
                const std::string px = rgb.substr((UInt64(y) * kJxrW + x) * 3, 3);
                body += {px[2], px[1], px[0]};
            }
            body.append(row - kJxrW * bpp / 8, '\0');
        }
        auto le = [](UInt32 v, int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
            return s;
        };
        return "BM" + le(54 + body.size(), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(kJxrW, 4) + le(kJxrH, 4) +
               le(1, 2) + le(bpp, 2) + le(0, 4) + le(body.size(), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) + body;
    }
    support::ScratchDir m_dir;
};

TEST_F(HDPhotoFiles, FormatsDecodeToTheirPixels) {
    const std::string rgb = JxrPattern(3, 8), gray = JxrPattern(1, 8);
    const std::string rgb16 = JxrPattern(3, 16), gray16 = JxrPattern(1, 16);
    // The tools read 16-bit PNM samples in little-endian order: the file
    // holds each pair of bytes swapped.
    auto swapped = [](std::string s) {
        for (UInt64 i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
        return s;
    };
    const struct {
        const char* what;
        std::string name, source, format;
        UInt32 kind;
        int components, bits;
        std::string pixels;
    } cases[] = {
        {"24bppRGB", "in.ppm", Pnm(3, 8, rgb), "9", e_img_rgb, 3, 8, rgb},
        {"24bppBGR: RGB order out", "in.bmp", Bmp(rgb), "0", e_img_rgb, 3, 8, rgb},
        {"8bppGray", "in.pgm", Pnm(1, 8, gray), "2", e_img_gray, 1, 8, gray},
        {"16bppGray: big-endian", "in.pgm", Pnm(1, 16, swapped(gray16)), "3", e_img_gray, 1, 16, gray16},
        {"48bppRGB: big-endian", "in.ppm", Pnm(3, 16, swapped(rgb16)), "10", e_img_rgb, 3, 16, rgb16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = Encode(c.name, c.source, c.format);
        auto image = JxrImport(file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetImageType(), e_hdphoto_file);
        EXPECT_EQ(image->GetWidth(), UInt32(kJxrW));
        EXPECT_EQ(image->GetHeight(), UInt32(kJxrH));
        EXPECT_EQ(image->GetColorKind(), c.kind);
        EXPECT_EQ(image->GetComponents(), c.components);
        EXPECT_EQ(image->GetBitsPerComponent(), c.bits);
        EXPECT_FALSE(image->HasAlpha());
        const Bytes samples = JxrDrain(*image->GetSampleData());
        EXPECT_EQ(samples.size(), c.pixels.size());
        EXPECT_TRUE(std::string(samples.begin(), samples.end()) == c.pixels) << JxrFirstDifference(samples, c.pixels);
        // The file itself passes through as the encoded data.
        const Bytes encoded = JxrDrain(*image->GetEncodedData());
        EXPECT_TRUE(std::string(encoded.begin(), encoded.end()) == file);
        EXPECT_THROW(image->GetICCProfile(), Common::Exception);
    }
}

TEST_F(HDPhotoFiles, CallersProfileMakesTheImageICCBased) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
    Bytes profile(size);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, profile.data(), &size));
    cmsCloseProfile(srgb);
    const std::string rgb = JxrPattern(3, 8);
    auto image = JxrImport(Encode("in.ppm", Pnm(3, 8, rgb), "9"), MakeMemoryFilter(profile.data(), profile.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetColorKind(), e_img_iccbased);
    EXPECT_EQ(image->GetComponents(), 3);
    EXPECT_EQ(JxrDrain(*image->GetICCProfile()), profile);
    const Bytes samples = JxrDrain(*image->GetSampleData());
    EXPECT_TRUE(std::string(samples.begin(), samples.end()) == rgb);
}

TEST_F(HDPhotoFiles, DamagedAndTruncatedFilesFailOrKeepTheirSize) {
    const std::string file = Encode("in.ppm", Pnm(3, 8, JxrPattern(3, 8)), "9", {"-f"});
    // Cut anywhere: a clear report, or an image of the header's size whose
    // samples past the cut stay zero; never a read past the bytes given.
    int decoded = 0, refused = 0;
    for (UInt64 cut = 3; cut < file.size(); cut += std::max<UInt64>(1, file.size() / 40)) {
        SCOPED_TRACE(cut);
        const std::string head = file.substr(0, cut);
        try {
            auto image = JxrImport(head);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), UInt32(kJxrW));
            EXPECT_EQ(JxrDrain(*image->GetSampleData()).size(), UInt64(kJxrW) * kJxrH * 3);
            ++decoded;
        } catch (const Common::Exception&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
    // The signature alone, then junk: jxrlib refuses the stream.
    EXPECT_EQ(support::MessageOf([] { JxrImport(std::string("II\xBC\x01", 4) + std::string(60, 'x')); }),
              "Failed to attach stream to decoder\n");
}

TEST_F(HDPhotoFiles, ContainerValuesJxrlibWouldAssertOnAreRefused) {
    const std::string file = Encode("in.pgm", Pnm(1, 8, JxrPattern(1, 8)), "2");
    auto le = [&](UInt64 at, int n) {
        UInt32 v = 0;
        for (int i = n; i-- > 0;) v = (v << 8) | UInt8(file.at(at + i));
        return v;
    };
    const UInt64 ifd = le(4, 4), entries = le(ifd, 2);
    UInt64 orientation = 0;
    for (UInt64 i = 0; i < entries; ++i)
        if (le(ifd + 2 + 12 * i, 2) == 0xBC02) orientation = ifd + 2 + 12 * i;
    ASSERT_NE(orientation, 0u);
    const struct {
        const char* what;
        UInt64 at;
        std::string bytes;
    } cases[] = {
        {"orientation 8", orientation + 8, std::string("\x08\0\0\0", 4)},
        {"entry type 0", orientation + 2, std::string("\0\0", 2)},
        {"entry type 13", orientation + 2, std::string("\x0D\0", 2)},
        {"values past the end", orientation, std::string("\x02\xBC\x04\0\xFF\xFF\0\0", 8)},
        {"directory past the end", 4, std::string("\xF0\xFF\0\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = file;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_EQ(support::MessageOf([&] { JxrImport(bad); }), "Failed to attach stream to decoder\n");
    }
    // The last orientation (7) is still read.
    std::string turned = file;
    turned.replace(orientation + 8, 4, std::string("\x07\0\0\0", 4));
    EXPECT_NE(JxrImport(turned), nullptr);
}

// True when `pid` is neither running nor waiting to be reaped.
bool JxrChildGone(int pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Inputs the fuzzer found that crash jxrlib itself, whatever is checked
// before the decode (fuzz/crashers/HDPhotoImportFuzzer: one flag byte, 0,
// then the file).
TEST(HDPhotoCrashers, CrashInsideJxrlibCostsOnlyTheImport) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) KZR_SKIP_MISSING("the test data folder (KZR_TEST_DATA_DIR)");
    const std::filesystem::path crashers =
        std::filesystem::path(data) / ".." / ".." / "fuzz" / "crashers" / "HDPhotoImportFuzzer";
    const struct {
        const char* file;
        int signal;
    } cases[] = {
        {"jxrlib_significant_run", SIGSEGV},  // a wild read in DecodeSignificantRun
        {"jxrlib_lookup_divide", SIGFPE},     // a division by zero in initLookupTables
        {"jxrlib_null_fill", SIGSEGV},        // a memset of a null buffer in ImageStrDecDecode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = support::ReadFile((crashers / c.file).string());
        ASSERT_GT(input.size(), 1u);
        ASSERT_EQ(input[0], '\0');
        EXPECT_EQ(support::MessageOf([&] { JxrImport(input.substr(1)); }),
                  "The HD Photo data could not be decoded (the decoder ended on signal " + std::to_string(c.signal) +
                      ")");
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left behind";
    }
}

// What the parent makes of each way a child can end. Every child writes
// into an 8-byte answer; none may outlive the call.
TEST(HDPhotoIsolatedCall, EveryEndOfTheChildIsReportedAndReaped) {
    using Writer = IsolatedCall::Writer;
    const UInt64 eight = 0x0102030405060708u;
    IsolationLimits quick;
    quick.cpu_seconds = 1;
    quick.wall_seconds = 20;
    IsolationLimits waits = quick;
    waits.wall_seconds = 1;
    const struct {
        const char* what;
        IsolatedCall::Work work;
        IsolationLimits limits;
        std::string message;  // empty: the answer is read whole
    } cases[] = {
        {"finished", [&](Writer& w) { return w.Put(eight) ? 0 : 1; }, quick, ""},
        {"killed by a signal mid-answer",
         [](Writer& w) {
             w.Put(UInt32(1));
             raise(SIGSEGV);
             return 0;
         },
         quick, "(the decoder ended on signal 11)"},
        {"aborted", [](Writer&) -> int { std::abort(); }, quick, "(the decoder ended on signal 6)"},
        {"a non-zero exit", [](Writer&) { return 3; }, quick, "(the decoder ended with status 3)"},
        {"threw", [](Writer&) -> int { throw std::runtime_error("no"); }, quick, "(the decoder failed)"},
        {"a short answer",
         [](Writer& w) {
             w.Put(UInt32(1));
             return 0;
         },
         quick, "(its result ended early)"},
        {"a long answer",
         [&](Writer& w) {
             w.Put(eight);
             w.Put(eight);
             return 0;
         },
         quick, "(its result is longer than asked for)"},
        {"spinning: the CPU limit ends it",
         [](Writer&) {
             for (volatile UInt64 i = 0;; i = i + 1) {
             }
             return 0;
         },
         quick, "(the decoder ended on signal " + std::to_string(SIGXCPU) + ")"},
        {"waiting: the deadline ends it",
         [](Writer&) {
             for (;;) pause();
             return 0;
         },
         waits, "(no result within 1 s)"},
        {"a finished answer, then a crash",
         [&](Writer& w) {
             w.Put(eight);
             raise(SIGBUS);
             return 0;
         },
         quick, "(the decoder ended on signal " + std::to_string(SIGBUS) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int pid = 0;
        const std::string message = support::MessageOf([&] {
            IsolatedCall call(c.work, "The call failed", c.limits);
            pid = call.Pid();
            EXPECT_EQ(call.Get<UInt64>(), eight);
            call.Finish();
        });
        EXPECT_EQ(message, c.message.empty() ? "" : "The call failed " + c.message);
        EXPECT_TRUE(JxrChildGone(pid));
    }
    // A caller that stops reading early (it refused the answer) leaves no
    // child behind either.
    int pid = 0;
    {
        IsolatedCall call([](Writer&) { for (;;) pause(); return 0; }, "unused", waits);
        pid = call.Pid();
    }
    EXPECT_TRUE(JxrChildGone(pid));
}

// Under a sanitizer, a report in the child ends the child through its own
// death callback, not the one the parent installed (a fuzzer's writes a
// crash file): the status it leaves with says so.
TEST(HDPhotoIsolatedCall, SanitizerReportInTheChildEndsOnlyTheChild) {
    if (!__sanitizer_set_death_callback) GTEST_SKIP() << "built without sanitizers";
    __sanitizer_set_death_callback([] { _exit(3); });
    const std::string message = support::MessageOf([] {
        IsolatedCall call(
            [](IsolatedCall::Writer&) {
                volatile int past = 4;
                volatile char* bytes = new char[4];
                bytes[past] = 1;  // a heap overflow the sanitizer reports
                return 0;
            },
            "The call failed");
        call.Finish();
    });
    __sanitizer_set_death_callback(nullptr);
    EXPECT_EQ(message, "The call failed (the decoder failed a memory check)");
}

}  // namespace
}  // namespace kzr::Img
