#pragma once
// The working copies that place themselves without a child loop: the pooled
// signal, and the steps the leaf kinds share (the fit test of images and
// fixed content, the fill of a flexible space).
#include <string_view>

#include "Common/Types.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class ContentBlock;
class iContentHandler;

// The signal copy pagination makes: from a signal node, or for a tab, break
// or marker found in a run's text. Placed only by its paragraph; placed on
// its own it reports that and passes.
class PooledSignal final : public MutableSignal {
public:
    PooledSignal(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                 const SimpleSignal* source, Int32 kind);

    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // A signal of `kind` (or the source's kind) from the context's pool,
    // linked between prev and next.
    static PooledSignal* Make(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                              const SimpleSignal* source, Int32 kind);
    void SetStyle(const iTextStyle* style) noexcept { m_style = style; }
    UInt32 CarriedWord() const noexcept { return m_word; }
    void SetCarriedWord(UInt32 word) noexcept { m_word = word; }
    // The element flag bits the text builder adds.
    void AddFlags(UInt32 bits) { SetStateBits(bits); }

private:
    UInt32 m_word = 0;
};

// The fit test of an image or fixed content whose block asks for `wanted`
// (size plus offsets per side, layout units): true when it fits, or when it
// may be placed over size (forced axis, or short by under 1 %), then
// PlacedOversize is set; false records the shortfall in `result`.
bool FitLeafExtent(PaginationContext& context, ResultBox& result, const BoxExtent& wanted);

// The flexible space a tab order asks for (a tab of exactly its width, its
// leader drawn when the order says), linked between prev and next; null
// for an order that makes no space.
struct TabSpaceOrder;
FlexibleSpace* TabSpaceFromOrder(PaginationContext& context, iMutableElement* prev, iConstElement* next,
                                 const TabSpaceOrder& order, const iTextStyle* style);

// The image element of an image (crop, flips, rotations, size on the 1/20
// pt grid), handed to the handler's image operation.
void EmitLeafImage(const SimpleImage& image, iContentHandler& handler);

// How a flexible space fills `length`: the signals and glyphs it writes to
// `handler`, and the length filled (copies × advance). An empty fill (or a
// length below 1 with a minimum count other than 1) writes the whitespace
// signal instead. `glyphs`/`count` are one copy of the shaped fill string,
// `advance` its extent along the line.
struct FillCopies {
    const GlyphRecord* glyphs = nullptr;
    UInt32 count = 0;
    Int32 advance = 0;
};
Int32 FillLength(iContentHandler& handler, Int32 length, bool whitespace, Int32 minimum_count,
                 std::string_view fill, const FillCopies& copies, std::string_view tag);

}  // namespace kzr::Layout

namespace kzr::Layout {
template <>
struct PoolIndex<PooledSignal> {
    static constexpr std::size_t value = PoolIndex<MutableSignal>::value;
};
}  // namespace kzr::Layout
