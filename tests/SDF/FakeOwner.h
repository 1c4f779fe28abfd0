#pragma once
// A stand-in for the Indirect that owns direct objects: it answers the
// document-state queries that direct objects forward through their owner
// link and records every SetDirty it receives.
#include <utility>
#include <vector>

#include "SDF/Obj.h"

namespace kzr::SDF::test {

class FakeOwner : public Obj {
public:
    struct DirtyCall {
        bool dirty;
        Obj* changed;
    };

    int GetType() const override { return e_null; }
    void Accept(ObjVisitor&) override {}
    Obj* Clone() const override { return const_cast<FakeOwner*>(this); }
    void Write(Filters::FilterWriter&, SaveContext*) const override {}
    void WriteXML(XmlWriter&, const char*, ObjSet&) const override {}
    void AddToHash(HashState&) const override {}
    void ToWorkerVar(WorkerVar&, const WorkerVarOptions*) const override {}
    void FromWorkerVar(const WorkerVar&, const WorkerVarContext*) override {}

    bool IsIndirect() const override { return true; }
    // A document address that is compared, never used.
    SDFDoc* GetDoc() const override { return mp_doc; }
    UInt32 GetObjNum() const override { return 12; }
    UInt16 GetGenNum() const override { return 3; }
    UInt64 GetOffset() const override { return 4567; }
    bool IsFree() const override { return m_free; }
    void SetMark(bool mark) override { m_marked = mark; }
    bool IsMarked() const override { return m_marked; }
    void SetDirty(bool dirty, Obj* changed) override {
        m_calls.push_back({dirty, changed});
        m_dirty = dirty;
    }
    bool IsDirty() const override { return m_dirty; }

    const std::vector<DirtyCall>& Calls() const { return m_calls; }
    void ResetCalls() {
        m_calls.clear();
        m_dirty = false;
    }
    bool m_free = false;
    SDFDoc* mp_doc = nullptr;

private:
    bool m_marked = false;
    bool m_dirty = false;
    std::vector<DirtyCall> m_calls;
};

}  // namespace kzr::SDF::test
