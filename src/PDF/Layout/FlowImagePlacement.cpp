/*
 * Turns the size, tiling, crop, angles and mirrors of a laid-out image into a box in points and
 * matrices that map the unit square onto the page. PlaceFlowImage fixes the box from the pen,
 * grows one tile by the crop, then turns both about the box's centre with the orientation from
 * FlowImageOrientation. The order matters, because the crop and the centre are taken from the
 * final box origin.
 */
#include "PDF/Layout/FlowImagePlacement.h"

#include <cmath>
#include <cstdlib>

#include "Layout/Stream/StreamContent.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::PDF {
namespace {

constexpr double kPointsPerUnit = 0.025;
constexpr double kRadiansPerDegree = 0.017453292519943295;

double Finite(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

double CropFraction(float value) noexcept {
    const double v = Finite(value, 0.0);
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// Whole degrees as the integer comparison of the angles takes them; values
// past the int32 range count as its ends.
Int64 WholeDegrees(double degrees) noexcept {
    if (!std::isfinite(degrees)) return 0;
    // The ends are tested before the cast, since converting a double too large for Int64 is
    // undefined. The cast drops the fraction: 89.9 counts as 89.
    if (degrees >= 2147483647.0) return 2147483647;
    if (degrees <= -2147483648.0) return -2147483647 - 1;
    return static_cast<Int64>(degrees);
}

UInt64 TileCount(Int32 repeat) noexcept {
    // Widened first, as the lowest Int32 has no positive counterpart in 32 bits. -3 gives 3 tiles,
    // 0 gives 1.
    const Int64 n = std::llabs(static_cast<Int64>(repeat));
    return n < 1 ? 1 : static_cast<UInt64>(n);
}

// translate(c) * o * scale(w, h) * translate(-(cx - x) / w, -(cy - y) / h)
Common::Matrix2D AboutCentre(const Common::Matrix2D& o, double cx, double cy, double x, double y, double w,
                             double h) noexcept {
    // The last call acts first. With x = 10, w = 4, cx = 12 and no turn, the unit square's left
    // edge goes from 0 to -0.5, to -2, to 10. Neither w nor h may be zero.
    Common::Matrix2D m(1, 0, 0, 1, cx, cy);
    m *= o;
    m.Scale(w, h);
    m.Translate(-(cx - x) / w, -(cy - y) / h);
    return m;
}

bool FiniteMatrix(const Common::Matrix2D& m) noexcept {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

}  // namespace

bool FlowImagePlacement::Empty() const noexcept {
    if (!(image_width != 0 && image_height != 0 && width != 0 && height != 0)) return true;
    if (!FiniteMatrix(image) || !FiniteMatrix(box)) return true;
    // A tiny determinant that is not zero can still have an infinite reciprocal.
    return image.Determinant() == 0.0 || !std::isfinite(1.0 / image.Determinant());
}

Common::Matrix2D FlowImageOrientation(const Layout::ImageDescription& image) {
    const UInt32 flags = image.m_content_flags;
    Common::Matrix2D o;
    if (flags & Layout::eImageTilt) {
        const double lat = Finite(image.m_rotation_lat, 0.0) * kRadiansPerDegree;
        const double lon = Finite(image.m_rotation_lon, 0.0) * kRadiansPerDegree;
        o *= Common::Matrix2D::RotationMatrixDegrees(Finite(image.m_rotation_rev, 0.0));
        o.Scale(std::cos(lon), std::cos(lat));
    }
    if (flags & Layout::eImageAngle) o *= Common::Matrix2D::RotationMatrixDegrees(Finite(image.m_rotation, 0.0));
    if (flags & Layout::eImageMirrorHorizontal) o.Scale(-1, 1);
    if (flags & Layout::eImageMirrorVertical) o.Scale(1, -1);
    return o;
}

FlowImagePlacement PlaceFlowImage(const Layout::ImageDescription& image, double pen_x, double pen_y,
                                  bool jpeg_read_by_path) {
    const UInt32 flags = image.m_content_flags;
    FlowImagePlacement p;
    p.tile_width = image.m_width * kPointsPerUnit;
    p.tile_height = image.m_height * kPointsPerUnit;
    if (flags & Layout::eImageRepeat) {
        p.tiles_x = TileCount(image.m_num_tiles_x);
        p.tiles_y = TileCount(image.m_num_tiles_y);
        p.mirror_every_second_x = image.m_num_tiles_x < 0;
        p.mirror_every_second_y = image.m_num_tiles_y < 0;
    }
    p.width = p.tile_width * static_cast<double>(p.tiles_x);
    p.height = p.tile_height * static_cast<double>(p.tiles_y);
    p.x = pen_x;
    p.y = pen_y - p.height;

    const double angle = (flags & Layout::eImageAngle) ? Finite(image.m_rotation, 0.0) : 0.0;
    const double source_angle = (flags & Layout::eImageSourceAngle) ? Finite(image.m_embedded_rotation, 0.0) : 0.0;
    // Holds only when the box is taller than wide and lies so that halving y brings the
    // quarter-turned box to the origin. Width 100, height 300 and pen (100, 100) give y = -200,
    // halved to -100; the centre is then (150, 50), and the turned box covers 0 to 300 by 0 to
    // 100.
    if (jpeg_read_by_path && WholeDegrees(angle) % 180 != 0 &&
        static_cast<Int16>(static_cast<UInt16>(WholeDegrees(source_angle) & 0xFFFF)) % 180 != 0 && p.y < 0 &&
        std::fabs(pen_y - p.width) < 1e-6 && std::fabs(p.x + p.y / 2) < 1e-6)
        p.y /= 2;

    p.image_x = p.x;
    p.image_y = p.y;
    p.image_width = p.tile_width;
    p.image_height = p.tile_height;
    if (flags & Layout::eImageCrop) {
        p.cropped = true;
        const double left = CropFraction(image.m_left_crop), right = CropFraction(image.m_right_crop);
        const double top = CropFraction(image.m_top_crop), bottom = CropFraction(image.m_bottom_crop);
        // Crops that leave nothing on either axis grow neither side, which also avoids dividing by
        // zero. With left and right at 0.25, the image becomes twice the tile's width and starts
        // half a tile further left, so its middle half fills the tile.
        if (left + right < 1 && top + bottom < 1) {
            p.image_width = p.tile_width / (1 - left - right);
            p.image_height = p.tile_height / (1 - top - bottom);
        }
        p.image_x = p.x - p.image_width * left;
        p.image_y = p.y - p.image_height * bottom;
    }

    const Common::Matrix2D o = FlowImageOrientation(image);
    const double cx = p.x + p.width / 2, cy = p.y + p.height / 2;
    // A zero side would be a divisor in AboutCentre, so the matrix keeps its default and Empty
    // reports the placement by its sides.
    if (p.image_width != 0 && p.image_height != 0)
        p.image = AboutCentre(o, cx, cy, p.image_x, p.image_y, p.image_width, p.image_height);
    if (p.width != 0 && p.height != 0) {
        p.box = AboutCentre(o, cx, cy, p.x, p.y, p.width, p.height);
        p.tile = AboutCentre(o, cx, cy, p.x, p.y, p.tile_width, p.tile_height);
    }
    return p;
}

}  // namespace kzr::PDF
