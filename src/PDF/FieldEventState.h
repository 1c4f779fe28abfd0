#pragma once
// kzr::PDF::FieldEventState: the outcome of a form-field script event
// (validation, calculation) as the script glue hands it back: rectangles
// with a value each, plain pairs of words, the fields the event touched and
// one value. The record is built while the event runs and handed to the
// caller by copy (CopyFieldScriptResult).
//
// A field handle may own a cached object of the script glue; a copy of the
// handle never shares it (the copy's cache is empty), so the source and the
// copy can be destroyed in any order.
//
// Growth follows FlexVector: the rectangles and pairs keep 4 items inline,
// then a heap block of at least 8 (Common::BadAllocException "Bad
// Allocation" past 107,374,080 rectangles or 0xFFFFF00 pairs); the handles
// live on the heap from the first, at least 8 (StorageCapacityException
// "required buffer exceeds maximum size" past 0xFFFFF00). A copy that fails
// leaves nothing behind.
#include <memory>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Whatever the script glue keeps about a field between calls.
class FieldScriptCache {
public:
    virtual ~FieldScriptCache() = default;
};

struct FieldEventRect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    Int32 m_value = 0;
};

struct FieldEventPair {
    UInt64 m_first = 0;
    UInt64 m_second = 0;
};

struct FieldHandle {
    SDF::Obj* mp_field = nullptr;
    std::unique_ptr<FieldScriptCache> mp_cache;

    FieldHandle() noexcept = default;
    explicit FieldHandle(SDF::Obj* field) noexcept : mp_field(field) {}
    // The field without the cache.
    FieldHandle(const FieldHandle& other) noexcept : mp_field(other.mp_field) {}
    FieldHandle& operator=(const FieldHandle& other) noexcept {
        mp_field = other.mp_field;
        mp_cache.reset();
        return *this;
    }
    FieldHandle(FieldHandle&&) noexcept = default;
    FieldHandle& operator=(FieldHandle&&) noexcept = default;
};

struct FieldEventState {
    FlexVector<FieldEventRect, 4> m_rects;
    FlexVector<FieldEventPair, 4> m_pairs;
    FlexVector<FieldHandle> m_fields;
    Int32 m_value = 0;
};

// The caller's copy of an event's result, made in place of the returned
// object.
FieldEventState CopyFieldScriptResult(const FieldEventState& source);

}  // namespace kzr::PDF
