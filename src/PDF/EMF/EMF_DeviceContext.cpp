/*
 * Replays the records that change the drawing state onto the current device-context level and
 * turns that state into the matrices that drawing code maps points with. SetFrameAndScale measures
 * the picture and sets its scale and offsets, which RecomputeMatrices combines with the level's
 * world transform, window and viewport. A mapping handler copies the level, changes its fields and
 * ends in CommitMapping, which recomputes the matrices or puts the copy back. EMR_SAVEDC and
 * EMR_RESTOREDC push and pop whole levels, so mp_currentDc has to be set again when m_dcStack
 * changes. The remaining handlers store attributes for later records to read.
 */
#include "PDF/EMF/EMF_DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecordTypes.h"

namespace kzr::PDF::EMF {

namespace {

constexpr UInt32 kSrcAnd = 0x008800C6;
constexpr UInt32 kSrcPaint = 0x00EE0086;
constexpr UInt32 kSrcInvert = 0x00660046;

bool IsFinite(const Common::Matrix2D& m) noexcept {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// Tighter than finite: a mapping accepted here has to keep a 32-bit coordinate finite after the
// multiplication. Infinity and NaN already fail in IsFinite.
bool IsBounded(const Common::Matrix2D& m) noexcept {
    constexpr double kMax = Limits::kMaxMappingCoefficient;
    return IsFinite(m) && std::fabs(m.a) <= kMax && std::fabs(m.b) <= kMax && std::fabs(m.c) <= kMax &&
           std::fabs(m.d) <= kMax && std::fabs(m.h) <= kMax && std::fabs(m.v) <= kMax;
}

// A field the record must hold: a record too short for it is malformed and
// is dropped by the record loop.
[[noreturn]] void ShortRecord(const EmfRecord& record) {
    KZR_THROW(Common::Exception, "record.Has(offset, 4)", "Malformed %s record: too short",
              EmfRecordName(record.Type()));
}

// Offsets count from the start of the record, whose type and size fill the first 8 bytes, so a
// first field sits at 8.
Int32 FieldI32(const EmfRecord& record, UInt64 offset) {
    Int32 value = 0;
    if (!record.ReadI32(offset, value)) ShortRecord(record);
    return value;
}

UInt32 FieldU32(const EmfRecord& record, UInt64 offset) {
    UInt32 value = 0;
    if (!record.ReadU32(offset, value)) ShortRecord(record);
    return value;
}

// An XFORM (eM11, eM12, eM21, eM22, eDx, eDy) as a matrix; false when one
// of its numbers is not finite.
bool ReadXForm(const EmfRecord& record, UInt64 offset, Common::Matrix2D& out) {
    float f[6];
    for (int i = 0; i < 6; ++i) {
        // A missing number throws, while one that is present but infinite or NaN makes the
        // function return false, so the caller can report it and keep the old transform.
        if (!record.ReadF32(offset + 4 * UInt64(i), f[i])) ShortRecord(record);
    }
    out = Common::Matrix2D(f[0], f[1], f[2], f[3], f[4], f[5]);
    return IsFinite(out);
}

// int(wx) of the integer scaling records, inside the 32-bit range the
// records' own extents have.
Int64 TruncatedExtent(double value) noexcept {
    constexpr double kMax = std::numeric_limits<Int32>::max();
    // The clamp comes before the cast because converting a double outside the Int64 range is
    // undefined. The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<Int64>(std::clamp(value, -kMax, kMax));
}

}  // namespace

Common::ColorComponents ColorFromColorRef(UInt32 colorref) {
    // Red is in the lowest byte: 0x000080FF gives 255/255 = 1 for red, 128/255 = 0.502 for green
    // and 0 for blue.
    return Common::ColorComponents((colorref & 0xFF) / 255.0, ((colorref >> 8) & 0xFF) / 255.0,
                                   ((colorref >> 16) & 0xFF) / 255.0, 0);
}

Int32 BlendModeOfRasterOperation(UInt32 rop3) noexcept {
    switch (rop3) {
        case kSrcAnd:
            return 2;
        case kSrcPaint:
            return 3;
        case kSrcInvert:
            return 4;
        default:
            return 1;
    }
}

void EMF_ConvertBase::SetRasterBlendMode(UInt32 rop3, ElementBuilder& builder) const {
    builder.GetBuilder().GetGStateImpl().SetBlendMode(BlendModeOfRasterOperation(rop3));
}

void EMF_ConvertBase::SetFrameAndScale() {
    // The frame, in 0.01 mm, through the reference device's pixels per
    // millimetre. Without a millimetre size the bounds, already in device
    // pixels, stand for it.
    Rect s;
    // A header without a frame or a reference device size leaves the
    // picture's size to a guess.
    // (A frame upside down, as WMF rewrites of flipped pictures write it,
    // is measured by its sides like any other.)
    if (m_frame.x2 == m_frame.x1 || m_frame.y2 == m_frame.y1 || m_millimetersCx == 0 || m_millimetersCy == 0 ||
        m_deviceCx == 0 || m_deviceCy == 0)
        ReportNotConverted("EMR_HEADER has an empty frame or reference device; the picture's size is guessed");
    // A frame side of 10000 is 100 mm; on a device 1920 pixels and 480 mm wide it comes to 10000 /
    // 480 * 1920 / 100 = 400 pixels. A device size of 0 pixels collapses the frame to 0 here,
    // which the test for an empty frame below then handles.
    if (m_millimetersCx != 0 && m_millimetersCy != 0) {
        s = Rect(m_frame.x1 / m_millimetersCx * m_deviceCx / 100, m_frame.y1 / m_millimetersCy * m_deviceCy / 100,
                 m_frame.x2 / m_millimetersCx * m_deviceCx / 100, m_frame.y2 / m_millimetersCy * m_deviceCy / 100);
    } else {
        s = m_bounds;
    }
    // Kept with its corners as given, since RecomputeMatrices subtracts x1 and y1 as the picture's
    // origin; width and height lose their sign.
    m_frameDevice = s;
    m_frameWidth = std::fabs(s.x2 - s.x1);
    m_frameHeight = std::fabs(s.y2 - s.y1);
    // The scale divides by both sides: a side of 0 is taken as one device
    // pixel, so the picture stays finite.
    if (!(m_frameWidth > 0) || !std::isfinite(m_frameWidth) || !(m_frameHeight > 0) ||
        !std::isfinite(m_frameHeight) || !std::isfinite(s.x1) || !std::isfinite(s.y1)) {
        Common::Warn(KZR_SITE("W > 0 && H > 0", KZR_FUNCTION), "The picture frame is empty; one device pixel is used %s",
                     m_options.m_pictureName.c_str());
        // This origin goes into the window matrix, so an infinite or NaN corner would make
        // RecomputeMatrices refuse all mappings.
        if (!std::isfinite(s.x1) || !std::isfinite(s.y1)) m_frameDevice = Rect(0, 0, 0, 0);
        // Written as !(x > 0) so that NaN, for which the comparison is false, is replaced as well.
        if (!(m_frameWidth > 0) || !std::isfinite(m_frameWidth)) m_frameWidth = 1;
        if (!(m_frameHeight > 0) || !std::isfinite(m_frameHeight)) m_frameHeight = 1;
    }
    m_targetBox = m_options.m_targetBox;
    const double wt = m_targetBox.Width();
    const double ht = m_targetBox.Height();
    // These scales fit the frame into a unit square. They stand unless both upper corner
    // coordinates of the target box exceed 1.01.
    m_scaleX = 1 / m_frameWidth;
    m_scaleY = 1 / m_frameHeight;
    if (m_targetBox.x2 > 1.01 && m_targetBox.y2 > 1.01) {
        if (m_options.m_resolution > 0) {
            // With 72 output units to the inch, one pixel at 300 per inch is 72 / 300 = 0.24
            // units, whatever the size of the box.
            m_scaleX = m_scaleY = 72.0 / m_options.m_resolution;
        } else if (m_frameWidth / wt > m_frameHeight / ht) {
            // The side that needs the stronger reduction decides. A 400 by 200 frame in a 200 by
            // 200 box compares 2 with 1 and takes 200 / 400 = 0.5, which gives a picture of 200 by
            // 100.
            m_scaleX = m_scaleY = wt / m_frameWidth;
        } else {
            m_scaleX = m_scaleY = ht / m_frameHeight;
        }
        if (!m_options.m_keepAspectRatio) {
            // Each axis fills the box by itself, which also replaces a scale taken from the
            // resolution.
            m_scaleX = wt / m_frameWidth;
            m_scaleY = ht / m_frameHeight;
        }
    }
    // Half of the unused space goes on either side: the 200 by 100 picture in a 200 by 200 box
    // gets offsets of 0 and 50. A picture larger than the box gets negative offsets and overhangs
    // evenly.
    m_offsetX = 0.5 * (wt - m_frameWidth * m_scaleX);
    m_offsetY = 0.5 * (ht - m_frameHeight * m_scaleY);
}

// Builds the derived matrices from the level's fields and the picture's scale, and returns false
// without storing anything when one is out of bounds. In a product the right-hand matrix applies
// first, so a point passes the world transform, then window to viewport, then device to output.
bool EMF_ConvertBase::RecomputeMatrices() {
    EMF_DeviceContext& dc = *mp_currentDc;
    const double ht = m_targetBox.Height();
    // The negative y scale and the offset from the box height turn y around: with height 200,
    // scale 0.5 and offset 50, device y 0 lands at 150 and device y 200 at 50.
    const Common::Matrix2D device(m_scaleX, 0, 0, -m_scaleY, m_offsetX, ht - m_offsetY);
    // Same origin, but the x scale serves both axes and y is not turned around.
    const Common::Matrix2D uniform(m_scaleX, 0, 0, m_scaleX, m_offsetX, ht - m_offsetY);
    const double kx = dc.m_viewportExtX / dc.m_windowExtX;
    const double ky = dc.m_viewportExtY / dc.m_windowExtY;
    // The window origin lands on the viewport origin, less the frame's corner. With factor 0.5,
    // window origin 100, viewport origin 20 and frame corner 5, the offset is -50 + 20 - 5 = -35,
    // so x = 100 goes to 50 - 35 = 15.
    const Common::Matrix2D window(kx, 0, 0, ky, -dc.m_windowOrgX * kx + dc.m_viewportOrgX - m_frameDevice.x1,
                                  -dc.m_windowOrgY * ky + dc.m_viewportOrgY - m_frameDevice.y1);
    const Common::Matrix2D logical = window * dc.m_worldTransform;
    const Common::Matrix2D to_output = device * logical;
    const Common::Matrix2D uniform_output = uniform * logical;
    // Finite factors can still make a mapping under which a 32-bit
    // coordinate lands at infinity: the caller takes such a change back.
    if (!IsBounded(to_output) || !IsBounded(uniform_output) || !IsBounded(logical)) return false;
    // Stored together after the checks, so the four matrices describe one and the same mapping.
    dc.m_deviceToOutput = device;
    dc.m_logicalToDevice = logical;
    dc.m_logicalToOutput = to_output;
    dc.m_uniformLogicalToOutput = uniform_output;
    return true;
}

// The caller passes a copy taken before it changed any field. On failure the whole level goes back
// to it, fields and matrices alike, so they still agree. Both outcomes return 1: a refused mapping
// is reported, not signalled through the result.
int EMF_ConvertBase::CommitMapping(const EMF_DeviceContext& before, const char* record_name) {
    if (RecomputeMatrices()) return 1;
    *mp_currentDc = before;
    const std::string text = std::string("An ") + record_name + " whose mapping overflows is not converted";
    ReportNotConverted(text.c_str());
    return 1;
}

std::pair<double, double> EMF_ConvertBase::MapPoint(double x, double y) const {
    mp_currentDc->m_logicalToOutput.Mult(x, y);
    return {x, y};
}

// Measures a logical vector along the mapped axes. Subtracting the mapped origin removes the
// offsets, and the dot product with an axis, divided by its length, gives the signed extent along
// it. With x scaled by 2 and y by -3, (5, 4) maps to (10, -12) and the result is {10, 12}: a
// flipped axis does not turn the extent negative, while a negative argument does.
std::pair<double, double> EMF_ConvertBase::MapDistance(double x, double y, const Common::Matrix2D* matrix) const {
    const Common::Matrix2D& m = matrix ? *matrix : mp_currentDc->m_logicalToOutput;
    const auto o = m.Mult(std::pair<double, double>(0, 0));
    const auto ex = m.Mult(std::pair<double, double>(1, 0));
    const auto ey = m.Mult(std::pair<double, double>(0, 1));
    const auto p = m.Mult(std::pair<double, double>(x, y));
    const double e1x = ex.first - o.first, e1y = ex.second - o.second;
    const double e2x = ey.first - o.first, e2y = ey.second - o.second;
    const double dx = p.first - o.first, dy = p.second - o.second;
    const double n1 = std::hypot(e1x, e1y);
    const double n2 = std::hypot(e2x, e2y);
    // A collapsed axis has no length to measure along.
    return {n1 > 0 ? (e1x * dx + e1y * dy) / n1 : 0.0, n2 > 0 ? (e2x * dx + e2y * dy) / n2 : 0.0};
}

void EMF_ConvertBase::IsotropicCorrection() {
    EMF_DeviceContext& dc = *mp_currentDc;
    // bx and by are the millimetres that one logical unit covers on the device in x and y.
    const double bx = std::fabs(m_millimetersCx * dc.m_viewportExtX / (m_deviceCx * dc.m_windowExtX));
    const double by = std::fabs(m_millimetersCy * dc.m_viewportExtY / (m_deviceCy * dc.m_windowExtY));
    // Without a reference device size there is no aspect to keep.
    if (!std::isfinite(bx) || !std::isfinite(by) || !(bx > 0) || !(by > 0)) return;
    // The axis with the larger unit has its viewport extent reduced until both match. With window
    // 100 by 100, viewport 400 by 200 and square pixels of 0.25 mm, bx is 1 and by 0.5, and the x
    // extent becomes 400 * 0.5 / 1 = 200.
    if (bx > by) {
        const double n = std::floor(dc.m_viewportExtX * by / bx + 0.5);
        // A result that rounds to 0 becomes one pixel with the old sign: 0 would collapse the
        // axis, and a lost sign would mirror it.
        dc.m_viewportExtX = std::fabs(n) < 1e-8 ? (dc.m_viewportExtX < 0 ? -1.0 : 1.0) : n;
    } else {
        const double n = std::floor(dc.m_viewportExtY * bx / by + 0.5);
        dc.m_viewportExtY = std::fabs(n) < 1e-8 ? (dc.m_viewportExtY < 0 ? -1.0 : 1.0) : n;
    }
}

void EMF_ConvertBase::StretchedDestination(Int32 x_dest, Int32 y_dest, Int32 cy_src, Int32 cx_dest, Int32 cy_dest,
                                           double& x, double& y, double& width, double& height) const {
    // A zero or negative height starts from the edge at y_dest + cy_dest. The sum is made in
    // double because two 32-bit values can overflow.
    const auto position =
        cy_dest <= 0 ? MapPoint(x_dest, double(y_dest) + cy_dest) : MapPoint(x_dest, y_dest);
    // The width loses its sign, while the height keeps that of cy_dest.
    const auto size = MapDistance(std::fabs(double(cx_dest)), cy_dest);
    x = position.first;
    y = position.second;
    width = size.first;
    height = size.second;
    // With both heights positive on a y-down logical plane the mapped point is the top edge, so a
    // top at 150 with height 40 gives y = 110, the lower edge in output space. Heights of opposite
    // sign leave y at the mapped point.
    if ((cy_src <= 0 && cy_dest <= 0) || (cy_src > 0 && cy_dest > 0)) y -= height;
}

int EMF_ConvertBase::Process_EMR_SETMAPMODE(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    const UInt32 mode = FieldU32(record, 8);
    dc.m_mapMode = mode;
    const double dx = m_deviceCx;
    const double dy = m_deviceCy;
    // Logical units per millimetre times the reference device's size in
    // millimetres; its size in pixels when the header gives none.
    const double wx = m_millimetersCx != 0 ? m_millimetersCx : dx;
    const double wy = m_millimetersCy != 0 ? m_millimetersCy : dy;
    // Works in whole millimetres and integers: 320.7 mm at factor 1000 gives 320 * 1000 / 254 =
    // 1259 units. 64 bits hold the product even for an extent clamped to the 32-bit range.
    auto english = [](double w, Int64 factor) { return double(TruncatedExtent(w) * factor / 254); };
    switch (mode) {
        case MM_TEXT:
            dc.m_windowExtX = dc.m_windowExtY = 1;
            dc.m_viewportExtX = dc.m_viewportExtY = 1;
            // The world transform stays: GDI's mapping modes never touch it,
            // and pictures that rotate text or shapes rely on that.
            break;
        case MM_LOMETRIC:
        case MM_ISOTROPIC:
            // Units of 0.1 mm, ten to a millimetre. MM_ISOTROPIC starts from the same extents,
            // which later extent records may replace.
            dc.m_windowExtX = 10 * wx;
            dc.m_windowExtY = 10 * wy;
            break;
        case MM_HIMETRIC:
            dc.m_windowExtX = 100 * wx;
            dc.m_windowExtY = 100 * wy;
            break;
        case MM_LOENGLISH:
            dc.m_windowExtX = english(wx, 1000);
            dc.m_windowExtY = english(wy, 1000);
            break;
        case MM_HIENGLISH:
            dc.m_windowExtX = english(wx, 10000);
            dc.m_windowExtY = english(wy, 10000);
            break;
        case MM_TWIPS:
            // 1440 twips to an inch of 25.4 mm, hence 14400 / 254 per millimetre.
            dc.m_windowExtX = english(wx, 14400);
            dc.m_windowExtY = english(wy, 14400);
            break;
        case MM_ANISOTROPIC:
            break;
        default:
            return 0;
    }
    // Relies on the enum values: 2 to 7 are the modes that spread their units over the whole
    // reference device.
    if (mode >= MM_LOMETRIC && mode <= MM_ISOTROPIC) {
        dc.m_viewportExtX = dx;
        // Negative because logical y grows upwards in these modes.
        dc.m_viewportExtY = -dy;
        // A reference device of no size gives extents of 0, which would
        // divide by 0: such a side keeps the unit extent.
        if (dc.m_windowExtX == 0 || dc.m_viewportExtX == 0) dc.m_windowExtX = dc.m_viewportExtX = 1;
        if (dc.m_windowExtY == 0 || dc.m_viewportExtY == 0) {
            dc.m_windowExtY = 1;
            dc.m_viewportExtY = -1;
        }
    }
    return CommitMapping(before, "EMR_SETMAPMODE");
}

int EMF_ConvertBase::Process_EMR_SETWINDOWEXTEX(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    const Int32 cx = FieldI32(record, 8);
    const Int32 cy = FieldI32(record, 12);
    const bool scaled = dc.m_mapMode == MM_ISOTROPIC || dc.m_mapMode == MM_ANISOTROPIC;
    const bool wmf_text = dc.m_mapMode == MM_TEXT && m_options.m_sourceWasWMF;
    // The other modes fix their own extents, so the record changes nothing there.
    if (!scaled && !wmf_text) return 1;
    // An extent of 0 has no scale: the record is refused and the extent
    // stays as it was.
    if (cx == 0 || cy == 0) {
        ReportNotConverted("An EMR_SETWINDOWEXTEX with an extent of 0 is not converted");
        return 1;
    }
    if (scaled) {
        dc.m_windowExtX = cx;
        dc.m_windowExtY = cy;
    } else {
        // With the viewport extent at 1, this makes cx units span the frame width: 2000 units over
        // 400 pixels give an extent of 5, and 2000 / 5 = 400. Signs are dropped, so a negative
        // extent does not mirror the picture.
        dc.m_windowExtX = std::fabs(double(cx)) / m_frameWidth;
        dc.m_windowExtY = std::fabs(double(cy)) / m_frameHeight;
    }
    // Has to precede CommitMapping, because it changes the viewport extents the matrices are made
    // from.
    if (dc.m_mapMode == MM_ISOTROPIC) IsotropicCorrection();
    return CommitMapping(before, "EMR_SETWINDOWEXTEX");
}

int EMF_ConvertBase::Process_EMR_SETVIEWPORTEXTEX(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    const Int32 cx = FieldI32(record, 8);
    const Int32 cy = FieldI32(record, 12);
    if (dc.m_mapMode != MM_ISOTROPIC && dc.m_mapMode != MM_ANISOTROPIC) return 1;
    if (cx == 0 || cy == 0) {
        ReportNotConverted("An EMR_SETVIEWPORTEXTEX with an extent of 0 is not converted");
        return 1;
    }
    dc.m_viewportExtX = cx;
    dc.m_viewportExtY = cy;
    if (dc.m_mapMode == MM_ISOTROPIC) IsotropicCorrection();
    return CommitMapping(before, "EMR_SETVIEWPORTEXTEX");
}

int EMF_ConvertBase::Process_EMR_SETWINDOWORGEX(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    // Origins take effect in any mapping mode, so the mode is not looked at.
    dc.m_windowOrgX = FieldI32(record, 8);
    dc.m_windowOrgY = FieldI32(record, 12);
    return CommitMapping(before, "EMR_SETWINDOWORGEX");
}

int EMF_ConvertBase::Process_EMR_SETVIEWPORTORGEX(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    dc.m_viewportOrgX = FieldI32(record, 8);
    dc.m_viewportOrgY = FieldI32(record, 12);
    return CommitMapping(before, "EMR_SETVIEWPORTORGEX");
}

int EMF_ConvertBase::Process_EMR_SCALEVIEWPORTEXTEX(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    const Int32 x_num = FieldI32(record, 8), x_denom = FieldI32(record, 12);
    const Int32 y_num = FieldI32(record, 16), y_denom = FieldI32(record, 20);
    if (dc.m_mapMode != MM_TEXT && dc.m_mapMode != MM_ISOTROPIC && dc.m_mapMode != MM_ANISOTROPIC) return 1;
    // A zero term makes the record do nothing and keeps the divisions below defined.
    if (x_num == 0 || x_denom == 0 || y_num == 0 || y_denom == 0) return 1;
    // Kept as a double, so 3/4 of 250 stays 187.5, unlike the integer result for the window.
    double vx = double(x_num) * dc.m_viewportExtX / x_denom;
    double vy = double(y_num) * dc.m_viewportExtY / y_denom;
    if (!std::isfinite(vx) || !std::isfinite(vy)) {
        ReportNotConverted("An EMR_SCALEVIEWPORTEXTEX that overflows is not converted");
        return 1;
    }
    dc.m_viewportExtX = vx == 0 ? 1 : vx;
    dc.m_viewportExtY = vy == 0 ? 1 : vy;
    if (dc.m_mapMode == MM_ISOTROPIC) IsotropicCorrection();
    return CommitMapping(before, "EMR_SCALEVIEWPORTEXTEX");
}

int EMF_ConvertBase::Process_EMR_SCALEWINDOWEXTEX(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    const Int32 x_num = FieldI32(record, 8), x_denom = FieldI32(record, 12);
    const Int32 y_num = FieldI32(record, 16), y_denom = FieldI32(record, 20);
    if (dc.m_mapMode != MM_ISOTROPIC && dc.m_mapMode != MM_ANISOTROPIC) return 1;
    if (x_num == 0 || x_denom == 0 || y_num == 0 || y_denom == 0) return 1;
    // Multiplies before dividing and truncates: 3/4 of 250 gives 750 / 4 = 187. Both factors fit
    // 32 bits, so their product fits Int64.
    const Int64 wx = Int64(x_num) * TruncatedExtent(dc.m_windowExtX) / x_denom;
    const Int64 wy = Int64(y_num) * TruncatedExtent(dc.m_windowExtY) / y_denom;
    // An extent truncated to 0 would divide by 0 in RecomputeMatrices; 1 takes its place.
    dc.m_windowExtX = wx == 0 ? 1 : double(wx);
    dc.m_windowExtY = wy == 0 ? 1 : double(wy);
    if (dc.m_mapMode == MM_ISOTROPIC) IsotropicCorrection();
    return CommitMapping(before, "EMR_SCALEWINDOWEXTEX");
}

int EMF_ConvertBase::Process_EMR_SETWORLDTRANSFORM(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    Common::Matrix2D x;
    if (!ReadXForm(record, 8, x)) {
        ReportNotConverted("An EMR_SETWORLDTRANSFORM with a number that is not finite is not converted");
        return 1;
    }
    mp_currentDc->m_worldTransform = x;
    m_worldChanged = true;
    return CommitMapping(before, "EMR_SETWORLDTRANSFORM");
}

int EMF_ConvertBase::Process_EMR_MODIFYWORLDTRANSFORM(const EmfRecord& record) {
    const EMF_DeviceContext before = *mp_currentDc;
    EMF_DeviceContext& dc = *mp_currentDc;
    Common::Matrix2D x;
    // The six numbers end at offset 32, where the mode follows. The result is held back until the
    // mode is known, because MWT_IDENTITY ignores the numbers.
    const bool finite = ReadXForm(record, 8, x);
    const UInt32 mode = FieldU32(record, 32);
    Common::Matrix2D next;
    bool changed = true;
    switch (mode) {
        case 1:  // MWT_IDENTITY
            break;
        case 2:  // MWT_LEFTMULTIPLY: the record's transform applies first
            next = dc.m_worldTransform * x;
            break;
        case 3:  // MWT_RIGHTMULTIPLY
            next = x * dc.m_worldTransform;
            break;
        case 4:  // MWT_SET
            next = x;
            changed = false;
            break;
        default:
            KZR_THROW(Common::Exception, "false", "Unknown ModifyWorldTransform enumeration value");
    }
    // Two finite matrices can still multiply to infinity, so the product is checked as well as the
    // input.
    if (mode != 1 && (!finite || !std::isfinite(next.a) || !std::isfinite(next.b) || !std::isfinite(next.c) ||
                      !std::isfinite(next.d) || !std::isfinite(next.h) || !std::isfinite(next.v))) {
        ReportNotConverted("An EMR_MODIFYWORLDTRANSFORM with a number that is not finite is not converted");
        return 1;
    }
    dc.m_worldTransform = next;
    m_worldChanged = changed;
    return CommitMapping(before, "EMR_MODIFYWORLDTRANSFORM");
}

// The record packs three settings into one word: bit 1 asks for current position updates, bits 2
// and 4 set the horizontal side, bits 8 and 0x10 the vertical one. 0x19 is left, baseline and
// update, stored as kAlignLeft | kAlignBaseline = 0x21 with m_updateCurrentPosition true.
int EMF_ConvertBase::Process_EMR_SETTEXTALIGN(const EmfRecord& record) {
    EMF_DeviceContext& dc = *mp_currentDc;
    const UInt32 t = FieldU32(record, 8);
    UInt32 horizontal = dc.m_textAlign & (kAlignLeft | kAlignRight | kAlignCenter);
    switch (t & 6) {
        case 2:  // TA_RIGHT
            horizontal = kAlignRight;
            break;
        case 6:  // TA_CENTER
            horizontal = kAlignCenter;
            break;
        case 0:  // TA_LEFT
            horizontal = kAlignLeft;
            break;
        default:  // 4 is no horizontal alignment: the old one stays
            break;
    }
    // Starts from 0 rather than the old value, so 0x10 alone leaves no vertical bit set.
    UInt32 vertical = 0;
    switch (t & 0x18) {
        case 8:  // TA_BOTTOM
            vertical = kAlignBottom;
            break;
        case 0x18:  // TA_BASELINE
            vertical = kAlignBaseline;
            break;
        case 0:  // TA_TOP
            vertical = kAlignTop;
            break;
        default:
            break;
    }
    dc.m_textAlign = horizontal | vertical;
    dc.m_updateCurrentPosition = (t & 1) != 0;
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETTEXTCOLOR(const EmfRecord& record) {
    mp_currentDc->m_textColor = ColorFromColorRef(FieldU32(record, 8));
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETBKCOLOR(const EmfRecord& record) {
    mp_currentDc->m_backgroundColor = ColorFromColorRef(FieldU32(record, 8));
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETBKMODE(const EmfRecord& record) {
    mp_currentDc->m_backgroundMode = FieldU32(record, 8);
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETPOLYFILLMODE(const EmfRecord& record) {
    mp_currentDc->m_polyFillMode = FieldU32(record, 8);
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETROP2(const EmfRecord& record) {
    mp_currentDc->m_penRasterOperator = FieldU32(record, 8);
    mp_currentDc->m_blendMode = 1;
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETSTRETCHBLTMODE(const EmfRecord& record) {
    const UInt32 mode = FieldU32(record, 8);
    if (mode < 1 || mode > 4) return 0;
    mp_currentDc->m_stretchMode = mode;
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETARCDIRECTION(const EmfRecord& record) {
    mp_currentDc->m_arcDirection = FieldU32(record, 8);
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETMITERLIMIT(const EmfRecord& record) {
    mp_currentDc->m_miterLimit = FieldU32(record, 8);
    return 1;
}

int EMF_ConvertBase::Process_EMR_SAVEDC(const EmfRecord&) {
    if (SavedLevels() >= Limits::kMaxSavedDeviceContexts) {
        // The save is lost; a later restore takes back an older level.
        ReportNotConverted("EMR_SAVEDC deeper than 1024 levels is not converted");
        return 1;
    }
    EMF_DeviceContext copy = m_dcStack.back();
    copy.m_saveLevel += 1;
    copy.m_groupDepthAtSave = m_DebugGroupDepth;
    m_dcStack.push_back(std::move(copy));
    // push_back may move the vector's storage, which would leave the old pointer dangling.
    // SaveRegionState then runs with the new level current.
    mp_currentDc = &m_dcStack.back();
    SaveRegionState();
    return 1;
}

int EMF_ConvertBase::Process_EMR_RESTOREDC(const EmfRecord& record) {
    // A negative count goes back that many saves; 0 and positive values are ignored. It is negated
    // in 64 bits below because the smallest Int32 has no positive counterpart in 32. With 3 saved
    // levels, -10 is cut to 3.
    const Int32 relative = FieldI32(record, 8);
    if (relative >= 0) return 1;
    // The first level is never removed.
    const UInt32 levels = static_cast<UInt32>(std::min<Int64>(-Int64(relative), Int64(SavedLevels())));
    if (levels == 0) return 1;
    // Runs before the resize, while the levels to be dropped still exist; the pointer into the
    // stack is set again after it.
    RestoreRegionStates(levels);
    m_dcStack.resize(m_dcStack.size() - levels);
    mp_currentDc = &m_dcStack.back();
    return 1;
}

}  // namespace kzr::PDF::EMF
