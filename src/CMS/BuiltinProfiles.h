#pragma once
// The two ICC profiles the program carries, zlib-compressed: an sRGB display
// profile and a SWOP CMYK output profile. BuiltinProfiles.cpp is written by
// gen/BuiltinProfilesGen.py (see gen/README.md for sources and licences).
#include <cstddef>

namespace kzr::CMS {

struct CompressedProfile {
    const unsigned char* data;
    std::size_t size;
};

CompressedProfile GetBuiltinRGBProfileData() noexcept;
CompressedProfile GetBuiltinCMYKProfileData() noexcept;

}  // namespace kzr::CMS
