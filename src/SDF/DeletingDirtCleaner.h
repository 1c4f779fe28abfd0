#pragma once
// kzr::SDF::DeletingDirtCleaner: takes a tree of objects out of its
// document. Every entry the walk meets is visited once: its object (loaded
// when needed) is walked first, then the entry is freed (its object released, the entry put
// on the free list) and its dirty bit cleared. Entries that are no free-able
// entry of the document (the null placeholder, the page placeholder, free
// entries, entries of another document) are passed over, and so are the
// entries of the keep set (objects the rest of the document still reaches,
// which are not the tree's to free).
#include <set>
#include <utility>

#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

class SDFDocImpl;

class DeletingDirtCleaner : public ContainerVisitor {
public:
    explicit DeletingDirtCleaner(SDFDocImpl& doc) : m_doc(doc) {}
    DeletingDirtCleaner(SDFDocImpl& doc, std::set<Indirect*> keep) : m_seen(std::move(keep)), m_doc(doc) {}
    ~DeletingDirtCleaner() override;

    void Visit(Indirect& obj) override;
    using ContainerVisitor::Visit;

private:
    std::set<Indirect*> m_seen;
    SDFDocImpl& m_doc;
};

}  // namespace kzr::SDF
