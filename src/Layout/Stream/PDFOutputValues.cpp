/*
 * Turns the recorded fields of an image into page values (full size, start point, opacity, tile
 * counts, an orientation matrix) and builds the names of comment annotations. Crop, opacity, tilt
 * and mirroring count only when their bit in m_content_flags is set. ImageCropOrigin builds on
 * ImageFullSize and repeats its crop test, so both ignore the same crops. The one thing changed is
 * the caller's CommentNameCounter.
 */
#include "Layout/Stream/PDFOutputValues.h"

#include <cmath>

#include "Common/Matrix3D.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {

namespace {

// A stored width of 2880 comes out as 72 points.
constexpr double kPointsPerUnit = 0.025;

UInt32 Magnitude(Int32 count) noexcept {
    // In unsigned arithmetic, so that the most negative count has one.
    return count < 0 ? 0u - static_cast<UInt32>(count) : static_cast<UInt32>(count);
}

}  // namespace

std::pair<double, double> ImageFullSize(const ImageDescription& image) noexcept {
    const double w = image.m_width * kPointsPerUnit;
    const double h = image.m_height * kPointsPerUnit;
    if (!(image.m_content_flags & eImageCrop)) return {w, h};
    // Crops are fractions of the whole image: with 0.25 cut left and right, a displayed 100 pt is
    // 100 / (1 - 0.5) = 200 pt whole.
    const double sx = double{image.m_left_crop} + image.m_right_crop;
    const double sy = double{image.m_top_crop} + image.m_bottom_crop;
    // Written as "not less than 1" so that NaN crops keep the displayed size.
    if (!(sx < 1.0) || !(sy < 1.0)) return {w, h};
    return {w / (1.0 - sx), h / (1.0 - sy)};
}

std::pair<double, double> ImageCropOrigin(const ImageDescription& image, double x, double y) noexcept {
    if (!(image.m_content_flags & eImageCrop)) return {x, y};
    const std::pair<double, double> full = ImageFullSize(image);
    const double sx = double{image.m_left_crop} + image.m_right_crop;
    const double sy = double{image.m_top_crop} + image.m_bottom_crop;
    // Must agree with the test in ImageFullSize, or an image whose crops were ignored there would
    // still be shifted here.
    if (!(sx < 1.0) || !(sy < 1.0)) return {x, y};
    // With y up, the whole starts below the shown part by the bottom crop. At a full width of 200
    // and a left crop of 0.25, x = 300 becomes 250.
    return {x - full.first * image.m_left_crop, y - full.second * image.m_bottom_crop};
}

double ImageOpacity(const ImageDescription& image) noexcept {
    return (image.m_content_flags & eImageOpacity) ? image.m_opacity : 1.0;
}

// The sign carries the mirroring alone: -3 means 3 tiles, mirrored.
UInt32 ImageRepeatAcross(const ImageDescription& image) noexcept { return Magnitude(image.m_num_tiles_x); }
UInt32 ImageRepeatDown(const ImageDescription& image) noexcept { return Magnitude(image.m_num_tiles_y); }
bool ImageMirrorAcross(const ImageDescription& image) noexcept { return image.m_num_tiles_x < 0; }
bool ImageMirrorDown(const ImageDescription& image) noexcept { return image.m_num_tiles_y < 0; }

// Each step multiplies on the right and the rightmost factor acts first, so the steps stand here
// in reverse: tilt, angle, mirror.
Common::Matrix2D ImageOrientationMatrix(const ImageDescription& image, int sense) {
    Common::Matrix2D result;
    if (image.m_content_flags & eImageTilt) {
        const double sign = sense == 0 ? -1.0 : 1.0;
        const Common::Matrix3D turn(sign * image.m_rotation_lon, image.m_rotation_lat, sign * image.m_rotation_rev);
        result = result * turn.ToMatrix2D();
    }
    if (image.m_rotation != 0.0) {
        const double degrees = sense != 0 ? image.m_rotation : -image.m_rotation;
        // Reduced to half a turn either way, so that 450 and -270 give 90.
        const double turns = std::fmod(degrees / 360.0 + 0.5, 1.0) - 0.5;
        const double radians = turns * 2.0 * M_PI;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        // (1, 0) goes to (cos, sin): clockwise on a page whose y grows down.
        result = result * Common::Matrix2D(c, s, -s, c, 0.0, 0.0);
    }
    const double mirror_x = (image.m_content_flags & eImageMirrorHorizontal) ? -1.0 : 1.0;
    const double mirror_y = (image.m_content_flags & eImageMirrorVertical) ? -1.0 : 1.0;
    return result * Common::Matrix2D(mirror_x, 0.0, 0.0, mirror_y, 0.0, 0.0);
}

std::string CommentAnnotationName(const CommentNameCounter& counter, Int32 comment_id) {
    return "comment-" + std::to_string(comment_id) + "-page-" + std::to_string(counter.m_page);
}

// The count is read before it grows and is shared by all ids: on page 4, comment 7 gets
// "comment-7-page-4", then comment 9 gets "comment-9-page-4-1".
std::string UniqueCommentAnnotationName(CommentNameCounter& counter, Int32 comment_id) {
    std::string name = CommentAnnotationName(counter, comment_id);
    if (counter.m_count != 0) name += "-" + std::to_string(counter.m_count);
    ++counter.m_count;
    return name;
}

}  // namespace kzr::Layout
