#include "SDF/ObjVisitor.h"

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLimits.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"

namespace kzr::SDF {

ObjVisitor::~ObjVisitor() = default;

void ObjVisitor::VisitObj(Obj&) {}
void ObjVisitor::Visit(Bool& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Number& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Null& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Str& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Name& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Array& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Dict& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Stream& obj) { VisitObj(obj); }

ContainerVisitor::DepthGuard::DepthGuard(ContainerVisitor& visitor) : m_visitor(visitor) {
    if (m_visitor.m_depth >= kMaxNestingDepth) {
        Common::Report<Common::Exception>({"m_depth < kMaxNestingDepth", __LINE__,
                                               "SDF/ObjVisitor", "Visit"}, "%s",
                                               "Exceeds maximum nesting level");
    }
    ++m_visitor.m_depth;
}

void ContainerVisitor::OnContainer(Obj&) {}

void ContainerVisitor::Visit(Array& obj) {
    DepthGuard guard(*this);
    OnContainer(obj);
    const UInt32 size = obj.Size();
    for (UInt32 i = 0; i < size; ++i) {
        if (Obj* item = obj.GetAt(i)) item->Accept(*this);
    }
}

void ContainerVisitor::Visit(Dict& obj) {
    DepthGuard guard(*this);
    OnContainer(obj);
    WalkEntries(obj);
}

void ContainerVisitor::Visit(Stream& obj) {
    DepthGuard guard(*this);
    OnContainer(obj);
    WalkEntries(obj);
}

void ContainerVisitor::WalkEntries(Obj& dict_or_stream) {
    for (auto it = dict_or_stream.DictBegin(); it != dict_or_stream.DictEnd(); ++it) {
        it->first->Accept(*this);
        if (it->second) it->second->Accept(*this);
    }
}

AssocIndirectVst::~AssocIndirectVst() = default;

void AssocIndirectVst::VisitObj(Obj& obj) { obj.SetOwnerLink(mp_owner); }
void AssocIndirectVst::Visit(Null& obj) { obj.SetOwnerLink(mp_owner); }
void AssocIndirectVst::OnContainer(Obj& container) { container.SetOwnerLink(mp_owner); }

void AssocIndirectVst::Visit(Stream& obj) {
    DepthGuard guard(*this);
    obj.SetOwnerLink(mp_owner);
    obj.GetDict().SetOwnerLink(mp_owner);
    WalkEntries(obj);
}

void AssocIndirectVst::Visit(Indirect&) {}

void VisitAllObjects(SDFDoc& doc, ObjVisitor& visitor) {
    const UInt32 size = doc.XRefSize();
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* entry = doc.FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        if (Obj* obj = entry->Resolve(true)) obj->Accept(visitor);
    }
}

}  // namespace kzr::SDF
