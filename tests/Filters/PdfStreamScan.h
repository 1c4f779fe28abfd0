#pragma once
// Test helpers over the development corpus of PDF files (found by
// CorpusManifest.h, or bench/CorpusBench.h): its files, and the raw data of
// every "stream ... endstream" run found by a plain byte scan (no parsing:
// damaged files and non-Flate data included). Shared by the Flate corpus test
// and bench/FlateBench.cpp.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "Filters/ExtBufInputFilter.h"

namespace kzr::Filters::testing {

// Every *.pdf below the folder, sorted.
inline std::vector<std::filesystem::path> PdfFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (e.is_regular_file() && ext == ".pdf") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The bytes between each "stream" keyword followed by CR LF or LF and the
// next "endstream".
inline std::vector<std::string_view> StreamRuns(std::string_view pdf) {
    std::vector<std::string_view> runs;
    std::size_t at = 0;
    for (;;) {
        const std::size_t key = pdf.find("stream", at);
        if (key == std::string_view::npos) break;
        at = key + 6;
        if (key >= 3 && pdf.substr(key - 3, 3) == "end") continue;
        std::size_t start;
        if (pdf.substr(at, 2) == "\r\n")
            start = at + 2;
        else if (pdf.substr(at, 1) == "\n")
            start = at + 1;
        else
            continue;
        const std::size_t end = pdf.find("endstream", start);
        if (end == std::string_view::npos) break;
        runs.push_back(pdf.substr(start, end - start));
        at = end + 9;
    }
    return runs;
}

// An input filter over bytes that outlive it, read in place.
inline FilterPtr MemorySource(std::string_view bytes) {
    return std::make_unique<ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// zlib's own inflate of everything it can decode from `data`, stopping once
// `cap` bytes are out (more may be returned): the reference for FlateDecode.
// `ended` tells whether the compressed stream reached its proper end. The
// output goes into `out`, which keeps its capacity from call to call.
inline void PlainInflate(std::string_view data, std::size_t cap, std::string& out, bool* ended = nullptr) {
    out.clear();
    if (ended) *ended = false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    unsigned char chunk[65536];
    int result;
    do {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        result = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(chunk), sizeof chunk - zs.avail_out);
    } while (result == Z_OK && (zs.avail_out == 0 || zs.avail_in != 0) && out.size() < cap);
    if (ended) *ended = result == Z_STREAM_END;
    inflateEnd(&zs);
}

}  // namespace kzr::Filters::testing
