#pragma once
// kzr::SDF::SecurityManager: the process-wide registry that turns the Encrypt
// dictionary's Filter name into a security handler.
//
// The registry is made on first use (once, under a mutex) holding one entry,
// "Standard", whose factory makes the standard password handler. Registering
// and looking up take no lock: register at start-up, before documents open on
// several threads.
#include <map>
#include <memory>
#include <string>

#include "Common/Types.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

class SecurityManager {
public:
    // Makes a handler for the filter name, key length in bits, algorithm (V)
    // and the caller's value. May raise kzr::Common::Exception.
    using Factory = std::unique_ptr<SecurityHandler> (*)(const char* filter_name, Int32 key_bits,
                                                         Int32 algorithm, void* custom_data);
    struct Entry {
        std::string display_name;
        Factory factory = nullptr;
    };

    static SecurityManager& Instance();

    // Stores the entry under the name, replacing an entry of that name.
    void AddHandlerType(const std::string& filter_name, Entry entry);

    // A new handler for the name (exact, byte-wise match), or null. With
    // standard_only set, only the standard factory may make it: any other
    // entry answers null without calling its factory. A name without entry
    // raises "Requested security handler was not found."; the factory's
    // errors pass through.
    std::unique_ptr<SecurityHandler> GetSecurityHandler(const std::string& filter_name,
                                                        const SecHdlrInfo& info, void* custom_data,
                                                        bool standard_only) const;

    // The entry under the name, or null.
    const Entry* FindEntry(const std::string& filter_name) const;

private:
    SecurityManager();

    std::map<std::string, Entry> m_entries;
};

}  // namespace kzr::SDF
