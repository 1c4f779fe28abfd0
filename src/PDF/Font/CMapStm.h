#pragma once
// A CMap program read from a stream: its name, the code space ranges and the
// code-to-CID (or code-to-Unicode) mappings it defines.
// Placeholder until the font helper builds it: only the constructor is fixed.
#include <string>

#include "Filters/Filter.h"

namespace kzr::PDF::Fnt {

class CMapStm {
public:
    // Reads and parses the CMap program from `program` (taken).
    CMapStm(const char* name, Filters::FilterPtr program);
    ~CMapStm();
    const std::string& GetName() const noexcept;
};

}  // namespace kzr::PDF::Fnt
