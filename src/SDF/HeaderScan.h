#pragma once
// The file header "%PDF-1.7": the search shared by the opening scan
// (XRefParser::ScanHeader) and the stricter scan of the table rebuild
// (SkipHeader).
//
// A header is '%', one or more ASCII letters, '-', one or more digits, '.',
// one or more digits, and it must end before the bytes searched do (so that
// the last digit run is known to be whole). A candidate that fails resumes
// the search at the byte where it failed; a complete header longer than the
// caller's limit ends the search as not found.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::Filters {
class FilterReader;
}  // namespace kzr::Filters

namespace kzr::SDF {

class SDFDocImpl;

struct HeaderMatch {
    bool found = false;
    // The header is bytes[start, start + length).
    UInt32 start = 0;
    UInt32 length = 0;
};

// The first header in bytes[0, size), at most max_length bytes long.
HeaderMatch FindHeader(const unsigned char* bytes, UInt32 size, UInt32 max_length);

// Most bytes the rebuild's header scan looks at, and the longest header it
// accepts.
constexpr UInt32 kSkipHeaderScanBytes = 4096;
constexpr UInt32 kSkipHeaderMaxLength = 20;

// The rebuild's header scan: reads up to 4,096 bytes from the reader's
// position, stores the header text as the document's m_source.m_header and
// leaves the reader just after the header's last digit. No header there (or
// only one longer than 20 bytes, or one cut off by the end of the bytes
// read) throws "PDF header not found. The file is not a valid PDF
// document.".
void SkipHeader(Filters::FilterReader& reader, SDFDocImpl& doc);

}  // namespace kzr::SDF
