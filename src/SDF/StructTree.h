#pragma once
// The logical structure of a tagged document, at the object level: the
// structure tree root's maps (class map, role map, ID tree, parent tree),
// structure elements and their kids, element IDs and parent-tree entries.
//
// Every object here is borrowed from its document. Nothing in a structure
// tree is trusted: kids and "P" chains may loop or share nodes, parent trees
// may repeat or lie about keys. Walks up a "P" chain stop after
// kMaxStructTreeDepth links or at a node met before; the tree walks of the
// page import (SDF/StructImport.h) enter each element once.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Levels of structure elements a walk enters, and "P" links a walk up
// follows. Tagged files nest a few dozen levels; the limit keeps recursive
// walks far inside the stack.
constexpr UInt32 kMaxStructTreeDepth = 256;

// The identity by which structure walks tell objects apart: an indirect
// object and its loaded value are one object; any other direct object is
// itself.
const Obj* StructIdentity(const Obj* obj);

// Present and not a reference to a free entry.
bool IsUsableObj(const Obj* obj);
// Usable and a dictionary.
bool IsUsableDict(Obj* obj);

// A dictionary whose "Type", when present, is the name "StructElem".
bool IsStructElem(Obj* obj);
// One of the 50 standard structure types: those of PDF 1.7 and "Sub"
// (case-sensitive, whole name; false for null).
bool IsStandardStructureType(const char* type);

// Kids of a structure dictionary (element or tree root): the size of "K"
// when it is an array, 1 for any other "K", 0 without "K" or dictionary.
UInt32 StructKidCount(Obj* dict);
// Kid i: element i of an array "K", "K" itself for i = 0 when it is no
// array; null otherwise.
Obj* StructKidAt(Obj* dict, UInt32 i);

// Kinds of content items, as stored by callers: do not renumber.
enum class ContentItemKind : int { e_mcr = 0, e_mcid = 1, e_objr = 2, e_unknown = 3 };
ContentItemKind GetContentItemKind(Obj* kid);
// A marked-content identifier, or a dictionary of "Type" "MCR" or "OBJR".
bool IsContentItemKid(Obj* kid);
// The text of the name under key in a dictionary; null when obj is no
// dictionary or the value is missing, free or no name.
const char* GetNameEntry(Obj* obj, const char* key);
// "Obj" of a dictionary item, else null.
Obj* GetContentItemRefObj(Obj* kid);
// The item's "Pg", else the first "Pg" up the "P" chain from element; null.
Obj* GetContentItemPage(Obj* kid, Obj* element);

// "ParentTreeNextKey" of the root cut toward zero; when it is absent, free
// or no number, 0 is stored there and answered.
Int32 ParentTreeNextKeyOf(Obj& root);
// The name text the role map gives for role; empty when none.
std::string RoleMapTarget(Obj* role_map, const char* role);
// The element's kid array: "K" when it is an array; otherwise a new array
// put under "K", holding the old "K" (a clone; a reference stays itself).
Obj* MakeKidArray(Obj& element);

// The root's map under the key, made when absent as a new indirect
// dictionary (the ID tree with an empty "Names", the parent tree with an
// empty "Nums").
Obj* GetOrCreateClassMap(Obj& root);
Obj* GetOrCreateRoleMap(Obj& root);
Obj* GetOrCreateIDTree(Obj& root);
Obj* GetOrCreateParentTree(Obj& root);

// A new indirect dictionary of doc with "S" the name type.
Obj* CreateStructElement(SDFDoc& doc, const char* type);
// The role map of the flow-layout output's own structure types.
void WriteFlowRoleMap(Obj& root);

// The element of the ID, or null (no root, no dictionary, no "IDTree", or
// the ID is not in it).
Obj* FindStructElementByID(Obj* root, const UInt8* id, UInt32 length);
bool IDTreeHasKey(Obj* id_tree, const UInt8* id, UInt32 length);
// The value of key in a number tree, or null.
Obj* NumberTreeValue(Obj* tree, Int32 key);

struct ParentTreePair {
    Obj* value;  // an indirect element, or an indirect array of them
    Obj* owner;  // gets "StructParent" / "StructParents"; may be null
};
// Enters each usable pair under a fresh key from "ParentTreeNextKey";
// values that are missing, direct, or neither array nor dictionary take no
// key.
void AddParentTreeEntries(Obj& root, const std::vector<ParentTreePair>& pairs);
void AddParentTreeEntry(Obj& root, Obj* value, Obj* owner);

// Gives the element "ID" and enters it in its document's ID tree, unless
// the ID is taken there. True when it was registered.
bool RegisterStructID(Obj* element, const UInt8* id, UInt32 length);

}  // namespace kzr::SDF
