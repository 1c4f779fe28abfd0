#pragma once
// The Photoshop image resources of a TIFF page (tag 34377): the Unicode
// names of its extra channels (resource 1045) and their alternate Lab
// colours (resource 1067). Parsing never fails: a block or resource that
// does not fit in what is left ends its walk and keeps what was read.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Image/Image.h"

namespace kzr::Img {

struct PhotoshopResources {
    std::vector<std::string> alpha_names;  // UTF-8
    std::vector<Int32> slot_of_channel;    // channel n (from 1) at index n - 1; -1 none
    std::vector<LabColor> lab_table;
};

void ParsePhotoshopResources(const unsigned char* bytes, UInt64 length, PhotoshopResources& resources);
void ParseUnicodeAlphaNames(PhotoshopResources& resources, const unsigned char* data, UInt64 size);
void ParseAlternateSpotColors(PhotoshopResources& resources, const unsigned char* data, UInt64 size);

}  // namespace kzr::Img
