/*
 * Compares and serializes an image description. The two functions treat the package differently:
 * SameImageDescription compares its exact value, whereas WriteImageDescription records only
 * whether there is one, so two unequal descriptions can write the same output. Both reach the
 * image bytes through m_data, which the description does not own, so that memory must still be
 * alive when they run.
 */
#include "Layout/Style/ImageDescription.h"

#include <cstring>

#include "Common/KeyValueSerializerBase.h"
#include "Common/StringRef.h"

namespace kzr::Layout {

bool SameImageDescription(const ImageDescription& a, const ImageDescription& b) noexcept {
    if (a.m_data_size != b.m_data_size) return false;
    // A shared pointer settles it without reading the bytes. With different pointers, length 0
    // still counts as equal, and a null on one side with a nonzero length as different, which also
    // keeps null away from memcmp.
    if (a.m_data != b.m_data &&
        (a.m_data_size != 0 && (!a.m_data || !b.m_data || std::memcmp(a.m_data, b.m_data, a.m_data_size) != 0))) {
        return false;
    }
    // The comparisons are exact: a NaN in any floating-point field makes a description unequal
    // even to itself, while -0.0 equals 0.0.
    return a.m_content_flags == b.m_content_flags && a.m_width == b.m_width && a.m_height == b.m_height &&
           a.m_left_crop == b.m_left_crop && a.m_top_crop == b.m_top_crop &&
           a.m_right_crop == b.m_right_crop && a.m_bottom_crop == b.m_bottom_crop &&
           a.m_opacity == b.m_opacity && a.m_rotation == b.m_rotation &&
           a.m_rotation_lat == b.m_rotation_lat && a.m_rotation_lon == b.m_rotation_lon &&
           a.m_rotation_rev == b.m_rotation_rev && a.m_embedded_rotation == b.m_embedded_rotation &&
           a.m_package == b.m_package && a.m_path == b.m_path && a.m_num_tiles_x == b.m_num_tiles_x &&
           a.m_num_tiles_y == b.m_num_tiles_y;
}

void WriteImageDescription(const ImageDescription& image, KeyValueSerializerBase& out) {
    out.PutBytes("Buffer", StringRef(reinterpret_cast<const char*>(image.m_data), image.m_data_size));
    out.PutUInt32("ContentFlags", image.m_content_flags);
    out.PutInt32("Width", image.m_width);
    out.PutInt32("Height", image.m_height);
    out.PutDouble("LeftCrop", image.m_left_crop);
    out.PutDouble("TopCrop", image.m_top_crop);
    out.PutDouble("RightCrop", image.m_right_crop);
    out.PutDouble("BottomCrop", image.m_bottom_crop);
    out.PutDouble("Opacity", image.m_opacity);
    out.PutDouble("Rotation", image.m_rotation);
    out.PutDouble("RotationLat", image.m_rotation_lat);
    out.PutDouble("RotationLon", image.m_rotation_lon);
    out.PutDouble("RotationRev", image.m_rotation_rev);
    out.PutDouble("EmbeddedRotation", image.m_embedded_rotation);
    // The package names an object in memory: written as its address it would
    // change from run to run, in kept output and in border hashes alike.
    out.PutUInt64("Package", image.m_package != 0 ? 1 : 0);
    out.PutString("Path", image.m_path);
    out.PutInt32("NumTilesX", image.m_num_tiles_x);
    out.PutInt32("NumTilesY", image.m_num_tiles_y);
}

}  // namespace kzr::Layout
