#pragma once
// The images a flow output has already turned into XObjects, and the sorting
// of image data into the kinds the output treats differently.
//
// The cache key is the image's path, or a hash of its data when it has none.
// A key is only a hint: paths repeat with other bytes (another provider, an
// inline copy under the same name) and the hash is easy to collide on
// purpose, so every entry keeps the bytes it was made from and a lookup
// matches them byte for byte. Objects are borrowed from the target document;
// the cache lives as long as the output.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

enum class FlowImageKind : UInt8 {
    e_raster,  // anything else: the image import decides
    e_emf,     // at least 8 bytes, the first little-endian word 1 (the header record)
    e_wmf,     // a metafile header (header size 9), placeable or not
    e_svg      // starts with "<", holds "<svg" and the SVG namespace
};

FlowImageKind DetectFlowImageKind(const UInt8* data, UInt64 size) noexcept;
// The data starts with a JPEG start-of-image marker.
bool IsJPEGData(const UInt8* data, UInt64 size) noexcept;

// The key of an image: its path when it has one; else 32 lower-case hex
// digits, the xxHash32 (toolkit seed) of each quarter of the data
// (ceil(n / 4) bytes each, the last one what is left; an empty quarter
// counts 0), each least significant byte first; "empty_hash" without data.
std::string FlowImageCacheKey(StringRef path, const UInt8* data, UInt64 size);

class FlowImageCache {
public:
    // The object made from exactly these bytes under the key, or null.
    SDF::Obj* Find(const std::string& key, const UInt8* data, UInt64 size) const;
    // Records the object made from the bytes (copied) under the key.
    void Add(const std::string& key, const UInt8* data, UInt64 size, SDF::Obj* object);

    // Distinct images kept, over all keys.
    UInt64 Count() const noexcept { return m_count; }
    bool Empty() const noexcept { return m_count == 0; }

private:
    static std::string Slot(const std::string& key, const UInt8* data, UInt64 size);

    struct Entry {
        std::string bytes;
        SDF::Obj* object = nullptr;
    };
    std::map<std::string, std::vector<Entry>, std::less<>> m_entries;
    UInt64 m_count = 0;
};

}  // namespace kzr::PDF
