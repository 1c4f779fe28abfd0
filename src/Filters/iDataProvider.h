#pragma once
// kzr::Filters::iDataProvider: a source that can produce the bytes named by
// a path again on request (font files, fonts of a web-font folder, fonts
// packed in a document). Holders keep it by weak reference when the provider
// may go away before them.
#include "Filters/Filter.h"

namespace kzr::Filters {

class iDataProvider {
public:
    virtual ~iDataProvider() = default;
    // A new input filter over the data of `path` (NUL-terminated), owned by
    // the caller; null when the provider has nothing for it. Failures to read
    // a source that exists throw kzr::Common::Exception.
    virtual FilterPtr GetDataForPath(const char* path) = 0;
};

}  // namespace kzr::Filters
