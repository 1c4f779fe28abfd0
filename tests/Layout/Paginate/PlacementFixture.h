#pragma once
// Placement test helpers: a downstream handler that writes down where the
// pen is when a named leaf draws, a sized leaf element that checks its fit
// and draws its name, and a page: a promise stream, a root box and a root
// context of a given size.
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout::placement_test {

// The message of the layout assertion `f` raises, or "no exception".
template <class F>
std::string AssertText(F&& f) {
    try {
        f();
    } catch (const LayoutAssertException& e) {
        return e.GetMessage();
    }
    return "no exception";
}

// "name@x,y" for every signal, at the pen's absolute position.
class PenRecorder final : public NullContentStream {
public:
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
    }
    void Signal(const StringRef& text) override {
        m_marks.push_back(std::string(text.data(), text.size()) + "@" + std::to_string(m_x) + "," +
                          std::to_string(m_y));
    }
    void PushTransform(const StringRef&, const Common::Matrix2D& m) override {
        m_transforms.push_back(std::to_string(m.a) + " " + std::to_string(m.d) + " " + std::to_string(m.h) + " " +
                               std::to_string(m.v) + " before " + std::to_string(m_marks.size()));
    }
    void PopTransform(const StringRef&) override { m_pops.push_back(m_marks.size()); }
    void SetFillColor(UInt32) override { m_marks.push_back("fill"); }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32) override {
        m_areas.push_back(std::to_string(m_x + x) + "," + std::to_string(m_y + y) + " " + std::to_string(w) + "x" +
                          std::to_string(h));
    }

    long long m_x = 0;
    long long m_y = 0;
    std::vector<std::string> m_marks;
    std::vector<std::string> m_areas;
    // "a d h v before N": the matrix and how many marks preceded it.
    std::vector<std::string> m_transforms;
    // How many marks preceded each pop.
    std::vector<size_t> m_pops;
};

// A leaf of w x h with its origin at its top-left corner and the given
// margins; it fails its fit check like a box of that size.
class SizedLeaf : public iMutableElement {
public:
    SizedLeaf(PaginationContext& context, iConstElement* prev, std::string name, Int32 w, Int32 h)
        : iMutableElement(nullptr, context, prev), m_name(std::move(name)), m_w(w), m_h(h) {}
    // In a pool slot, as working copies are.
    SizedLeaf(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, std::string name, Int32 w,
              Int32 h, std::vector<BoxExtent>* seen)
        : iMutableElement(pool, context, prev), m_name(std::move(name)), m_w(w), m_h(h), m_seen(seen) {}

    iConstElement* FirstChild() override { return nullptr; }
    // A copy in a pool slot (none without pools).
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        ++m_placements;
        if (m_refuse) {
            result.SetCannotPlace(IntVec2{0, m_h});
            result.m_placed = this;
            result.m_next = this;
            return result;
        }
        m_flags_seen[0] = context.m_flags[0];
        m_flags_seen[1] = context.m_flags[1];
        m_available_seen = context.m_available;
        if (m_seen) m_seen->push_back(context.m_available);
        BoxExtent shape;
        shape.m_extent[eRightDir] = m_w;
        shape.m_extent[eDownDir] = m_h;
        std::copy(m_margin, m_margin + 4, shape.m_margin);
        if (!CheckFit(*this, shape, context, kFitBothAxes, result)) return result;
        result.m_placed = this;
        result.m_next = NextElement();
        result.m_flags |= m_extra_flags;
        result.Block().Signal(StringRef(m_name));
        return result;
    }

    std::string m_name;
    Int32 m_w;
    Int32 m_h;
    Int32 m_margin[4] = {0, 0, 0, 0};
    UInt32 m_extra_flags = 0;
    // Reports CouldNotPlace whatever the context says.
    bool m_refuse = false;
    int m_placements = 0;
    UInt32 m_flags_seen[2] = {0, 0};
    BoxExtent m_available_seen;
    std::vector<BoxExtent>* m_seen = nullptr;
};

}  // namespace kzr::Layout::placement_test

namespace kzr::Layout {
// Test leaves borrow the null element's pool slot index.
template <>
struct PoolIndex<placement_test::SizedLeaf> {
    static constexpr std::size_t value = 0;
};
}  // namespace kzr::Layout

namespace kzr::Layout::placement_test {

inline iMutableElement* SizedLeaf::Clone(PaginationContext& context, iMutableElement* prev) {
    return MakeWorkingElement<SizedLeaf>(
        context, prev, nullptr,
        [&](SizedLeaf& made) {
            std::copy(m_margin, m_margin + 4, made.m_margin);
            made.m_extra_flags = m_extra_flags;
            made.m_refuse = m_refuse;
        },
        m_name, m_w, m_h, m_seen);
}

// An immutable stand-in for a content node: each working copy is a new
// pooled SizedLeaf after the given previous element, followed by the next
// source; the available space each copy saw is kept here.
class SizedSource : public iConstElement {
public:
    SizedSource(std::string name, Int32 w, Int32 h, SizedSource* prev = nullptr) : m_name(std::move(name)), m_w(w), m_h(h) {
        if (prev) prev->m_next = this;
    }
    const iConstElement* Next() const override { return m_next; }
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        ++m_copies;
        return MakeWorkingElement<SizedLeaf>(
            context, previous, m_next, [](SizedLeaf&) {}, m_name, m_w, m_h, &m_seen);
    }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}

    std::string m_name;
    Int32 m_w;
    Int32 m_h;
    SizedSource* m_next = nullptr;
    int m_copies = 0;
    std::vector<BoxExtent> m_seen;
};

// One page of w x h: the root box writes into the recorder once finished.
struct TestPage {
    TestPage(Int32 w, Int32 h) : m_stream(&m_recorder, nullptr), m_context(m_core) {
        m_core.m_pools = &m_pools;
        m_context.m_available.m_extent[eRightDir] = w;
        m_context.m_available.m_extent[eDownDir] = h;
        m_root.InitRoot(m_stream, &m_recorder);
    }
    // Completes the root so that everything placed reaches the recorder.
    void Finish() {
        if (m_root.m_content.IsValid()) m_root.FinalizeContent(false);
    }

    // The pools go before the stream: working boxes hand their blocks back.
    PenRecorder m_recorder;
    PromiseStream m_stream;
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context;
    ResultBox m_root;
};

}  // namespace kzr::Layout::placement_test
