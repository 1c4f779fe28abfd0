#pragma once
// Reading back image files the compressors and exporters write: the
// netpbm and libtiff command-line tools (independent readers) and PNM
// parsing of what they print.
#include <cstdint>
#include <string>
#include <vector>

#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::testing {

// A decoded PNM: one byte per sample (two, big-endian, when maxval > 255);
// PBM bitmaps become one byte per pixel, 1 = black.
struct Pnm {
    bool ok = false;
    int width = 0, height = 0, channels = 0, maxval = 0;
    std::vector<unsigned char> samples;
};

inline Pnm ParsePnm(const std::string& b) {
    Pnm p;
    if (b.size() < 3 || b[0] != 'P') return p;
    const char kind = b[1];
    std::size_t i = 2;
    auto number = [&]() {
        for (;;) {
            while (i < b.size() && std::isspace(static_cast<unsigned char>(b[i]))) ++i;
            if (i < b.size() && b[i] == '#') {
                while (i < b.size() && b[i] != '\n') ++i;
            } else {
                break;
            }
        }
        long v = 0;
        while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) v = v * 10 + (b[i++] - '0');
        return static_cast<int>(v);
    };
    p.width = number();
    p.height = number();
    p.maxval = kind == '4' ? 1 : number();
    ++i;  // the one whitespace byte before the raster
    p.channels = kind == '6' ? 3 : 1;
    const std::size_t count = static_cast<std::size_t>(p.width) * p.height * p.channels;
    if (kind == '4') {
        const std::size_t row = (static_cast<std::size_t>(p.width) + 7) / 8;
        if (b.size() < i + row * p.height) return p;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.samples.push_back((static_cast<unsigned char>(b[i + y * row + x / 8]) >> (7 - x % 8)) & 1);
    } else {
        const std::size_t bytes = count * (p.maxval > 255 ? 2 : 1);
        if (b.size() < i + bytes) return p;
        p.samples.assign(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + bytes));
    }
    p.ok = kind == '4' || kind == '5' || kind == '6';
    return p;
}

// Runs a netpbm converter (e.g. "pngtopnm") on the bytes; not ok when it
// failed.
inline Pnm ToolToPnm(const std::vector<std::string>& tool, const std::string& file_bytes) {
    support::ScratchDir dir("kzr-img");
    std::vector<std::string> argv = tool;
    argv.push_back(dir.Write("in", file_bytes));
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) return {};
    return ParsePnm(r.output);
}

// tiffdump's listing of the file's tags.
inline std::string TiffDump(const std::string& file_bytes) {
    support::ScratchDir dir("kzr-img");
    return support::RunCommand({"tiffdump", dir.Write("in.tif", file_bytes)}).output;
}

}  // namespace kzr::testing
