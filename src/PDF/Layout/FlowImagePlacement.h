#pragma once
// Where a laid-out image goes on the page: the box of all its tiles, the one
// tile the image XObject is drawn into (grown by the crop, so that the part
// that stays visible fills the tile), the turn and mirrors about the box's
// centre, and the matrices that map the unit square onto that tile, onto
// the whole box and onto the visible tile at the box's corner. Points, y up.
//
// The description comes from recorded content and is untrusted: crops are
// taken in [0, 1], and angles, tilts and crops that are not finite numbers
// count as absent, so no matrix here holds a NaN.
#include "Common/Matrix2D.h"
#include "Common/Types.h"

namespace kzr::Layout {
struct ImageDescription;
}

namespace kzr::PDF {

struct FlowImagePlacement {
    // The box of all tiles: origin (bottom left) and size.
    double x = 0, y = 0, width = 0, height = 0;
    // One tile before and after the crop.
    double tile_width = 0, tile_height = 0;
    double image_x = 0, image_y = 0, image_width = 0, image_height = 0;
    // Tiles across and down, and whether every second one is mirrored.
    UInt64 tiles_x = 1, tiles_y = 1;
    bool mirror_every_second_x = false, mirror_every_second_y = false;
    bool cropped = false;
    // Unit square onto the cropped tile (M), onto the whole box (B), onto
    // the visible first tile (the box's corner tile, before the crop).
    Common::Matrix2D image;
    Common::Matrix2D box;
    Common::Matrix2D tile;

    bool Tiled() const noexcept { return tiles_x >= 2 || tiles_y >= 2; }
    // Nothing shows: a side of zero, or a matrix that cannot be inverted.
    bool Empty() const noexcept;
};

// Identity, then the tilt (flag 0x100), then the angle in degrees (turned
// into [-180, 180), clockwise as seen), then the horizontal and the vertical
// mirror; each acts before the one named before it. The tilt is three
// angles in degrees: the image leans back about its horizontal axis (lat)
// and about its vertical axis (lon), seen from the front, then turns in its
// own plane (rev).
Common::Matrix2D FlowImageOrientation(const Layout::ImageDescription& image);

// The placement of the image at the pen (pen_y: the top of the box).
// jpeg_read_by_path: the bytes are a JPEG file read by the image's path;
// such a file turned by a quarter, whose own orientation is a quarter turn
// too, sits with its box at half the height when the box was laid out
// centred on the pen's corner.
FlowImagePlacement PlaceFlowImage(const Layout::ImageDescription& image, double pen_x, double pen_y,
                                  bool jpeg_read_by_path);

}  // namespace kzr::PDF
