#include "Common/ClientInfoFetcher.h"

#include <cstdlib>
#include <mutex>

namespace kzr::PDF {

UString DefaultInfoFetcher::GetDefaultResourcesPath() { return GetBaseFolder(); }

UString DefaultInfoFetcher::GetDefaultTempPath() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (!tmpdir || tmpdir[0] != '/') return UString(StringRef("/tmp/"));
    // The environment's bytes are read as UTF-8, as every path of ours.
    return UString(StringRef(tmpdir));
}

UString DefaultInfoFetcher::GetDefaultCachePath() { return GetDefaultTempPath(); }

UString DefaultInfoFetcher::GetBaseFolder() { return UString(); }

UString LinuxInfoFetcher::GetSystemFontFolder() { return UString(StringRef("/usr/share/fonts/")); }

namespace {

struct PlatformInfoSlot {
    std::mutex mutex;
    // Freed at exit when terminate never ran.
    std::shared_ptr<iClientInfoFetcher> fetcher;
};

PlatformInfoSlot& GetPlatformInfoSlot() noexcept {
    static PlatformInfoSlot slot;
    return slot;
}

}  // namespace

std::shared_ptr<iClientInfoFetcher> GetPlatformInfo() {
    PlatformInfoSlot& slot = GetPlatformInfoSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.fetcher) slot.fetcher = std::make_shared<LinuxInfoFetcher>();
    return slot.fetcher;
}

void FreePlatformInfo() noexcept {
    std::shared_ptr<iClientInfoFetcher> gone;
    PlatformInfoSlot& slot = GetPlatformInfoSlot();
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        gone.swap(slot.fetcher);
    }
    // Deleted here, outside the slot's mutex, unless a caller still holds it.
}

bool HasPlatformInfo() noexcept {
    PlatformInfoSlot& slot = GetPlatformInfoSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.fetcher != nullptr;
}

}  // namespace kzr::PDF
