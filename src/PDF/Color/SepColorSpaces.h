#pragma once
// Colour-space objects for colorants that content uses: a Separation space
// per colorant with a DeviceCMYK alternate, and the attributes of an
// NChannel DeviceN space (/Process, /Colorants, /Subtype).
#include <map>
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::PDF::Color {

// Turns three components (L / 100, (a + 128) / 256, (b + 128) / 256) into
// four CMYK components.
class iLabCMYKConverter {
public:
    virtual ~iLabCMYKConverter() = default;
    virtual void Convert(const double lab[3], double cmyk[4]) = 0;
};

// The CIE L*a*b* value of one colorant.
struct ColorantLab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// Known colour spaces by colorant name; a null entry means "none yet".
using ColorSpaceMap = std::map<std::string, SDF::Obj*>;
using ColorantLabMap = std::map<std::string, ColorantLab>;

// [/Separation /name /DeviceCMYK fn] as a new indirect array, fn a new
// indirect type 2 function from 0 0 0 0 to (c, m, y, k).
SDF::Obj* CreateSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name, double c, double m, double y,
                                     double k);
// The same with the full tint drawn as 0 0 0 0.
SDF::Obj* CreateBlankSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name);

// Puts /Process, /Colorants and /Subtype /NChannel into attributes for the
// colorant names (an array of names). Process colorants and "Alpha" get no
// /Colorants entry; a name the map has no space for gets a new Separation
// space (from its Lab value when it has one and a converter is given, else
// blank), which is not added to the map. Items of colorants that are no
// names are passed over.
void FillNChannelAttributes(SDF::SDFDoc& doc, SDF::Obj& colorants, SDF::Obj& attributes, const ColorSpaceMap& spaces,
                            const ColorantLabMap& labs, iLabCMYKConverter* converter);

}  // namespace kzr::PDF::Color
