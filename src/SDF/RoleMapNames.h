#pragma once
// Name tests and the name rewriter used when a source role map is merged
// into a target one during page import: two different meanings never share
// one name, and one old name always gets the same new one.
//
// Each object is bound to sets and tables owned by one import run and used
// by one thread; none of them owns what it is bound to.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Common/KeyDeduplicator.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// Every key and every name value of the target role map.
using RoleNameSet = std::set<std::string>;
// Old name to new name, filled as names are met.
using RoleRenameTable = std::map<std::string, std::string>;

// The used-name set of a role map: its keys and its name values (entries
// whose value is no usable name add nothing). Nothing for a non-dictionary.
RoleNameSet CollectRoleNames(Obj* role_map);

// Taken test of a StrMapKeyDeduplicator over (role, target) pairs: a pair
// the target role map already holds is free to reuse; any other pair is
// taken when its role is a used name.
class RoleMapEntryInUse {
public:
    RoleMapEntryInUse(Obj* role_map, const RoleNameSet& used) : m_role_map(role_map), m_used(&used) {}
    bool operator()(const std::pair<std::string, std::string>& entry) const;

private:
    Obj* m_role_map;
    const RoleNameSet* m_used;
};

// Taken test of a SimpleStringDeduplicator: the name is a used name.
class RoleNameInUse {
public:
    explicit RoleNameInUse(const RoleNameSet& used) : m_used(&used) {}
    bool operator()(const std::string& name) const { return m_used->count(name) != 0; }

private:
    const RoleNameSet* m_used;
};

// Entry visitor of a dictionary walk: a name value is renamed through the
// table, its new name made unique by the deduplicator on first sight and
// recorded; strings, numbers, absent values and free references are left
// alone. The setter takes ownership of the new name object it is given.
class RenameNameValues {
public:
    using Setter = std::function<void(Obj* new_value)>;

    RenameNameValues(RoleRenameTable& table, const KeyDeduplicator<std::string>& dedup)
        : m_table(&table), m_dedup(&dedup) {}
    void operator()(const char* key, Obj* value, const Setter& set_value) const;

private:
    RoleRenameTable* m_table;
    const KeyDeduplicator<std::string>* m_dedup;
};

}  // namespace kzr::SDF
