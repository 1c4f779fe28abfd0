#pragma once
// Box borders held without a SimpleBoxBorder by value. Content nodes carry an
// optional border made on first use from the element's allocator
// (OptionalElementBorders, the first base of every content node).
#include "Common/Types.h"

namespace kzr {
class BasicAllocator;
}

namespace kzr::Layout {

class iBoxBorder;
class iTreeSerializer;

class iElementBorders {
public:
    virtual ~iElementBorders() = default;

    virtual const iBoxBorder* Border() const = 0;
    virtual iBoxBorder* Border() = 0;
    // With a border, MakeBorder with it; none changes nothing (an existing
    // border stays).
    virtual iElementBorders& SetBorder(const iBoxBorder* border) = 0;
    // Makes the border on first use (all defaults), then copies the source in
    // when one is given.
    virtual iBoxBorder& MakeBorder(const iBoxBorder* source) = 0;
    virtual iBoxBorder& MakeBorder() = 0;
    virtual BasicAllocator& Allocator() const = 0;
    // The border's properties; nothing without a border. Nodes replace this
    // with their full writer.
    virtual void WriteProperties(iTreeSerializer& out, UInt32 flags) const;
};

class OptionalElementBorders : public iElementBorders {
public:
    OptionalElementBorders() = default;
    OptionalElementBorders(const OptionalElementBorders&) = delete;
    OptionalElementBorders& operator=(const OptionalElementBorders&) = delete;
    // Frees the border through the allocator it came from.
    ~OptionalElementBorders() override;

    const iBoxBorder* Border() const override;
    iBoxBorder* Border() override;
    OptionalElementBorders& SetBorder(const iBoxBorder* border) override;
    iBoxBorder& MakeBorder(const iBoxBorder* source) override;
    iBoxBorder& MakeBorder() override;

    // Destroys and frees the border now; the element has none afterwards.
    void DestroyBorder() noexcept;

private:
    iBoxBorder* m_border = nullptr;
    // Kept so that the border goes back where it came from even when the
    // derived element is already gone.
    BasicAllocator* m_border_allocator = nullptr;
};

}  // namespace kzr::Layout
