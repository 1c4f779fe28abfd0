#include "Layout/Model/QRCodeSize.h"

#include <cstring>
#include <string>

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

enum class Mode { kNumeric, kAlphanumeric, kBytes };

bool IsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c != '\0' && std::strchr(" $%*+-./:", c));
}

}  // namespace

UInt32 QRCodeSymbolSize(StringRef text, int level) noexcept {
    if (level < 0 || level > 3) level = 0;
    const unsigned long long n = text.size();
    Mode mode = Mode::kNumeric;
    for (char c : text) {
        if (c >= '0' && c <= '9') continue;
        if (IsAlphanumeric(c)) {
            if (mode == Mode::kNumeric) mode = Mode::kAlphanumeric;
            continue;
        }
        mode = Mode::kBytes;
        break;
    }
    unsigned long long data_bits = 0;
    switch (mode) {
        case Mode::kNumeric: data_bits = n / 3 * 10 + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0); break;
        case Mode::kAlphanumeric: data_bits = n / 2 * 11 + (n % 2) * 6; break;
        case Mode::kBytes: data_bits = n * 8; break;
    }
    for (int version = 1; version <= 40; ++version) {
        // An empty text is no segment at all.
        unsigned long long used = 0;
        if (n > 0) {
            const int band = version < 10 ? 0 : version < 27 ? 1 : 2;
            static constexpr int kCountBits[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
            const int count_bits = kCountBits[static_cast<int>(mode)][band];
            if (n >= (1ull << count_bits)) continue;
            used = 4 + count_bits + data_bits;
        }
        if (used <= static_cast<unsigned long long>(DataCodewords(version, level)) * 8)
            return static_cast<UInt32>(version * 4 + 17);
    }
    return 0;
}

UInt32 EncodeQRCode(StringRef text, int level, std::vector<UInt8>& modules) {
    modules.clear();
    // No symbol holds more than 7089 characters (digits at the lowest
    // level): a longer text is refused before the encoder buffers its bits.
    if (text.empty() || text.size() > 7089) return 0;
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    static constexpr QrCode::Ecc kLevels[4] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE,
                                               QrCode::Ecc::HIGH};
    if (level < 0 || level > 3) level = 0;
    std::vector<QrSegment> segments;
    if (std::memchr(text.data(), 0, text.size())) {
        // The library's mode choice reads C strings; a zero byte is binary.
        segments.push_back(QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
    } else {
        const std::string copy(text.data(), text.size());
        segments = QrSegment::makeSegments(copy.c_str());
    }
    try {
        const QrCode code = QrCode::encodeSegments(segments, kLevels[level], 1, 40, -1, false);
        const int size = code.getSize();
        modules.resize(static_cast<std::size_t>(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) modules[static_cast<std::size_t>(y) * size + x] = code.getModule(x, y) ? 1 : 0;
        return static_cast<UInt32>(size);
    } catch (const qrcodegen::data_too_long&) {
        return 0;
    }
}

}  // namespace kzr::Layout
