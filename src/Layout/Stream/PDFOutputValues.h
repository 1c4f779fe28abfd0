#pragma once
// Values the output handlers derive from recorded image and text-state
// elements, and the names of the annotations made for comments. Lengths come
// in 1/40 pt and leave in points. Everything here is a pure function of its
// arguments; recorded values may be damaged, so nothing here divides by zero,
// overflows or lets a non-finite crop through.
#include <string>
#include <utility>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

// The size (points) of the whole image of which the displayed part is a crop:
// the displayed size when not cropped or when the crops leave nothing.
std::pair<double, double> ImageFullSize(const ImageDescription& image) noexcept;
// Where the whole image starts when its displayed part is placed at (x, y),
// points with y up.
std::pair<double, double> ImageCropOrigin(const ImageDescription& image, double x, double y) noexcept;
// The stored opacity when the image has one, else 1.
double ImageOpacity(const ImageDescription& image) noexcept;
// Tile counts; a negative count asks for alternate tiles mirrored.
UInt32 ImageRepeatAcross(const ImageDescription& image) noexcept;
UInt32 ImageRepeatDown(const ImageDescription& image) noexcept;
bool ImageMirrorAcross(const ImageDescription& image) noexcept;
bool ImageMirrorDown(const ImageDescription& image) noexcept;
// The matrix that orients the image in layout space (y down): mirrored
// first, then turned clockwise on the page by its angle, then given its
// three-dimensional rotation. Sense 0 turns the other way.
Common::Matrix2D ImageOrientationMatrix(const ImageDescription& image, int sense);

// A text state's size in points.
inline double TextSizeInPoints(Int32 size) noexcept { return size * 0.025; }
// The PDF text rendering mode of a text state's flags.
inline Int32 TextRenderMode(UInt32 flags) noexcept {
    if (flags & 0x8000u) return 1;
    if (flags & 0x4000u) return 3;
    if (flags & 0x10000u) return 0;
    return 2;
}

// Sets the state to the value and answers whether it changed, so that a
// graphics state is only written when it differs.
template <class T>
inline bool ChangeIfDifferent(T& state, T value) noexcept {
    if (state == value) return false;
    state = value;
    return true;
}

// The names of the annotations made for the comments of one page.
struct CommentNameCounter {
    UInt32 m_page = 0;
    UInt32 m_count = 0;
};
// "comment-<id>-page-<page>".
std::string CommentAnnotationName(const CommentNameCounter& counter, Int32 comment_id);
// The same, then "-<count>" when names were made before; counts the name.
std::string UniqueCommentAnnotationName(CommentNameCounter& counter, Int32 comment_id);

}  // namespace kzr::Layout
