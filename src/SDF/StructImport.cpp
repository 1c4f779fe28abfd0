#include "SDF/StructImport.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "Common/Exception.h"
#include "Common/KeyDeduplicator.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/RoleMapNames.h"
#include "SDF/Str.h"
#include "SDF/StructTree.h"

namespace kzr::SDF {

namespace {

bool Contains(const StructObjSet& set, const Obj* obj) { return set.count(StructIdentity(obj)) != 0; }
void Add(StructObjSet& set, const Obj* obj) {
    if (obj) set.insert(StructIdentity(obj));
}

std::string BytesOf(Obj* str) {
    return std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size());
}

// Calls visit(value) for each value of a "C" entry: each item of an array,
// else the one object. Items are passed as stored.
template <class Visit>
void ForEachClassValue(Obj* classes, Visit visit) {
    if (IsUsableObj(classes) && classes->IsArray()) {
        for (UInt32 i = 0, n = classes->Size(); i < n; ++i) visit(classes->GetAt(i));
        return;
    }
    visit(classes);
}

void CollectRoles(StructImportContext& context, Obj* element) {
    Obj* type = element->FindObj(Name("S"));
    if (!IsUsableObj(type) || !type->IsName() || IsStandardStructureType(type->GetName())) return;
    std::string role = type->GetName();
    bool carries = false;
    // Each step records a new role, so even a looping role map ends.
    for (;;) {
        if (context.role_targets.count(role)) {
            carries = true;
            break;
        }
        const std::string target = RoleMapTarget(context.source_role_map, role.c_str());
        if (target.empty()) break;
        context.role_targets[role] = target;
        context.roles_by_target[target].push_back(role);
        context.roles_seen.insert(role);
        carries = true;
        if (IsStandardStructureType(target.c_str())) {
            context.standard_types_reached.insert(target);
            break;
        }
        context.roles_seen.insert(target);
        role = target;
    }
    if (carries) Add(context.elements_carrying_roles, element);
}

void CollectRetained(StructImportContext& context, Obj* element) {
    Obj* classes = element->FindObj(Name("C"));
    if (classes) {
        ForEachClassValue(classes, [&](Obj* value) { CollectClassName(context, value); });
        Add(context.elements_with_classes, element);
    }
    Obj* id = element->FindObj(Name("ID"));
    if (IsUsableObj(id) && id->IsString()) {
        if (IsUsableDict(context.source_id_tree)) {
            NNTreeIterator it = NNTreeIterator::FindImplNames(context.source_id_tree, id->GetBuffer(), id->Size());
            if (!it.IsEnd()) context.id_map.emplace(BytesOf(id), it.Value());
        }
        Add(context.elements_with_ids, element);
    }
    CollectRoles(context, element);
}

bool Collect(StructImportContext& context, Obj* element, UInt32 depth) {
    const Obj* identity = StructIdentity(element);
    auto [slot, is_new] = context.visited.emplace(identity, false);
    if (!is_new) return slot->second;
    if (depth > kMaxStructTreeDepth) {
        Common::Warn(KZR_SITE("depth <= kMaxStructTreeDepth", "CollectImportedStructElements"),
                     "Structure tree too deep, element left out");
        Add(context.exclusion, element);
        return false;
    }
    bool retained = false;
    std::vector<Obj*> dropped;
    for (UInt32 i = 0; i < StructKidCount(element); ++i) {
        Obj* kid = StructKidAt(element, i);
        if (IsContentItemKid(kid)) {
            if (!retained) retained = Contains(context.elements_with_content, element);
            // A null kid is no content item; the page and "Obj" are read as the item holds them.
            Obj* page = GetContentItemPage(kid, element);
            if (!Contains(context.imported_pages, page)) {
                dropped.push_back(kid);
            } else if (GetContentItemKind(kid) == ContentItemKind::e_objr &&
                       !Contains(context.copied_content_objects, GetContentItemRefObj(kid))) {
                dropped.push_back(kid);
            }
        } else if (IsUsableDict(kid)) {
            if (Collect(context, kid, depth + 1)) retained = true;
        }
    }
    context.visited[identity] = retained;
    if (!retained) {
        Add(context.exclusion, element);
        return false;
    }
    CollectRetained(context, element);
    for (Obj* kid : dropped) Add(context.exclusion, kid);
    return true;
}

void ExcludeKeys(StructImportContext& context, const StructObjSet& objects, const char* key) {
    for (const Obj* object : objects) {
        Obj* value = const_cast<Obj*>(object)->FindObj(Name(key));
        if (value) Add(context.exclusion, value);
    }
}

void RenameName(Obj& holder, const Name& key, const std::string& new_name) {
    holder.Put(key, new Name(new_name));
}

}  // namespace

void CollectClassName(StructImportContext& context, Obj* value) {
    if (!IsUsableObj(value) || !value->IsName()) return;
    if (!IsUsableDict(context.source_class_map)) return;
    const char* name = value->GetName();
    Obj* entry = context.source_class_map->FindObj(Name(name));
    if (entry) context.class_entries.emplace(name, entry);
}

bool CollectImportedStructElements(StructImportContext& context, Obj* element) {
    return IsUsableDict(element) && Collect(context, element, 1);
}

void PruneStructTreeForImport(StructImportContext& context) {
    if (!IsUsableDict(context.source_root) || context.elements_with_content.empty()) return;
    // The root may list itself among its kids: it is never an element here.
    context.visited.emplace(StructIdentity(context.source_root), false);
    for (UInt32 i = 0; i < StructKidCount(context.source_root); ++i) {
        Obj* kid = StructKidAt(context.source_root, i);
        if (IsContentItemKid(kid) || !IsUsableDict(kid)) continue;
        const bool seen = context.visited.count(StructIdentity(kid)) != 0;
        // A kid listed twice is retained once.
        if (CollectImportedStructElements(context, kid) && !seen) context.retained_root_kids.push_back(kid);
    }
    Add(context.exclusion, context.source_root);
    ExcludeKeys(context, context.copied_content_objects, "StructParent");
    ExcludeKeys(context, context.copied_content_owners, "StructParents");
}

void MergeClassMap(Obj& root, SDFDoc& doc, const StructImportContext& context,
                   const std::vector<Obj*>& copied_classes, const StructCopyLookup& copy_of) {
    (void)doc;
    Obj* class_map = GetOrCreateClassMap(root);
    SimpleStringDeduplicator dedup([class_map](const std::string& key) {
        return class_map->Find(Name(key)) != class_map->DictEnd();
    });
    std::map<std::string, std::string> renamed;
    std::size_t index = 0;
    for (const auto& entry : context.class_entries) {
        Obj* value = index < copied_classes.size() ? copied_classes[index] : nullptr;
        ++index;
        const std::string new_name = dedup.MakeUnique(entry.first);
        if (value) class_map->Put(Name(new_name), value);
        renamed[entry.first] = new_name;
    }
    auto new_name_of = [&](const std::string& name) {
        auto it = renamed.find(name);
        if (it != renamed.end()) return it->second;
        return renamed[name] = dedup.MakeUnique(name);
    };
    for (const Obj* source : context.elements_with_classes) {
        Obj* copy = copy_of(const_cast<Obj*>(source));
        if (!IsUsableDict(copy)) continue;
        Obj* classes = copy->FindObj(Name("C"));
        if (!IsUsableObj(classes)) continue;
        if (classes->IsName()) {
            const std::string name = new_name_of(classes->GetName());
            if (name != classes->GetName()) RenameName(*copy, Name("C"), name);
            continue;
        }
        if (!classes->IsArray()) continue;
        for (UInt32 i = 0, n = classes->Size(); i < n; ++i) {
            Obj* entry = classes->GetAt(i);
            if (!IsUsableObj(entry) || !entry->IsName()) continue;
            const std::string name = new_name_of(entry->GetName());
            if (name != entry->GetName()) classes->Replace(i, new Name(name));
        }
    }
}

void MergeRoleMap(Obj& root, SDFDoc& doc, const StructImportContext& context, const StructCopyLookup& copy_of) {
    (void)doc;
    Obj* role_map = GetOrCreateRoleMap(root);
    RoleNameSet in_use = CollectRoleNames(role_map);
    StrMapKeyDeduplicator pair_dedup(RoleMapEntryInUse(role_map, in_use));
    std::map<std::string, std::string> renamed;
    std::deque<std::string> queue;
    for (const std::string& type : context.standard_types_reached) {
        renamed[type] = type;
        queue.push_back(type);
    }
    std::set<std::string> left = context.roles_seen;
    // Each role enters the queue once: its rename is made before it does.
    while (!queue.empty()) {
        const std::string name = queue.front();
        queue.pop_front();
        auto own = renamed.find(name);
        const std::string target_name = own != renamed.end() ? own->second : name;
        auto roles = context.roles_by_target.find(name);
        if (roles == context.roles_by_target.end()) continue;
        for (const std::string& role : roles->second) {
            if (renamed.count(role)) continue;
            const std::string new_name = pair_dedup.MakeUnique({role, target_name}).first;
            in_use.insert(new_name);
            renamed[role] = new_name;
            queue.push_back(role);
            left.erase(role);
        }
    }
    SimpleStringDeduplicator dedup{RoleNameInUse(in_use)};
    for (const std::string& role : left) {
        if (renamed.count(role)) continue;
        const std::string new_name = dedup.MakeUnique(role);
        in_use.insert(new_name);
        renamed[role] = new_name;
    }
    for (const auto& [role, target] : context.role_targets) {
        role_map->Put(Name(renamed.at(role)), new Name(renamed.at(target)));
    }
    for (const Obj* source : context.elements_carrying_roles) {
        Obj* type = const_cast<Obj*>(source)->FindObj(Name("S"));
        if (!IsUsableObj(type) || !type->IsName()) continue;
        const std::string old_name = type->GetName();
        auto it = renamed.find(old_name);
        const std::string new_name = it != renamed.end() ? it->second : dedup.MakeUnique(old_name);
        if (new_name == old_name) continue;
        Obj* copy = copy_of(const_cast<Obj*>(source));
        if (IsUsableDict(copy)) RenameName(*copy, Name("S"), new_name);
    }
}

void AssignImportedStructIDs(Obj& root, SDFDoc& doc, const StructImportContext& context,
                             const StructCopyLookup& copy_of) {
    (void)doc;
    Obj* id_tree = GetOrCreateIDTree(root);
    SimpleByteStrDeduplicator dedup([id_tree](const FlexVector<unsigned char, 0u>& key) {
        return IDTreeHasKey(id_tree, key.data(), key.size());
    });
    auto to_bytes = [](const std::string& text) {
        FlexVector<unsigned char, 0u> bytes;
        const auto* first = reinterpret_cast<const unsigned char*>(text.data());
        bytes.AppendRange(first, first + text.size());
        return bytes;
    };
    std::map<std::string, FlexVector<unsigned char, 0u>> unique_ids;
    for (const auto& [id, source] : context.id_map) {
        Obj* copy = copy_of(source);
        if (!copy) continue;
        FlexVector<unsigned char, 0u> unique = dedup.MakeUnique(to_bytes(id));
        NNTreeIterator::PutNode(id_tree, unique.data(), unique.size(), copy);
        unique_ids.emplace(id, std::move(unique));
    }
    for (const Obj* source : context.elements_with_ids) {
        Obj* id = const_cast<Obj*>(source)->FindObj(Name("ID"));
        if (!IsUsableObj(id) || !id->IsString()) continue;
        const std::string old_id = BytesOf(id);
        auto it = unique_ids.find(old_id);
        if (it == unique_ids.end()) it = unique_ids.emplace(old_id, dedup.MakeUnique(to_bytes(old_id))).first;
        const FlexVector<unsigned char, 0u>& unique = it->second;
        if (unique.size() == old_id.size() && std::equal(unique.begin(), unique.end(), old_id.begin(),
                                                         [](unsigned char a, char b) { return a == UInt8(b); })) {
            continue;
        }
        Obj* copy = copy_of(const_cast<Obj*>(source));
        if (IsUsableDict(copy)) copy->Put(Name("ID"), new Str(unique.data(), unique.size()));
    }
}

}  // namespace kzr::SDF
