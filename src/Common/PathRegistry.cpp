#include "Common/PathRegistry.h"

#include <atomic>
#include <cstdlib>

namespace kzr {

namespace {

struct Registry {
    std::mutex mutex;
    std::string temp_folder;
    bool temp_folder_set = false;
    std::atomic<bool> filled_in{false};
};

Registry& GetRegistry() noexcept {
    static Registry registry;
    return registry;
}

}  // namespace

bool PathRegistry::FillIn() {
    Registry& r = GetRegistry();
    if (r.filled_in.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::recursive_mutex> global(GetToolkitMutex());
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.filled_in.load(std::memory_order_relaxed)) return false;
    if (!r.temp_folder_set) {
        const char* tmpdir = std::getenv("TMPDIR");
        r.temp_folder = (tmpdir && *tmpdir) ? std::string(tmpdir) : std::string("/tmp/");
        r.temp_folder_set = true;
    }
    r.filled_in.store(true, std::memory_order_release);
    return true;
}

bool PathRegistry::IsFilledIn() noexcept { return GetRegistry().filled_in.load(std::memory_order_acquire); }

std::string PathRegistry::GetTempFolder() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.temp_folder;
}

void PathRegistry::SetTempFolder(const std::string& folder_utf8) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.temp_folder = folder_utf8;
    r.temp_folder_set = true;
}

std::recursive_mutex& GetToolkitMutex() noexcept {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace kzr
