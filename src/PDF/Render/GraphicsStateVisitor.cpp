#include "PDF/Render/GraphicsStateVisitor.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Stream.h"

namespace kzr::PDF {

namespace {

bool NameIs(SDF::Obj* obj, const char* text) {
    return obj && obj->IsName() && std::strcmp(obj->GetName(), text) == 0;
}

// Annotations are drawn by the page finishing, not from the resources.
// Many leave out "Type"; a "Subtype" name beside a "Rect" still tells one
// (XObjects and fonts carry a Subtype but no Rect).
bool IsAnnotation(SDF::Obj& dict) {
    SDF::Obj* type = dict.FindObj(SDF::Name("Type"));
    if (NameIs(type, "Annot")) return true;
    SDF::Obj* subtype = dict.FindObj(SDF::Name("Subtype"));
    SDF::Obj* rect = dict.FindObj(SDF::Name("Rect"));
    return subtype && subtype->IsName() && rect && rect->IsArray();
}

}  // namespace

void GraphicsStateVisitor::Walk(SDF::Obj* root) {
    Queue(root);
    while (!m_pending.empty() && !m_found && !m_too_many && !Stopped()) {
        SDF::Obj* next = m_pending.back();
        m_pending.pop_back();
        next->Accept(*this);
    }
    m_pending.clear();
}

void GraphicsStateVisitor::Queue(SDF::Obj* obj) {
    if (!obj) return;
    // Only containers and references lead anywhere.
    if (obj->IsIndirect() || obj->IsDict() || obj->IsArray() || obj->IsStream()) m_pending.push_back(obj);
}

bool GraphicsStateVisitor::Enter(SDF::Obj& obj) {
    if (Stopped() || m_seen.count(&obj)) return false;
    if (m_seen.size() >= kMaxObjects) {
        m_too_many = true;
        return false;
    }
    m_seen.insert(&obj);
    return true;
}

void GraphicsStateVisitor::Visit(SDF::Indirect& obj) {
    SDF::Obj* target = obj.Resolve(true);
    // The target's kind is asked of the target itself, so that it counts
    // once however many references lead to it.
    if (target && target != &obj) Queue(target);
}

void GraphicsStateVisitor::Visit(SDF::Array& obj) {
    if (!Enter(obj)) return;
    // Last first onto the stack, so that items are walked in their order
    // (the first page of a Kids array is the one page walked).
    for (UInt32 i = obj.Size(); i > 0; --i) Queue(obj.GetAt(i - 1));
}

void GraphicsStateVisitor::Visit(SDF::Dict& obj) {
    if (!Enter(obj)) return;
    VisitDictEntries(obj);
}

void GraphicsStateVisitor::Visit(SDF::Stream& obj) {
    if (!Enter(obj)) return;
    VisitDictEntries(obj);
}

void GraphicsStateVisitor::VisitDictEntries(SDF::Obj& dict) {
    if (IsAnnotation(dict)) return;
    if (NameIs(dict.FindObj(SDF::Name("Type")), "Page") && ++m_pages > 1) return;
    if (SDF::Obj* bm = dict.FindObj(SDF::Name("BM"))) {
        if (!NameIs(bm, "Normal")) {
            m_found = true;
            return;
        }
    }
    const std::size_t first = m_pending.size();
    for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) Queue(it->second);
    std::reverse(m_pending.begin() + static_cast<std::ptrdiff_t>(first), m_pending.end());
}

}  // namespace kzr::PDF
