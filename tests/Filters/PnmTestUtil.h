#pragma once
// Reading the binary PBM (P4), PGM (P5) and PPM (P6) files that the
// independent decoders write (pdfimages, jbig2dec, opj_decompress), comment
// lines included.
#include <cctype>
#include <cstdlib>
#include <string>

namespace kzr::Filters::testing {

struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;  // 0: not a binary PNM file
    int maxval = 0;    // 1 for PBM
    std::string pixels;
};

inline Pnm ReadPnm(const std::string& file) {
    Pnm p;
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < file.size() && (std::isspace(static_cast<unsigned char>(file[pos])) || file[pos] == '#')) {
            if (file[pos] == '#') {
                while (pos < file.size() && file[pos] != '\n') ++pos;
            } else {
                ++pos;
            }
        }
        const std::size_t start = pos;
        while (pos < file.size() && !std::isspace(static_cast<unsigned char>(file[pos]))) ++pos;
        return file.substr(start, pos - start);
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") return p;
    p.channels = magic == "P6" ? 3 : 1;
    p.width = std::atoi(token().c_str());
    p.height = std::atoi(token().c_str());
    p.maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
    if (pos < file.size()) p.pixels = file.substr(pos + 1);
    return p;
}

}  // namespace kzr::Filters::testing
