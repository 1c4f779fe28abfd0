#include "Common/LazyLibrary.h"

#include <dlfcn.h>

namespace kzr::Common {

void* LibrarySymbols::Find(const char* name) const noexcept { return dlsym(m_handle, name); }

void* OpenLazyLibrary(const char* soname, std::string& failure) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        failure = why ? why : std::string(soname) + " not found";
    }
    return handle;
}

}  // namespace kzr::Common
