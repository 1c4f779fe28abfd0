#pragma once
// kzr::PDF::Struct::PageStructProcessor: carries the logical structure of
// imported pages into the destination document. Page import makes one for
// the source document and runs its steps in order: ProcessPage for every
// imported page of the source, Finish, AddStructLists (what the copy skips
// and copies), LinkTree after the copy, and FillStructureMap for the
// annotation repair.
//
// Nothing in the source structure is trusted: parent-tree entries that are
// missing, of the wrong kind or shared are passed over, every page,
// annotation and form is handled once (forms that use each other end), and
// the tree walk is that of SDF/StructImport.h.
#include <map>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"
#include "SDF/StructImport.h"

namespace kzr::PDF::Struct {

using SDF::StructObjSet;

class PageStructProcessor {
public:
    // Reads the source catalog's "StructTreeRoot" and its maps.
    explicit PageStructProcessor(SDF::SDFDoc& source);

    SDF::SDFDoc& GetSourceDoc() const noexcept { return *mp_source; }
    SDF::Obj* GetParentTree() const noexcept { return mp_parent_tree; }

    // The per-page pass: collects the elements the page's content, its
    // annotations and its forms reach through the parent tree. Once a page.
    void ProcessPage(SDF::Obj* page);
    void ProcessStructParents(SDF::Obj* obj);
    void ProcessStructParent(SDF::Obj* obj, bool is_widget);
    void ProcessPageAnnotations(SDF::Obj* page);
    void ProcessXObject(SDF::Obj* obj);
    void ProcessPageXObjects(SDF::Obj* page);

    // Selects the root kids to copy and the objects the copy must skip.
    void Finish();
    // Adds the skip objects to skip, the root kids to list_a and the class
    // attribute objects to list_b.
    void AddStructLists(StructObjSet& skip, std::vector<SDF::Obj*>& list_a, std::vector<SDF::Obj*>& list_b) const;
    // Hangs the copies under dest's structure tree root (made when dest has
    // none), gives the copied pages, annotations and forms new parent-tree
    // keys and merges classes, IDs and roles. position below 2 puts the
    // copies first, else last.
    void LinkTree(SDF::SDFDoc& dest, Int32 position, const std::vector<SDF::Obj*>& copied_list_b,
                  const SDF::StructCopyLookup& copy_of);
    // (copy of widget, copy of its element) for each widget met; a key
    // already present stays.
    void FillStructureMap(std::map<const SDF::Obj*, SDF::Obj*>& structure_map,
                          const SDF::StructCopyLookup& copy_of) const;

    const StructObjSet& GetProcessedPages() const noexcept { return m_processed_pages; }
    const StructObjSet& GetStructParentsDone() const noexcept { return m_struct_parents_done; }
    const StructObjSet& GetStructParentDone() const noexcept { return m_struct_parent_done; }
    const StructObjSet& GetCollectedElements() const noexcept { return m_collected; }
    const std::map<const SDF::Obj*, SDF::Obj*>& GetWidgetElements() const noexcept { return m_widget_elements; }
    const std::vector<SDF::Obj*>& GetRootKids() const noexcept { return m_context.retained_root_kids; }
    const StructObjSet& GetSkipObjects() const noexcept { return m_context.exclusion; }
    const SDF::StructImportContext& GetContext() const noexcept { return m_context; }

private:
    SDF::SDFDoc* mp_source;
    SDF::Obj* mp_parent_tree = nullptr;
    StructObjSet m_processed_pages;
    StructObjSet m_visited;
    StructObjSet m_struct_parents_done;
    StructObjSet m_struct_parent_done;
    StructObjSet m_collected;
    std::map<const SDF::Obj*, SDF::Obj*> m_widget_elements;
    SDF::StructImportContext m_context;
};

// The catalog's structure tree root. A dictionary comes back as it is when
// it is indirect or make_indirect is false, else an indirect copy of it
// replaces it; a missing root or one that is no dictionary is replaced by a
// new indirect one. A copied or new root has a number "ParentTreeNextKey".
SDF::Obj* GetOrCreateStructTreeRoot(SDF::SDFDoc& doc, bool make_indirect = true);
void AttachRootKids(SDF::Obj& tree, SDF::SDFDoc& dest, Int32 position, const PageStructProcessor& processor,
                    const SDF::StructCopyLookup& copy_of);
void ReLinkParentTreeForImportedObjs(SDF::SDFDoc& dest, const PageStructProcessor& processor,
                                     const SDF::StructCopyLookup& copy_of, SDF::Obj& tree);

}  // namespace kzr::PDF::Struct
