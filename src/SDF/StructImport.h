#pragma once
// The structure tree's part in page import: pruning the source tree to what
// the imported pages use, and merging the class map, role map and element
// IDs of the copied elements into the destination's structure tree root.
//
// The pruning walk enters each element once, whatever the kids share or
// loop, and at most kMaxStructTreeDepth levels deep (SDF/StructTree.h):
// an element met again keeps the answer of its first visit, one met again
// on its own kid chain counts as not retained there, and one below the
// depth limit is left out with a warning. Sets hold objects by
// StructIdentity.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// The copy in the destination of a source object, or null when it was not
// copied (page import answers from its cloner).
using StructCopyLookup = std::function<Obj*(Obj*)>;

using StructObjSet = std::set<const Obj*>;

struct StructImportContext {
    // Read by the pruning.
    Obj* source_root = nullptr;          // the source "StructTreeRoot", may be null
    StructObjSet imported_pages;         // page dictionaries being imported
    StructObjSet copied_content_objects; // copied objects with "StructParent"
    StructObjSet copied_content_owners;  // copied objects with "StructParents"
    StructObjSet elements_with_content;  // elements owning imported content
    Obj* source_id_tree = nullptr;
    Obj* source_class_map = nullptr;
    Obj* source_role_map = nullptr;

    // Written by the pruning.
    StructObjSet exclusion;              // objects the copy leaves out
    std::vector<Obj*> retained_root_kids;
    StructObjSet elements_with_classes;
    std::map<std::string, Obj*> class_entries;  // class name to its attribute object
    StructObjSet elements_with_ids;
    std::map<std::string, Obj*> id_map;         // ID bytes to the source IDTree's value
    std::map<std::string, std::string> role_targets;
    std::map<std::string, std::vector<std::string>> roles_by_target;
    std::set<std::string> standard_types_reached;
    std::set<std::string> roles_seen;
    StructObjSet elements_carrying_roles;

    // Answers of elements entered so far (false while one is being entered).
    std::map<const Obj*, bool> visited;
};

// The root step: nothing without a dictionary source root or without
// elements owning imported content; otherwise collects the retained root
// kids and excludes the source root and the copied objects' old keys.
void PruneStructTreeForImport(StructImportContext& context);
// Whether the element is retained; collects what it holds.
bool CollectImportedStructElements(StructImportContext& context, Obj* element);

// Records one value of an element's "C" entry (the copier passes each item
// of an array on its own): a name the source class map defines goes into
// class_entries with its class-map object; the first entry for a name is
// kept. Null, free references, other kinds and undefined names add nothing.
void CollectClassName(StructImportContext& context, Obj* value);

// Merges the class entries, whose copied attribute objects come in the
// order of context.class_entries, into the root's class map, renaming
// clashing classes in the copied elements' "C".
void MergeClassMap(Obj& root, SDFDoc& doc, const StructImportContext& context,
                   const std::vector<Obj*>& copied_classes, const StructCopyLookup& copy_of);
// Merges the followed role chains into the root's role map, renaming roles
// that clash and the "S" of copied elements that carry them.
void MergeRoleMap(Obj& root, SDFDoc& doc, const StructImportContext& context, const StructCopyLookup& copy_of);
// Enters the copied elements' IDs into the destination's ID tree, made
// unique there, and rewrites the copies' "ID" where it changed.
void AssignImportedStructIDs(Obj& root, SDFDoc& doc, const StructImportContext& context,
                             const StructCopyLookup& copy_of);

}  // namespace kzr::SDF
