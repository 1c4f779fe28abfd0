// StructElement::Normalize and Swap: the tree of a page made ready for
// writing. Tags come from documents, so the tree may be as deep as the tag
// stream was and a list key may name any level: the walk keeps its own
// stack, and list levels stop at kMaxNormalizeListLevel.
#include <memory>
#include <utility>
#include <vector>

#include "PDF/Layout/StructTree.h"

namespace kzr::Layout {

namespace {

// "UL" or "OL" from "UL|level_id".
StringRef NormalizeListType(StringRef first_part) { return first_part.SplitAt('|').first; }

StringRef NormalizeListRest(StringRef first_part) { return first_part.SplitAt('|').second; }

}  // namespace

void StructElement::Swap(StructElement& other) noexcept {
    if (this == &other) return;
    m_name.swap(other.m_name);
    m_first_part.swap(other.m_first_part);
    m_second_part.swap(other.m_second_part);
    m_trailer.swap(other.m_trailer);
    m_children.Swap(other.m_children);
    m_mcids.Swap(other.m_mcids);
}

void StructElement::Normalize() { NormalizeWith(nullptr, nullptr); }

void StructTreeBuilder::NormalizeTree(const CollapseNote& collapsed) {
    struct Context {
        const StructTreeBuilder* builder;
        const CollapseNote* collapsed;
    };
    const Context context{this, &collapsed};
    NormalizeWith(
        [](const void* c, const StructElement& element) {
            const StructTreeBuilder& builder = *static_cast<const Context*>(c)->builder;
            if (builder.IsOpen(element)) return true;
            for (const auto& entry : builder.m_pending) {
                if (entry.second == &element) return true;
            }
            return false;
        },
        &context,
        [](const void* c, const StructElement* place, const StructElement* child) {
            const CollapseNote& note = *static_cast<const Context*>(c)->collapsed;
            if (note) note(place, child);
        });
}

void StructElement::NormalizeWith(PinnedTest pinned, const void* context, CollapsedTell collapsed) {
    struct Frame {
        StructElement* element;
        UInt32 next_child;
    };
    std::vector<Frame> work;
    work.push_back(Frame{this, 0});
    while (!work.empty()) {
        Frame& frame = work.back();
        StructElement& at = *frame.element;
        if (frame.next_child == 0) {
            // First visit: a paragraph around a single element gives way to it.
            if (at.m_children.size() == 1 && at.m_mcids.empty() && at.m_trailer.empty() && at.IsParagraphOrHeading() &&
                !(pinned && (pinned(context, at) || pinned(context, *at.m_children[0])))) {
                std::unique_ptr<StructElement> child = at.DetachChildAt(0);
                at.Swap(*child);
                if (collapsed) collapsed(context, &at, child.get());
                // child now holds the paragraph, without children; it goes.
            }
        }
        if (frame.next_child < at.m_children.size()) {
            StructElement* child = at.m_children[frame.next_child++].get();
            work.push_back(Frame{child, 0});
            continue;
        }
        at.GroupListItems();
        work.pop_back();
    }
}

void StructElement::GroupListItems() {
    // First every allocation (list, item and body elements, the new child
    // array), then only moves: a failure on the way leaves the children as
    // they were.
    struct Slot {
        std::unique_ptr<StructElement> list;  // a run's list element, or
        UInt32 child = 0;                     // the child that goes here,
        StructElement* body = nullptr;        // into this body when an item
    };
    std::vector<Slot> slots;
    std::vector<StructElement*> levels;
    std::string run_id;
    bool in_run = false;
    UInt32 kept = 0;
    for (UInt32 i = 0; i < m_children.size(); ++i) {
        const StructElement& child = *m_children[i];
        ListKey item;
        if (!ParseListKey(child.m_first_part, item)) {
            in_run = false;
            slots.push_back(Slot{nullptr, i, nullptr});
            ++kept;
            continue;
        }
        if (!in_run || item.id != run_id) {
            const StringRef first(child.m_first_part);
            slots.push_back(Slot{std::make_unique<StructElement>(NormalizeListType(first), StringRef(),
                                                                 NormalizeListRest(first)),
                                 0, nullptr});
            ++kept;
            levels.assign(1, slots.back().list.get());
            run_id = item.id;
            in_run = true;
        }
        const UInt32 level = item.level < kMaxNormalizeListLevel ? item.level : kMaxNormalizeListLevel;
        while (levels.size() <= level) {
            StructElement& top = *levels.back();
            levels.push_back(&top.AddChild(top.m_name, StringRef(item.id), top.m_first_part));
        }
        levels.resize(level + 1);
        StructElement& li = levels.back()->AddChild("LI", StringRef(), StringRef());
        slots.push_back(Slot{nullptr, i, &li.AddChild("LBody", StringRef(), StringRef())});
    }
    if (kept == slots.size()) return;  // no list item among the children

    FlexVector<std::unique_ptr<StructElement>, 2> rewritten;
    rewritten.Reserve(kept);
    for (Slot& slot : slots) {
        if (slot.list) {
            rewritten.PushBack(std::move(slot.list));
        } else if (slot.body) {
            // A body's one child sits in its inline room: nothing allocates.
            m_children[slot.child]->m_first_part.clear();
            slot.body->AppendChild(std::move(m_children[slot.child]));
        } else {
            rewritten.PushBack(std::move(m_children[slot.child]));
        }
    }
    m_children.Swap(rewritten);
}

}  // namespace kzr::Layout
