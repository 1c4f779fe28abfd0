// JPXEncode checked by an independent decoder: opj_decompress reads our JP2
// and JPX files back exactly when it decodes all twelve quality layers, and
// within a PSNR bound that rises with the layers when it stops earlier. And
// the other way round: files opj_compress makes (8 and 16 bits, reversible
// and irreversible) decode through JPXDecode to the samples opj_decompress
// gives, at 8 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DecodeTestUtil.h"
#include "PnmTestUtil.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters {
namespace {

using testing::DecodeAll;
using testing::Source;

constexpr int kEncW = 131, kEncH = 97;

// A smooth picture with some texture, so that the quality layers differ.
std::string EncPicture(int components) {
    std::string s;
    for (int y = 0; y < kEncH; ++y) {
        for (int x = 0; x < kEncW; ++x) {
            for (int c = 0; c < components; ++c) {
                const double v = 128 + 90 * std::sin((x + 11 * c) / 9.0) * std::cos((y - 5 * c) / 7.0) +
                                 ((x * 31 + y * 17 + c * 7) % 23) - 11;
                s.push_back(static_cast<char>(static_cast<int>(std::lround(std::fmin(255, std::fmax(0, v))))));
            }
        }
    }
    return s;
}

std::string EncEncode(const std::string& samples, int components, int color_code, bool jp2) {
    auto in = Source(samples, 500);
    FilterReader reader(in.get());
    return DecodeAll(*JPXEncode(reader, kEncW, kEncH, kEncW * components, color_code, components, jp2));
}

// The interleaved samples opj_decompress decodes, as PGX files (one per
// component); `layers` 0 for all. Four components are decoded one per run:
// all at once it would convert CMYK to RGB. Three go in one run, since the
// colour transform joins them.
std::string EncOpjSamples(const std::string& file, int components, int layers) {
    support::ScratchDir dir("kzr-jpxenc");
    const std::string in = dir.Write("in.jp2", file);
    const bool singly = components == 4;
    std::vector<std::string> planes;
    for (int c = 0; c < components; ++c) {
        if (c == 0 || singly) {
            std::vector<std::string> argv = {"opj_decompress", "-i", in, "-o", dir.File("r" + std::to_string(c) + ".pgx")};
            if (singly) argv.insert(argv.end(), {"-c", std::to_string(c)});
            if (layers > 0) argv.insert(argv.end(), {"-l", std::to_string(layers)});
            if (support::RunCommand(argv, support::ErrorOutput::e_discard).status != 0) return "";
        }
        const std::string name = singly ? "r" + std::to_string(c) + "_0.pgx" : "r0_" + std::to_string(c) + ".pgx";
        const std::string pgx = support::ReadFile(dir.File(name));
        const std::size_t eol = pgx.find('\n');
        if (eol == std::string::npos || pgx.size() - eol - 1 != std::size_t{kEncW} * kEncH) return "";
        planes.push_back(pgx.substr(eol + 1));
    }
    std::string out;
    for (std::size_t i = 0; i < planes[0].size(); ++i)
        for (const std::string& p : planes) out.push_back(p[i]);
    return out;
}

double EncPSNR(const std::string& a, const std::string& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// The brand of the file type box, which follows the 12-byte signature box.
std::string EncBrand(const std::string& file) { return file.size() < 24 ? "" : file.substr(20, 4); }

TEST(JPXEncodeOpjTest, OpjDecompressReadsOurFiles) {
    if (!support::HaveTool("opj_decompress")) KZR_SKIP_MISSING("opj_decompress (libopenjp2-tools)");
    struct Case {
        const char* name;
        int components;
        int color_code;
        bool jp2;
    } const cases[] = {
        {"gray jp2", 1, 0, true}, {"gray jpx", 1, 0, false}, {"rgb jp2", 3, 2, true},
        {"rgb jpx", 3, 2, false}, {"cmyk jp2", 4, 4, true},  {"cmyk jpx", 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string samples = EncPicture(c.components);
        const std::string file = EncEncode(samples, c.components, c.color_code, c.jp2);
        EXPECT_EQ(EncBrand(file), c.jp2 ? "jp2 " : "jpx ");
        EXPECT_EQ(file.find("rreq") != std::string::npos, !c.jp2);
        // Our own decoder reads either file as it was written.
        JPXImageProperties p;
        ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(Source(file), 0, p));
        EXPECT_EQ(p.color_code, c.components == 1 ? e_jpx_gray : c.components == 3 ? e_jpx_srgb : e_jpx_cmyk);
        JPXDecode ours(Source(file), c.components, false, 8, false);
        EXPECT_TRUE(DecodeAll(ours) == samples);

        // All layers: lossless.
        EXPECT_TRUE(EncOpjSamples(file, c.components, 0) == samples);
        // Fewer layers: lossy, better with every few layers, never exact
        // before the last.
        double previous = 0;
        for (int layers : {1, 4, 8, 11}) {
            SCOPED_TRACE(layers);
            const std::string theirs = EncOpjSamples(file, c.components, layers);
            ASSERT_EQ(theirs.size(), samples.size());
            const double psnr = EncPSNR(samples, theirs);
            EXPECT_GT(psnr, previous);
            EXPECT_TRUE(std::isfinite(psnr));
            previous = psnr;
        }
        // Eleven layers are near the samples, one is a rough picture.
        EXPECT_GE(previous, 40.0);
        EXPECT_GE(EncPSNR(samples, EncOpjSamples(file, c.components, 1)), 12.0);
    }
}

// A PGM (one component) or PPM (three) of `bits` per sample, big-endian
// above 8 bits as the format has it; the samples it holds at 8 bits (the
// top bits) go to `top`.
std::string EncPnm(int components, int bits, std::string& top) {
    const int max = (1 << bits) - 1;
    std::string data;
    top.clear();
    for (int y = 0; y < kEncH; ++y) {
        for (int x = 0; x < kEncW; ++x) {
            for (int c = 0; c < components; ++c) {
                const int v = ((x * 977 + y * 1543 + c * 20011) * (bits > 8 ? 37 : 1)) % (max + 1);
                if (bits > 8) data.push_back(static_cast<char>(v >> 8));
                data.push_back(static_cast<char>(v & 0xFF));
                top.push_back(static_cast<char>(v >> (bits - 8)));
            }
        }
    }
    return std::string(components == 1 ? "P5\n" : "P6\n") + std::to_string(kEncW) + " " + std::to_string(kEncH) + "\n" +
           std::to_string(max) + "\n" + data;
}

TEST(JPXEncodeOpjTest, FilesOfOpjCompressDecodeAsOpjDecompressDecodesThem) {
    if (!support::HaveTool("opj_compress") || !support::HaveTool("opj_decompress")) {
        KZR_SKIP_MISSING("opj_compress and opj_decompress (libopenjp2-tools)");
    }
    struct Case {
        const char* name;
        int components;
        int bits;
        std::vector<std::string> options;  // of opj_compress
        bool lossless;
    } const cases[] = {
        {"gray 8 reversible", 1, 8, {}, true},
        {"rgb 8 reversible", 3, 8, {}, true},
        {"gray 16 reversible", 1, 16, {}, true},
        {"rgb 16 reversible", 3, 16, {}, true},
        {"gray 8 irreversible", 1, 8, {"-I", "-r", "12"}, false},
        {"rgb 8 irreversible", 3, 8, {"-I", "-r", "12"}, false},
        {"rgb 16 irreversible", 3, 16, {"-I", "-r", "12"}, false},
        {"raw codestream", 3, 8, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScratchDir dir("kzr-jpxenc");
        std::string top;
        const std::string pnm = dir.Write(c.components == 1 ? "in.pgm" : "in.ppm", EncPnm(c.components, c.bits, top));
        const bool raw = std::string(c.name) == "raw codestream";
        const std::string coded = dir.File(raw ? "out.j2k" : "out.jp2");
        std::vector<std::string> argv = {"opj_compress", "-i", pnm, "-o", coded};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const support::CommandResult made = support::RunCommand(argv, support::ErrorOutput::e_discard);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string file = support::ReadFile(coded);
        const std::string back = dir.File(c.components == 1 ? "back.pgm" : "back.ppm");
        const support::CommandResult r =
            support::RunCommand({"opj_decompress", "-i", coded, "-o", back}, support::ErrorOutput::e_discard);
        ASSERT_EQ(r.status, 0) << r.output;
        const testing::Pnm theirs = testing::ReadPnm(support::ReadFile(back));
        ASSERT_EQ(theirs.channels, c.components);
        std::string theirs8;  // at 8 bits, as we give them
        for (std::size_t i = 0; i < theirs.pixels.size(); i += c.bits > 8 ? 2 : 1) theirs8.push_back(theirs.pixels[i]);

        JPXImageProperties p;
        ASSERT_TRUE(JPXDecode::GetImagePropertiesWithOffset(Source(file), 0, p));
        EXPECT_EQ(p.bits_per_component, c.bits);
        EXPECT_EQ(p.color_code, raw ? e_jpx_raw : c.components == 1 ? e_jpx_gray : e_jpx_srgb);
        JPXDecode ours(Source(file), c.components, false, 8, false);
        EXPECT_EQ(DecodeAll(ours), theirs8);
        if (c.lossless) EXPECT_EQ(theirs8, top);
    }
}

}  // namespace
}  // namespace kzr::Filters
