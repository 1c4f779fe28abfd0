#pragma once
// The stream layout shared by the mesh shadings (types 4 to 7): bit widths,
// the /Decode ranges, the colour space and the optional /Function, read and
// checked once, and the decoding of one vertex colour.
//
// Checked at load: the bit widths are those PDF allows, /Decode holds a
// range for every colour value a vertex carries (one with a function or an
// Indexed space, one per component otherwise) and no more, and functions
// agree with the colour space. Values read later are bounded by the widths.
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Function/Function.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Shd {

// The texts a mesh type reports its failures with.
struct MeshReportTexts {
    const char* file;              // e.g. "PDF/Shading/GouraudShading"
    const char* bad_decode;        // "Bad Decode array" or "Bad Decode Array"
    const char* bad_function;      // "Bad Function entry in Type 4 shading"
    const char* invalid_parameter; // "Invalid parameter in type 4 shading"
    int type;                      // the /ShadingType named in our own messages
};

struct MeshStreamFormat {
    int bits_per_coordinate = 0;
    int bits_per_component = 0;
    int bits_per_flag = 0;  // 0 for the lattice form, which has no flags
    double x_min = 0.0, x_scale = 0.0, y_min = 0.0, y_scale = 0.0;
    // One (min, scale) per colour value a vertex carries.
    std::vector<double> color_min, color_scale;
    ColorSpace color_space;
    bool indexed = false;
    // Components of every decoded colour (the base space's for Indexed).
    int ncomp = 0;
    std::vector<Function> functions;

    int ColorValues() const noexcept { return static_cast<int>(color_min.size()); }
    double DecodeX(UInt32 raw) const noexcept { return raw * x_scale + x_min; }
    double DecodeY(UInt32 raw) const noexcept { return raw * y_scale + y_min; }
    // The first colour value of raw samples, decoded: the functions'
    // parameter t, or the palette index before truncation.
    double DecodeParameter(const UInt32* raw) const noexcept { return raw[0] * color_scale[0] + color_min[0]; }
    // The final colour of raw samples (ColorValues() of them): decoded, then
    // through the palette or the functions. out gets ncomp components.
    void DecodeColor(const UInt32* raw, Common::ColorComponents& out) const;
};

// Reads the layout of a mesh shading dictionary (or stream) over cs.
// with_flags: the stream carries an edge flag per vertex or patch.
void ReadMeshStreamFormat(SDF::Obj* shading, const ColorSpace& cs, bool with_flags,
                          const MeshReportTexts& texts, MeshStreamFormat& out);

}  // namespace kzr::PDF::Shd
