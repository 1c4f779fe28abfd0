#include "Common/EnumIDRegistry.h"

#include <stdexcept>

namespace kzr {

namespace {
constexpr char kEnumIDNotInitialized[] = "EnumTypeRegistry not initialized.";
constexpr char kEnumIDUnknownName[] = "Unknown";
}  // namespace

void EnumTypeRegistry::Register(Int32 value, const char* name) {
    if (!name) throw std::logic_error("EnumTypeRegistry::Register() called with a null name.");
    m_type2name.emplace(value, name);
    m_name2type.emplace(std::string(name), value);
}

void EnumTypeRegistry::Finalize() {
    if (m_type2name.empty()) throw std::logic_error(kEnumIDNotInitialized);
    Int32 expected = 0;
    for (const auto& entry : m_type2name) {
        if (entry.first != expected) return;  // a gap or no 0: stays a map
        ++expected;
    }
    m_names.reserve(m_type2name.size());
    for (const auto& entry : m_type2name) m_names.push_back(entry.second);
    m_type2name.clear();
}

Int32 EnumTypeRegistry::GetType(const char* name) const {
    if (m_name2type.empty()) throw std::logic_error(kEnumIDNotInitialized);
    if (name) {
        const auto it = m_name2type.find(std::string(name));
        if (it != m_name2type.end()) return it->second;
    }
    if (!m_type2name.empty()) return m_type2name.rbegin()->first;
    if (!m_names.empty()) return static_cast<Int32>(m_names.size()) - 1;
    throw std::logic_error("EnumTypeRegistry bug: have m_name2type but nothing else.");
}

const char* EnumTypeRegistry::GetName(Int32 value) const {
    if (!m_names.empty()) {
        return value >= 0 && static_cast<std::size_t>(value) < m_names.size() ? m_names[value] : kEnumIDUnknownName;
    }
    if (m_type2name.empty()) throw std::logic_error(kEnumIDNotInitialized);
    const auto it = m_type2name.find(value);
    return it != m_type2name.end() ? it->second : kEnumIDUnknownName;
}

void SimpleEnumMapper::Initialize() { m_registry = std::make_unique<EnumTypeRegistry>(); }

void SimpleEnumMapper::Register(Int32 value, const char* name) {
    if (!m_registry) throw std::logic_error("SimpleEnumMapper::Register() called before initialization.");
    m_registry->Register(value, name);
}

void SimpleEnumMapper::Finalize() {
    if (m_registry) m_registry->Finalize();
}

Int32 SimpleEnumMapper::GetType(const char* name) const {
    if (!m_registry) throw std::logic_error("SimpleEnumMapper::GetType called before initialization.");
    return m_registry->GetType(name);
}

const char* SimpleEnumMapper::GetName(Int32 value) const {
    // The same text as GetType's, as callers match on it.
    if (!m_registry) throw std::logic_error("SimpleEnumMapper::GetType called before initialization.");
    return m_registry->GetName(value);
}

}  // namespace kzr
