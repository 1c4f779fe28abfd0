#pragma once
// A block of body content of a fixed height for the section and page
// placement tests: placed whole (drawing one line) when it fits the room
// left from the cursor, else not at all; clones go to the same store.
#include <memory>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {

class SectionTestBlock : public iMutableElement {
public:
    using Store = std::vector<std::unique_ptr<SectionTestBlock>>;

    SectionTestBlock(PaginationContext& context, iMutableElement* prev, Int32 height, Store* store)
        : iMutableElement(nullptr, context, prev), m_height(height), m_store(store) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        m_store->push_back(std::make_unique<SectionTestBlock>(context, prev, m_height, m_store));
        m_store->back()->m_note = m_note;
        m_store->back()->m_asks_again = m_asks_again;
        m_store->back()->m_margin = m_margin;
        return m_store->back().get();
    }
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        // The up extent goes negative as siblings are stacked above. A
        // column shortened for balancing comes with that much less room.
        const BoxExtent& a = context.m_available;
        const Int64 room = Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir];
        if (m_height > room && (context.m_flags[1] & PaginationContext::eForceFirst) == 0) {
            result.SetCannotPlace(IntVec2{0, SaturateToInt32(m_height - room)});
            result.m_placed = this;
            result.m_next = this;
            return result;
        }
        // A paragraph may break before each block while breaks are collected.
        if ((context.m_flags[1] & 0x20000) != 0) result.Block().Signal("{{PotentialParaBreak}}");
        BoxExtent e;
        e.m_extent[eRightDir] = 4000;
        e.m_extent[eDownDir] = m_height;
        e.m_margin[eUpDir] = e.m_margin[eDownDir] = m_margin;
        result.SetBlockExtent(e);
        result.Block().LineTo(100, 0);
        if (m_note) result.Block().AddReference(m_note, 1);
        result.m_flags |= ResultBox::PlacedLine;
        result.m_placed = this;
        result.m_next = const_cast<iConstElement*>(Next());
        ++m_placements;
        m_order = ++s_sequence;
        if (m_asks_again && *m_asks_again > 0) {
            // As a float that moved would: the float manager places the page again.
            --*m_asks_again;
            context.Core().Floats().SetFlags(FloatManager::eRelayout);
        }
        return result;
    }

    // A chain of blocks of the given heights, kept in `store`.
    static iMutableElement* Chain(PaginationContext& context, const std::vector<Int32>& heights, Store& store) {
        iMutableElement* head = nullptr;
        iMutableElement* last = nullptr;
        for (Int32 h : heights) {
            store.push_back(std::make_unique<SectionTestBlock>(context, last, h, &store));
            last = store.back().get();
            if (!head) head = last;
        }
        return head;
    }

    Int32 m_height;
    // Kept above and below the block, as a paragraph's space before and after.
    Int32 m_margin = 0;
    // A footnote the block refers to.
    iContentNode* m_note = nullptr;
    // Placements (shared by the block's clones) that ask for another
    // attempt at the page.
    Int32* m_asks_again = nullptr;
    Int32 m_placements = 0;
    // When it was placed last, among all test blocks.
    Int32 m_order = 0;
    static inline Int32 s_sequence = 0;
    Store* m_store;
};

// A content node whose working copy is a block of a fixed height, going on
// with the node's next sibling like every working copy.
class SectionTestBlockNode : public iContentElement {
public:
    SectionTestBlockNode(iContentNodeBase* parent, Int32 height, SectionTestBlock::Store* store, Int32 margin = 0)
        : iContentElement(parent), m_height(height), m_margin(margin), m_store(store) {}
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        m_store->push_back(std::make_unique<SectionTestBlock>(context, previous, m_height, m_store));
        m_store->back()->m_margin = m_margin;
        m_store->back()->m_note = m_note;
        if (const iConstElement* next = iContentElement::Next())
            m_store->back()->SetSibling(const_cast<iConstElement*>(next));
        return m_store->back().get();
    }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}
    iContentElement* CloneInto(iContentNode& target, UInt32, const ChildPosition& at) override {
        SectionTestBlockNode* copy = target.AddChild<SectionTestBlockNode>(at, m_height, m_store, m_margin);
        copy->m_note = m_note;
        return copy;
    }
    Int32 m_height;
    Int32 m_margin;
    // A footnote the block refers to.
    iContentNode* m_note = nullptr;
    SectionTestBlock::Store* m_store;
};

}  // namespace kzr::Layout
