/*
 * Collects the parts written through iPartWriter in memory and reads finished parts back into
 * values a test can compare. A part is open from PartBegin until PartEnd or PartDiscard; what goes
 * through CurrentWriter meanwhile reaches the public map only at PartEnd. The two functions work
 * on such copies: one undoes the XOR on a font's first 32 bytes, the other expands a PNG to RGBA.
 * Unusable input shows as an empty result or a false ok.
 */
#pragma once
// Helpers of the resource tests: a package part writer into memory, the
// reading side of font obfuscation as a package consumer does it (the key
// from the part name's GUID, read from its last hex pair to its first), and
// PNG parts decoded by libpng.
#include <png.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Tesselink/PartWriter.h"

namespace kzr::tesselink::testing {

using Bytes = std::vector<unsigned char>;

class MemoryParts : public iPartWriter {
public:
    void PartBegin(const std::string& name) override {
        m_name = name;
        m_memory = std::make_unique<Filters::MemoryFilter>(1024, false);
        m_writer = std::make_unique<Filters::FilterWriter>(m_memory.get());
    }
    // Valid only while a part is open: m_writer is null before PartBegin and after PartEnd or
    // PartDiscard.
    Filters::FilterWriter& CurrentWriter() override { return *m_writer; }
    void PartEnd() override {
        // Flushed before the buffer is read, so that bytes still held by the writer are counted.
        // The writer then goes before the filter, whose raw pointer it was given.
        m_writer->Flush();
        const unsigned char* p = m_memory->GetBuffer();
        parts[m_name] = Bytes(p, p + m_memory->Count());
        order.push_back(m_name);
        m_writer.reset();
        m_memory.reset();
    }
    bool PartDiscard() override {
        m_writer.reset();
        m_memory.reset();
        ++discarded;
        return true;
    }

    std::map<std::string, Bytes> parts;
    std::vector<std::string> order;
    int discarded = 0;

private:
    std::string m_name;
    std::unique_ptr<Filters::MemoryFilter> m_memory;
    std::unique_ptr<Filters::FilterWriter> m_writer;
};

// The program of an obfuscated font part named part_name; empty when the
// name holds no 32 hex digits.
inline Bytes Deobfuscate(const std::string& part_name, Bytes bytes) {
    const std::size_t slash = part_name.rfind('/');
    const std::size_t dot = part_name.rfind('.');
    const std::string guid = part_name.substr(slash == std::string::npos ? 0 : slash + 1,
                                              dot == std::string::npos ? std::string::npos : dot - slash - 1);
    unsigned char key[16];
    // The first hex pair fills key[15] and the last key[0], so a name ending in 01020304 gives a
    // key starting 4, 3, 2, 1.
    int k = 15;
    for (std::size_t i = 0; i + 1 < guid.size() && k >= 0;) {
        if (guid[i] == '-') {
            ++i;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(guid[i])) ||
            !std::isxdigit(static_cast<unsigned char>(guid[i + 1]))) {
            return {};
        }
        key[k--] = static_cast<unsigned char>(std::stoi(guid.substr(i, 2), nullptr, 16));
        i += 2;
    }
    // k is still 0 or more when fewer than 16 pairs were found.
    if (k >= 0 || bytes.size() <= 32) return {};
    for (int i = 0; i < 32; ++i) bytes[i] ^= key[i % 16];
    return bytes;
}

struct Png {
    bool ok = false;
    unsigned width = 0, height = 0;
    Bytes rgba;           // 4 bytes a pixel
    double dpi_x = 0, dpi_y = 0;  // from pHYs, 0 without
    int color_type = -1, bit_depth = 0;
};

inline Png DecodePng(const Bytes& data) {
    Png out;
    // 33 bytes are the signature and the whole IHDR chunk, whose depth and colour type lie at 24
    // and 25. They are read here because libpng's simplified reader converts the pixels to RGBA.
    if (data.size() < 33 || std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return out;
    out.bit_depth = data[24];
    out.color_type = data[25];
    for (std::size_t p = 8; p + 12 <= data.size();) {
        const unsigned len = (data[p] << 24) | (data[p + 1] << 16) | (data[p + 2] << 8) | data[p + 3];
        if (std::memcmp(&data[p + 4], "pHYs", 4) == 0 && len == 9 && p + 17 <= data.size()) {
            const unsigned char* c = &data[p + 8];
            const double x = (c[0] << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
            const double y = (c[4] << 24) | (c[5] << 16) | (c[6] << 8) | c[7];
            // Unit 1 means pixels per metre: 3780 / 39.3701 is about 96.01 dpi.
            if (c[8] == 1) out.dpi_x = x / 39.3701, out.dpi_y = y / 39.3701;
        }
        p += 12 + static_cast<std::size_t>(len);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return out;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    // The size macro depends on the format, which therefore has to be set first.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return out;
}

}  // namespace kzr::tesselink::testing
