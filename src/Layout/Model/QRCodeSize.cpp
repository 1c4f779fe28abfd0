#include "Layout/Model/QRCodeSize.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <qrcodegen.hpp>

namespace kzr::Layout {
namespace {

// Error-correction codewords per block and block counts by level and version.
constexpr signed char kEccPerBlock[4][41] = {
    {-1, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr signed char kBlocks[4][41] = {
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Modules left for data and error correction once the function patterns are drawn.
long RawDataModules(int version) {
    long result = (16L * version + 128) * version + 64;
    if (version >= 2) {
        const long align = version / 7 + 2;
        result -= (25 * align - 10) * align - 55;
        if (version >= 7) result -= 36;
    }
    return result;
}

long DataCodewords(int version, int level) {
    return RawDataModules(version) / 8 - long{kEccPerBlock[level][version]} * kBlocks[level][version];
}

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

// No symbol holds more than 7089 characters (digits at the lowest level): a
// longer text is refused before the segments buffer its bits.
constexpr std::size_t kMaxSymbolCharacters = 7089;

int ClampLevel(int level) noexcept { return level < 0 || level > 3 ? 0 : level; }

// The encoder's own mode choice: one segment, numeric, alphanumeric or
// bytes; none for the empty text.
std::vector<QrSegment> TextSegments(StringRef text) {
    std::vector<QrSegment> segments;
    if (text.empty()) return segments;
    if (std::memchr(text.data(), 0, text.size())) {
        // The library's mode choice reads C strings; a zero byte is binary.
        segments.push_back(QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
    } else {
        const std::string copy(text.data(), text.size());
        segments = QrSegment::makeSegments(copy.c_str());
    }
    return segments;
}

// The smallest version whose data codewords hold the segments; 0 when none
// does. Measuring and drawing both take their version from here.
int SymbolVersion(const std::vector<QrSegment>& segments, int level) {
    for (int version = 1; version <= 40; ++version) {
        const int bits = QrSegment::getTotalBits(segments, version);
        if (bits >= 0 && bits <= DataCodewords(version, level) * 8) return version;
    }
    return 0;
}

}  // namespace

UInt32 QRCodeSymbolSize(StringRef text, int level) noexcept {
    if (text.size() > kMaxSymbolCharacters) return 0;
    try {
        const int version = SymbolVersion(TextSegments(text), ClampLevel(level));
        return version == 0 ? 0 : static_cast<UInt32>(version * 4 + 17);
    } catch (const std::exception&) {
        return 0;
    }
}

UInt32 EncodeQRCode(StringRef text, int level, std::vector<UInt8>& modules) {
    modules.clear();
    if (text.size() > kMaxSymbolCharacters) return 0;
    static constexpr QrCode::Ecc kLevels[4] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE,
                                               QrCode::Ecc::HIGH};
    level = ClampLevel(level);
    const std::vector<QrSegment> segments = TextSegments(text);
    const int version = SymbolVersion(segments, level);
    if (version == 0) return 0;
    try {
        // Held to the measured version: the symbol drawn is the one sized.
        const QrCode code = QrCode::encodeSegments(segments, kLevels[level], version, version, -1, false);
        const int size = code.getSize();
        modules.resize(static_cast<std::size_t>(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) modules[static_cast<std::size_t>(y) * size + x] = code.getModule(x, y) ? 1 : 0;
        return static_cast<UInt32>(size);
    } catch (const qrcodegen::data_too_long&) {
        modules.clear();
        return 0;
    }
}

}  // namespace kzr::Layout
