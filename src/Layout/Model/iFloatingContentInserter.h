#pragma once
// Content that a block records for insertion when the page's floats are
// placed (floating boxes, sections' page borders).
#include "Common/Types.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class ContentBlock;
class FloatManager;

class iFloatingContentInserter {
public:
    virtual ~iFloatingContentInserter() = default;
    virtual void InsertFloat(FloatManager& floats, ContentBlock& recorded) = 0;
    // The recorded content as the page's stream carries it; the default
    // hands the block on.
    virtual void InsertFloatElements(FloatManager& floats, ContentBlock& recorded, ElementSpan elements) {
        (void)elements;
        InsertFloat(floats, recorded);
    }
    virtual UInt32 FloatId() const { return 0xFFFFFFFFu; }
    // Whether other content must flow around it.
    virtual bool IsObstruction() const { return false; }
};

}  // namespace kzr::Layout
