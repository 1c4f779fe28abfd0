#pragma once
// The image placed through a content handler's OnImage: the bytes (not
// owned: copies share them), size, crops, rotations and the tile counts of a
// repeated image. Box borders keep one as their background image.
#include <string>

#include "Common/Types.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

struct ImageDescription {
    // Set on an image repeated in tiles.
    static constexpr UInt32 kTiledFlag = 0x200;

    const unsigned char* m_data = nullptr;
    UInt32 m_data_size = 0;
    UInt32 m_content_flags = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
    float m_left_crop = 0.0f;
    float m_top_crop = 0.0f;
    float m_right_crop = 0.0f;
    float m_bottom_crop = 0.0f;
    double m_opacity = 0.0;
    double m_rotation = 0.0;
    double m_rotation_lat = 0.0;
    double m_rotation_lon = 0.0;
    double m_rotation_rev = 0.0;
    double m_embedded_rotation = 0.0;
    // Opaque: the package the image comes from (an object in memory).
    UInt64 m_package = 0;
    std::string m_path;
    Int32 m_num_tiles_x = 0;
    Int32 m_num_tiles_y = 0;
};

// Equal lengths and then the same bytes, and every other field equal
// (floating-point fields exactly).
bool SameImageDescription(const ImageDescription& a, const ImageDescription& b) noexcept;

// "Buffer" (the bytes), "ContentFlags", "Width", "Height", the crops,
// opacity and rotations, "Package" (1 when there is one, never its value),
// "Path", "NumTilesX", "NumTilesY".
void WriteImageDescription(const ImageDescription& image, KeyValueSerializerBase& out);

}  // namespace kzr::Layout
