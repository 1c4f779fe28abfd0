#pragma once
// The small value types around FreeType faces: where a face comes from
// (FaceSource), the size it is scaled to (FaceSizeKey), the byte-code ranges
// of symbol fonts (SymbolMapping) and the shared block of font data.
#include <memory>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Filters {
class iDataProvider;
}

namespace kzr::FT {

// Font data in memory; its capacity is the data's exact length. Faces and the
// library's data cache share one block through std::shared_ptr.
using FontData = AlignedBuffer<16>;
using FontDataPtr = std::shared_ptr<FontData>;

// The process-wide provider of font files: a path gives a file stream over
// the file. Made on first use and kept until exit.
std::shared_ptr<Filters::iDataProvider> GetFileDataProvider();

// The identity of one face in one font file or data stream; also the key of
// the library's per-source records.
//   path: names the data for the provider (a file path for the file provider).
//   face_name: an optional leading decimal face index ("1" is face 1 of a
//     collection), optionally followed by a space and the style name of a
//     named instance of a variable font; or a plain family name.
// Ordered by path, then face name, byte-wise.
struct FaceSource {
    // The empty source (empty path) of the file provider.
    FaceSource();
    // A file path of the file provider.
    explicit FaceSource(StringRef file_path);
    FaceSource(std::weak_ptr<Filters::iDataProvider> data_provider, StringRef data_path);

    void SetFaceName(StringRef name);
    StringRef GetPath() const noexcept { return StringRef(path); }
    StringRef GetFaceName() const noexcept { return StringRef(face_name); }
    bool HasPath() const noexcept { return !path.empty(); }

    friend bool operator<(const FaceSource& a, const FaceSource& b) noexcept;
    friend bool operator==(const FaceSource& a, const FaceSource& b) noexcept {
        return a.path == b.path && a.face_name == b.face_name;
    }

    std::weak_ptr<Filters::iDataProvider> provider;
    std::string path;
    std::string face_name;
};

// A character size and resolution in one 64-bit value: the size in 26.6
// points in the low 32 bits, the dots per inch in the high 32 bits. Faces for
// substitution and measuring use 64000 (1000 points) at 72 dpi, so that one
// pixel is a thousandth of the em.
struct FaceSizeKey {
    constexpr FaceSizeKey() noexcept = default;
    constexpr FaceSizeKey(UInt32 char_size, UInt32 dpi) noexcept
        : packed(static_cast<UInt64>(dpi) << 32 | char_size) {}
    static constexpr FaceSizeKey FromPacked(UInt64 value) noexcept {
        return FaceSizeKey(static_cast<UInt32>(value), static_cast<UInt32>(value >> 32));
    }
    constexpr UInt32 GetCharSize() const noexcept { return static_cast<UInt32>(packed); }
    constexpr UInt32 GetResolution() const noexcept { return static_cast<UInt32>(packed >> 32); }
    friend constexpr bool operator==(FaceSizeKey a, FaceSizeKey b) noexcept { return a.packed == b.packed; }

    UInt64 packed = 0;
};

inline constexpr FaceSizeKey kMeasuringSizeKey{64000, 72};

// Byte codes first .. first + count - 1 map to target onwards.
struct SymbolRange {
    UInt8 first = 0;
    UInt8 count = 0;
    UInt32 target = 0;
    friend bool operator==(const SymbolRange& a, const SymbolRange& b) noexcept {
        return a.first == b.first && a.count == b.count && a.target == b.target;
    }
};

// The byte-code map a provider gives for a symbol font; ranges ascending by
// first.
struct SymbolMapping {
    std::string name;
    std::vector<SymbolRange> ranges;
};

}  // namespace kzr::FT
