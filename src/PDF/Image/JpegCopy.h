#pragma once
// The preparation of a stored JPEG for copying into an exported file. The
// bytes come from the document: the header walk checks every segment length
// against the data and gives up (empty result, or false) on anything it
// cannot follow; it never reads past the data.
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF {

// Whether the frame header before the first scan is a progressive one.
bool IsProgressiveJpeg(const std::vector<UInt8>& jpeg);

// The JPEG with a JFIF density of dpi dots per inch (a JFIF segment is
// added when there is none) and without its APP1 (EXIF) and APP13
// (Photoshop) segments; empty when the header cannot be walked to a scan.
std::vector<UInt8> SetJpegDensity(const std::vector<UInt8>& jpeg, double dpi);

}  // namespace kzr::PDF
