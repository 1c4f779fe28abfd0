#pragma once
// iFilterStore: somewhere to put the bytes of a filter now and read them back
// later. A store is counted (kzr::RefCountedObject): the creator takes the
// first reference and the last Release destroys it.
#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class iFilterStore : public RefCountedObject {
public:
    ~iFilterStore() override = default;

    virtual const char* GetName() const = 0;
    // Appends every byte the input filter still delivers; returns their
    // number (0 when nothing could be stored).
    virtual UInt64 Store(Filter& input) = 0;
    // An input filter over what was stored, or null when nothing was stored
    // since the last reader was made.
    virtual FilterPtr CreateReader() = 0;
};

}  // namespace kzr::Filters
