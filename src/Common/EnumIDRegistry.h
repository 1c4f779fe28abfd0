#pragma once
// Names of enumeration values and back, for enumerations with a fixed PDF
// name per value (annotation subtypes, action types, line endings, icons).
//
// A registry is filled by Register, then Finalize picks its look-up form:
// a vector indexed by value when the values run 0, 1, 2, ... without a gap,
// else the ordered map. Names are not copied: they must outlive the
// registry (the tables register string literals). Once finalized it is only
// read, from any thread, without locks.
//
// Unknown names give the largest registered value (every table registers
// its "Unknown" name last and largest); unknown values give "Unknown".
// Misuse throws std::logic_error. The mappers of the toolkit's tables are
// GetEnumMapper's (Common/StartupConstants.h).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr {

class EnumTypeRegistry {
public:
    // The first name registered for a value, and the first value registered
    // for a name, are kept.
    void Register(Int32 value, const char* name);
    void Finalize();
    Int32 GetType(const char* name) const;
    const char* GetName(Int32 value) const;

    bool IsDense() const noexcept { return !m_names.empty(); }

private:
    std::map<Int32, const char*> m_type2name;
    std::map<std::string, Int32> m_name2type;
    std::vector<const char*> m_names;
};

// Owns the registry of one enumeration; without Initialize it has none and
// every look-up throws.
class SimpleEnumMapper {
public:
    void Initialize();
    void Register(Int32 value, const char* name);
    // Nothing without a registry.
    void Finalize();
    Int32 GetType(const char* name) const;
    const char* GetName(Int32 value) const;

    const EnumTypeRegistry* GetRegistry() const noexcept { return m_registry.get(); }

private:
    std::unique_ptr<EnumTypeRegistry> m_registry;
};

}  // namespace kzr
