#pragma once
// kzr::PDF::EMF::EMF_DeviceContext: one level of the GDI device-context
// model the records are replayed on: the attributes records set and later
// records use, and the mapping from logical units to the output units of
// the form (the world transform, then window and viewport). The converter
// (EMF_ConvertBase) keeps a stack of them; its mapping operations, defined
// in EMF_DeviceContext.cpp, read the current one.
//
// Output space: the form's, whose box is the options' target box; y grows
// upwards there and downwards in EMF space. Every derived matrix is finite:
// a record that would make one infinite or NaN is dropped.
#include <memory>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/EMF/EMF_ObjectTable.h"

namespace kzr::PDF::EMF {

struct EMF_RegionState;

// Mapping modes of EMR_SETMAPMODE.
enum EmfMapMode : UInt32 {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

// The stored text alignment: one horizontal and at most one vertical bit.
enum EmfTextAlignBits : UInt32 {
    kAlignLeft = 1,
    kAlignRight = 2,
    kAlignCenter = 4,
    kAlignTop = 8,
    kAlignBottom = 0x10,
    kAlignBaseline = 0x20,
};

struct EMF_DeviceContext {
    // False while the current clip region is empty: raster records draw
    // nothing then.
    bool m_visible = true;
    // Output units.
    double m_currentX = 0;
    double m_currentY = 0;
    double m_viewportExtX = 1;
    double m_viewportExtY = 1;
    double m_viewportOrgX = 0;
    double m_viewportOrgY = 0;
    double m_windowExtX = 1;
    double m_windowExtY = 1;
    double m_windowOrgX = 0;
    double m_windowOrgY = 0;
    // Logical units.
    double m_brushOrgX = 0;
    double m_brushOrgY = 0;
    UInt32 m_textAlign = kAlignLeft | kAlignTop;
    bool m_updateCurrentPosition = false;
    // ALTERNATE.
    UInt32 m_polyFillMode = 1;
    UInt32 m_arcDirection = 1;
    UInt32 m_mapMode = MM_TEXT;
    UInt32 m_miterLimit = 10;
    UInt32 m_stretchMode = 0;
    // The pen, brush and font selected from the object table (0 none);
    // the object records keep it, and a saved level carries its own.
    EMF_Selection m_selection;
    Common::ColorComponents m_textColor{0, 0, 0, 0};
    Common::ColorComponents m_backgroundColor{1, 1, 1, 0};
    // 1 transparent, 2 opaque.
    UInt32 m_backgroundMode = 1;
    // The graphics state's numbering: 1 Normal, 2 Multiply, 3 Screen,
    // 4 Difference.
    Int32 m_blendMode = 1;
    // R2_COPYPEN.
    UInt32 m_penRasterOperator = 13;
    Common::Matrix2D m_worldTransform;
    // Derived by EMF_ConvertBase::RecomputeMatrices.
    Common::Matrix2D m_deviceToOutput;
    Common::Matrix2D m_logicalToOutput;
    Common::Matrix2D m_logicalToDevice;
    Common::Matrix2D m_uniformLogicalToOutput;
    // This level's clip state, shared with the level it was saved from
    // until the clip changes.
    std::shared_ptr<EMF_RegionState> mp_regionState;
    UInt32 m_saveLevel = 1;
    UInt32 m_groupDepthAtSave = 1;
};

// A COLORREF 0x00BBGGRR as DeviceRGB components; the high byte is not
// looked at.
Common::ColorComponents ColorFromColorRef(UInt32 colorref);

// The graphics state's blend mode for a ROP3 code: SRCAND Multiply,
// SRCPAINT Screen, SRCINVERT Difference, every other code Normal.
Int32 BlendModeOfRasterOperation(UInt32 rop3) noexcept;

}  // namespace kzr::PDF::EMF
