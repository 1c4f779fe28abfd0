#pragma once
// Toolkit documents for the page-model tests.
#include <string>

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"

namespace kzr::PageModel::testing {

// Three pages of 612 x 792 with a line of text each.
inline PDF::PDFDoc ThreePages() {
    const std::string bytes = PDF::testing::ThreePages();
    return PDF::PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

}  // namespace kzr::PageModel::testing
