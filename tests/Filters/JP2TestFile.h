#pragma once
// JP2 files for tests whose header boxes say what a test needs: the
// codestream of our reversible encoder (so every sample comes back exactly)
// in a signature, file-type, header (image header, enumerated colour space,
// channel definitions) and codestream box written here; and the planes
// opj_decompress makes of such a file, the independent decoding they are
// checked against.
#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters::testing {

// One entry of a channel definition box: type 0 colour, 1 opacity, 2
// premultiplied opacity; association 0 the whole image, n colour n.
struct ChannelDefinition {
    int channel;
    int type;
    int assoc;
};

inline std::string BigEndian(UInt32 v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

inline std::string JP2Box(const char* type, const std::string& payload) {
    return BigEndian(static_cast<UInt32>(8 + payload.size()), 4) + type + payload;
}

// The codestream of interleaved 8-bit samples, coded reversibly.
inline std::string ReversibleCodestream(const std::string& samples, int width, int height, int components) {
    MemoryFilter source(samples.size() + 1, false);
    {
        FilterWriter writer(&source);
        writer.WriteBuffer(reinterpret_cast<const UInt8*>(samples.data()), samples.size());
        writer.Flush();
    }
    source.SetAsInputFilter();
    FilterReader reader(&source);
    std::unique_ptr<MemoryFilter> coded = JPXEncode(reader, width, height, width * components, 0, components, true);
    FilterReader coded_reader(coded.get());
    std::string jp2;
    unsigned char chunk[4096];
    for (UInt64 n; (n = coded_reader.Read(chunk, sizeof chunk)) > 0;) jp2.append(reinterpret_cast<char*>(chunk), n);
    const std::size_t at = jp2.find("jp2c");
    return at == std::string::npos ? std::string() : jp2.substr(at + 4);
}

// A JP2 file of those samples with the enumerated colour space (16 sRGB,
// 17 grey, 12 CMYK) and the channel definitions (no cdef box when empty).
inline std::string MakeJP2(const std::string& samples, int width, int height, int components, int enum_cs,
                           const std::vector<ChannelDefinition>& cdef) {
    std::string header = JP2Box("ihdr", BigEndian(static_cast<UInt32>(height), 4) +
                                            BigEndian(static_cast<UInt32>(width), 4) +
                                            BigEndian(static_cast<UInt32>(components), 2) + std::string("\x07\x07\0\0", 4));
    header += JP2Box("colr", std::string("\x01\0\0", 3) + BigEndian(static_cast<UInt32>(enum_cs), 4));
    if (!cdef.empty()) {
        std::string entries = BigEndian(static_cast<UInt32>(cdef.size()), 2);
        for (const ChannelDefinition& d : cdef) {
            entries += BigEndian(static_cast<UInt32>(d.channel), 2) + BigEndian(static_cast<UInt32>(d.type), 2) +
                       BigEndian(static_cast<UInt32>(d.assoc), 2);
        }
        header += JP2Box("cdef", entries);
    }
    return std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + JP2Box("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12)) +
           JP2Box("jp2h", header) + JP2Box("jp2c", ReversibleCodestream(samples, width, height, components));
}

// The planes of a small test image, red, green, blue and opacity: red
// across, green down, blue constant, the opacity opaque on the left half,
// clear above and half below on the right.
inline std::vector<std::string> RGBAPlanes(int width, int height) {
    std::vector<std::string> planes(4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            planes[0].push_back(static_cast<char>(x * 255 / (width - 1)));
            planes[1].push_back(static_cast<char>(y * 255 / (height - 1)));
            planes[2].push_back(static_cast<char>(0x80));
            planes[3].push_back(static_cast<char>(x < width / 2 ? 255 : (y < height / 2 ? 0 : 128)));
        }
    }
    return planes;
}
enum Plane { e_red = 0, e_green = 1, e_blue = 2, e_opacity = 3 };

// The JP2 file of those planes coded as components in the order of
// `layout` (plane numbers), with the channel definitions.
inline std::string PlanesJP2(const std::vector<std::string>& planes, const std::vector<int>& layout, int width,
                             int height, const std::vector<ChannelDefinition>& cdef) {
    std::vector<std::string> coded;
    for (int plane : layout) coded.push_back(planes[static_cast<std::size_t>(plane)]);
    std::string samples;
    for (std::size_t i = 0; i < coded[0].size(); ++i)
        for (const std::string& p : coded) samples.push_back(p[i]);
    return MakeJP2(samples, width, height, static_cast<int>(layout.size()), 16, cdef);
}

// Interleaved samples from planes of one byte per pixel, in the order given.
inline std::string Interleave(const std::vector<std::string>& planes) {
    std::string out;
    if (planes.empty()) return out;
    for (std::size_t i = 0; i < planes[0].size(); ++i)
        for (const std::string& p : planes) out.push_back(p[i]);
    return out;
}

// The planes opj_decompress decodes from the file (it applies the channel
// definitions: colours first, in their order), one PGX file each; empty
// when it fails or the tool is missing.
inline std::vector<std::string> OpjPlanes(const std::string& jp2, int components, std::size_t pixels) {
    std::vector<std::string> planes;
    if (!support::HaveTool("opj_decompress")) return planes;
    support::ScratchDir dir("kzr-jp2");
    const support::CommandResult r = support::RunCommand(
        {"opj_decompress", "-i", dir.Write("in.jp2", jp2), "-o", dir.File("out.pgx")}, support::ErrorOutput::e_discard);
    if (r.status != 0) return planes;
    for (int c = 0; c < components; ++c) {
        const std::string pgx = support::ReadFile(dir.File("out_" + std::to_string(c) + ".pgx"));
        const std::size_t eol = pgx.find('\n');
        if (eol == std::string::npos || pgx.size() - eol - 1 != pixels) return {};
        planes.push_back(pgx.substr(eol + 1));
    }
    return planes;
}

}  // namespace kzr::Filters::testing
