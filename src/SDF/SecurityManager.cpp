/*
 * Maps filter names to factory functions and calls the matching one to make a handler. The
 * constructor registers the standard factory, so lookups work without prior setup. The mutex
 * covers creation of the instance only, not the map behind it.
 */
#include "SDF/SecurityManager.h"

#include <mutex>

#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {

namespace {
std::mutex g_instance_mutex;
SecurityManager* g_instance = nullptr;
}  // namespace

SecurityManager::SecurityManager() {
    m_entries["Standard"] = Entry{"Standard Security", &CreateDefaultSecurityHandler};
}

SecurityManager& SecurityManager::Instance() {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    // Never destroyed: handlers may be looked up while statics are torn down.
    if (!g_instance) g_instance = new SecurityManager();
    return *g_instance;
}

void SecurityManager::AddHandlerType(const std::string& filter_name, Entry entry) {
    // Erased first because emplace leaves an existing entry untouched. Replacing an entry
    // invalidates pointers FindEntry returned for it.
    m_entries.erase(filter_name);
    m_entries.emplace(filter_name, std::move(entry));
}

const SecurityManager::Entry* SecurityManager::FindEntry(const std::string& filter_name) const {
    const auto it = m_entries.find(filter_name);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::unique_ptr<SecurityHandler> SecurityManager::GetSecurityHandler(const std::string& filter_name,
                                                                     const SecHdlrInfo& info,
                                                                     void* custom_data,
                                                                     bool standard_only) const {
    const Entry* entry = FindEntry(filter_name);
    // An entry registered without a factory is reported just like an unknown name.
    if (!entry || !entry->factory) {
        Common::ReportText({"false", 52, __FILE__, "GetSecurityHandler"}, "Requested security handler was not found.");
    }
    if (standard_only) {
        // Compares the factory, not the name: "Standard" registered again with another factory
        // yields null here.
        if (entry->factory != &CreateDefaultSecurityHandler) return nullptr;
        return CreateDefaultSecurityHandler(filter_name.c_str(), info.key_bits, info.algorithm,
                                            custom_data);
    }
    // Key bits go before the algorithm, the reverse of their order in SecHdlrInfo; both are Int32,
    // so a swap would still compile.
    return entry->factory(filter_name.c_str(), info.key_bits, info.algorithm, custom_data);
}

}  // namespace kzr::SDF
