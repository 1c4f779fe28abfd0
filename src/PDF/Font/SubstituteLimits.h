#pragma once
// Bounds of the configured font substitutes: the configuration file and the
// font files it names are the user's, but a broken or hostile one must not
// exhaust memory or time at start-up.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::PDF {

// Bytes of one configuration file: a file naming every font of a large
// system stays under a megabyte.
constexpr UInt64 kMaxSubstConfigBytes = UInt64(16) << 20;
// Names the substitute table holds: each face of a registered file adds its
// family and the name it was registered under.
constexpr std::size_t kMaxConfiguredNames = std::size_t(1) << 16;
// Faces read from one font file: collections hold a few dozen, and FreeType
// takes the count a collection header claims.
constexpr Int32 kMaxFacesPerFontFile = 1024;

}  // namespace kzr::PDF
