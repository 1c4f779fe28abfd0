#include "SDF/RoleMapNames.h"

#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/StructTree.h"

namespace kzr::SDF {

RoleNameSet CollectRoleNames(Obj* role_map) {
    RoleNameSet used;
    if (!IsUsableDict(role_map)) return used;
    for (DictIterator it = role_map->DictBegin(); it != role_map->DictEnd(); ++it) {
        Obj* value = it->second;
        if (!IsUsableObj(value) || !value->IsName()) continue;
        used.insert(it->first->GetName());
        used.insert(value->GetName());
    }
    return used;
}

bool RoleMapEntryInUse::operator()(const std::pair<std::string, std::string>& entry) const {
    if (IsUsableDict(m_role_map)) {
        // The same mapping exists already: it can be shared.
        Obj* target = m_role_map->FindObj(Name(entry.first));
        if (IsUsableObj(target) && target->IsName() && entry.second == target->GetName()) return false;
    }
    return m_used->count(entry.first) != 0;
}

void RenameNameValues::operator()(const char* key, Obj* value, const Setter& set_value) const {
    (void)key;
    if (!IsUsableObj(value) || !value->IsName()) return;
    const std::string old_name = value->GetName();
    auto found = m_table->find(old_name);
    if (found == m_table->end()) found = m_table->emplace(old_name, m_dedup->MakeUnique(old_name)).first;
    if (found->second != old_name) set_value(new Name(found->second));
}

}  // namespace kzr::SDF
