#pragma once
// kzr::PDF::GraphicsStateVisitor: looks through the objects reachable from
// a page's resources for a blend mode other than Normal, which makes the
// page renderer draw through an intermediate layer.
//
// Bounded: each distinct object (a container, by the identity of the
// object an indirect reference stands for) is visited once, and the walk
// stops with the "too many" flag when a further object would pass
// kMaxObjects, so reference loops and huge resource trees end. The walk
// keeps its own list of pending objects and takes no stack per level.
// Annotation dictionaries are not entered, and at most one page object is
// (a resource that points back at a page would otherwise lead through the
// page tree to every page of the document).
#include <set>
#include <vector>

#include "Common/Types.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class GraphicsStateVisitor : public SDF::ObjVisitor {
public:
    static constexpr UInt32 kMaxObjects = 1001;

    // Walks everything reachable from root (may be null) until a blend mode
    // is found or the bound is reached.
    void Walk(SDF::Obj* root);

    // A dictionary has a "BM" entry that is not the name "Normal".
    bool IsFound() const noexcept { return m_found; }
    // More than kMaxObjects distinct objects are reachable.
    bool IsTooMany() const noexcept { return m_too_many; }
    UInt32 GetVisitedCount() const noexcept { return static_cast<UInt32>(m_seen.size()); }
    // The caller's flag (may be null): once it is set, no further object is
    // examined and the walk ends with what it found so far.
    void SetStopFlag(const bool* stop) noexcept { mp_stop = stop; }

    void Visit(SDF::Array& obj) override;
    void Visit(SDF::Dict& obj) override;
    void Visit(SDF::Stream& obj) override;
    void Visit(SDF::Indirect& obj) override;
    using SDF::ObjVisitor::Visit;

private:
    // Records obj as seen; false when it was seen before or the bound stops
    // the walk.
    bool Enter(SDF::Obj& obj);
    bool Stopped() const noexcept { return mp_stop && *mp_stop; }
    void VisitDictEntries(SDF::Obj& dict);
    void Queue(SDF::Obj* obj);

    std::set<const SDF::Obj*> m_seen;
    std::vector<SDF::Obj*> m_pending;
    const bool* mp_stop = nullptr;
    UInt32 m_pages = 0;
    bool m_found = false;
    bool m_too_many = false;
};

}  // namespace kzr::PDF
