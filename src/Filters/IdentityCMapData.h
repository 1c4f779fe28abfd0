#pragma once
// The Flate-compressed text of the one-byte Identity CMap (generated, see
// src/Filters/gen/IdentityCMapGen.py).

namespace kzr::Filters {

extern const unsigned char kIdentityCMapFlate[];
extern const unsigned int kIdentityCMapFlateSize;

}  // namespace kzr::Filters
