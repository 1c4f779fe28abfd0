#pragma once
// kzr::FT::FileDataProvider: font data from files. The process-wide one is
// GetFileDataProvider() (FontSupport/FaceSource.h); FaceSource's file-path
// constructor refers to it.
#include "Filters/iDataProvider.h"

namespace kzr::FT {

class FileDataProvider : public Filters::iDataProvider {
public:
    // A file stream opened for reading, with a 65536-byte buffer; null for an
    // empty path. A file that does not open throws (Filters/StdFile.h).
    Filters::FilterPtr GetDataForPath(const char* path) override;
};

}  // namespace kzr::FT
