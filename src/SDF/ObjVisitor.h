#pragma once
// Visitors over COS objects. Accept of every kind calls the Visit of its own
// kind (double dispatch); ContainerVisitor turns that into a recursive walk
// through arrays, dictionaries and streams, and each concrete visitor decides
// what happens at an Indirect, where walks stop, count or follow references.
//
// The recursive walk counts the containers it is inside (also those reached
// by following references) and fails with "Exceeds maximum nesting level"
// beyond kMaxNestingDepth, so a reference cycle or a very deep object ends
// in an exception instead of a stack overflow. Exceptions from loading a
// target pass out of the walk; what the walk changed so far stays changed.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class ObjVisitor {
public:
    virtual ~ObjVisitor();

    // The catch-all that the per-kind visits below call by default.
    virtual void VisitObj(Obj& obj);
    virtual void Visit(Bool& obj);
    virtual void Visit(Number& obj);
    virtual void Visit(Null& obj);
    virtual void Visit(Str& obj);
    virtual void Visit(Name& obj);
    virtual void Visit(Array& obj);
    virtual void Visit(Dict& obj);
    virtual void Visit(Stream& obj);
    // Loads the target and lets it accept this visitor.
    virtual void Visit(Indirect& obj);

protected:
    ObjVisitor() noexcept = default;
    ObjVisitor(const ObjVisitor&) noexcept = default;
    ObjVisitor& operator=(const ObjVisitor&) noexcept = default;
};

class ContainerVisitor : public ObjVisitor {
public:
    // Called when the walk enters an array, dictionary or stream.
    virtual void OnContainer(Obj& container);

    // Array: the elements in index order (missing ones skipped). Dict: for
    // each entry in key order the key, then the value when present. Stream:
    // the entries of its dictionary, as for a Dict; its data is not visited.
    void Visit(Array& obj) override;
    void Visit(Dict& obj) override;
    void Visit(Stream& obj) override;
    using ObjVisitor::Visit;

protected:
    ContainerVisitor() noexcept = default;

    // Walks the keys and values of a dictionary (or stream dictionary).
    void WalkEntries(Obj& dict_or_stream);
    // Raises the nesting count for one container level; fails past the limit.
    class DepthGuard {
    public:
        explicit DepthGuard(ContainerVisitor& visitor);
        ~DepthGuard() { --m_visitor.m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        ContainerVisitor& m_visitor;
    };

private:
    UInt32 m_depth = 0;
};

// Points the owner link of an object and of every direct object inside it at
// one Indirect. References are neither claimed nor entered.
class AssocIndirectVst : public ContainerVisitor {
public:
    // owner: the Indirect (or null, which unlinks the tree).
    explicit AssocIndirectVst(Obj* owner) noexcept : mp_owner(owner) {}
    ~AssocIndirectVst() override;

    void VisitObj(Obj& obj) override;
    void Visit(Null& obj) override;
    void OnContainer(Obj& container) override;
    void Visit(Stream& obj) override;
    void Visit(Indirect& obj) override;
    using ContainerVisitor::Visit;

private:
    Obj* mp_owner;
};

// Lets the visitor visit the object of every entry of the document's table
// from number 1 up, loading it when needed; free and empty entries are
// passed over, and so is entry 0, the trailer. The table's size is taken
// once: objects the visitor adds are not visited. A load failure passes out.
void VisitAllObjects(SDFDoc& doc, ObjVisitor& visitor);

}  // namespace kzr::SDF
