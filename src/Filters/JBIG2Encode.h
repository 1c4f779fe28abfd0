#pragma once
// Our JBIG2 encoder: bi-level images to the embedded JBIG2 streams of PDF
// (no file header, no end-of-page or end-of-file segments).
//
// Generic mode (JBIG2EncodeGenericPage) writes one page as a lossless
// generic region (arithmetic coding, template 0) and needs no globals.
// Symbol mode (JBIG2Encoder) classifies the connected components of every
// page added (Leptonica's correlation classifier) and writes the class
// templates once, as a symbol dictionary shared by all the pages (the
// globals), and each page as a text region of template instances; black
// pixels that no instance covers follow as a generic region. Components that
// fall into one class are drawn with its first member, so symbol mode is as
// lossy as the classifier's threshold allows.
//
// Bitmaps are 1 = black, rows packed from the most significant bit. Page
// sizes are checked against kMaxJBIG2EncodePixels before anything is
// allocated; failures are kzr::Common::Exception.
#include <memory>
#include <vector>

#include "Common/Types.h"

namespace kzr::Filters {

struct BiLevelBitmap {
    UInt32 width = 0;
    UInt32 height = 0;
    UInt64 stride = 0;  // bytes from one row to the next, at least (width + 7) / 8
    const unsigned char* data = nullptr;
};

// A page stream of a page information segment and one lossless generic
// region; resolutions at or below 0 are written as 0 (unknown).
std::vector<unsigned char> JBIG2EncodeGenericPage(const BiLevelBitmap& page, int xres, int yres);

class JBIG2Encoder {
public:
    // threshold: the classifier's correlation threshold (0.4 to 0.9 are
    // sensible); weight: its correction for heavy components. full_headers
    // and refine_level are accepted for the calling shape: only embedded
    // streams without refinement are written.
    JBIG2Encoder(float threshold, float weight, int xres, int yres, bool full_headers, int refine_level);
    ~JBIG2Encoder();
    JBIG2Encoder(const JBIG2Encoder&) = delete;
    JBIG2Encoder& operator=(const JBIG2Encoder&) = delete;

    // Copies and classifies the page.
    void AddPage(const BiLevelBitmap& page);
    // The globals: the symbol dictionary of every page added. Call once,
    // after the last AddPage.
    std::vector<unsigned char> PagesComplete();
    // Page `index` (0-based, in the order added) as a page stream that uses
    // the globals; resolutions at or below 0 take the context's.
    std::vector<unsigned char> ProducePage(int index, int xres, int yres);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kzr::Filters
