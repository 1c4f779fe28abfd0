#pragma once
// Content that a block records for insertion when the page's floats are
// placed (floating boxes, sections' page borders).
#include "Common/Types.h"

namespace kzr::Layout {

class ContentBlock;
class FloatManager;

class iFloatingContentInserter {
public:
    virtual ~iFloatingContentInserter() = default;
    virtual void InsertFloat(FloatManager& floats, ContentBlock& recorded) = 0;
    virtual UInt32 FloatId() const { return 0xFFFFFFFFu; }
    // Whether other content must flow around it.
    virtual bool IsObstruction() const { return false; }
};

}  // namespace kzr::Layout
