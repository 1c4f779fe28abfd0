#pragma once
// The document of the navigation tests: three pages 3, 4 and 5 of 600 x 800
// (page 4 rotated 90 degrees, page 5 cropped to 10 20 110 220), the
// catalog's extra entries, and further objects (20 on) as given.
#include <map>
#include <string>

#include "PDFTestUtil.h"

namespace kzr::PDF::testing {

inline PDFDoc ThreePageNavDoc(const std::string& catalog_extra, std::map<unsigned, std::string> objects = {}) {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>";
    objects[2] = "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 600 800] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R >>";
    objects[4] = "<< /Type /Page /Parent 2 0 R /Rotate 90 >>";
    objects[5] = "<< /Type /Page /Parent 2 0 R /CropBox [10 20 110 220] >>";
    return OpenObjects(objects);
}

}  // namespace kzr::PDF::testing
