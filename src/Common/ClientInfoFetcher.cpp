#include "Common/ClientInfoFetcher.h"

#include <cstdlib>
#include <memory>
#include <mutex>

namespace kzr::PDF {

UString LinuxInfoFetcher::GetResourcePath() { return GetDataPath(); }

UString LinuxInfoFetcher::GetTempPath() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (!tmpdir || !*tmpdir) return UString(StringRef("/tmp/"));
    // The environment's bytes are read as UTF-8, as every path of ours.
    return UString(StringRef(tmpdir));
}

UString LinuxInfoFetcher::GetCachePath() { return GetTempPath(); }

UString LinuxInfoFetcher::GetSystemFontPath() { return UString(StringRef("/usr/share/fonts/")); }

UString LinuxInfoFetcher::GetDataPath() { return UString(); }

namespace {

struct Slot {
    std::mutex mutex;
    // Freed at exit when terminate never ran.
    std::unique_ptr<iClientInfoFetcher> fetcher;
};

Slot& GetSlot() noexcept {
    static Slot slot;
    return slot;
}

}  // namespace

iClientInfoFetcher& GetClientInfoFetcher() {
    Slot& slot = GetSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.fetcher) slot.fetcher = std::make_unique<LinuxInfoFetcher>();
    return *slot.fetcher;
}

void FreeClientInfoFetcher() noexcept {
    std::unique_ptr<iClientInfoFetcher> gone;
    Slot& slot = GetSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    gone.swap(slot.fetcher);
}

bool HasClientInfoFetcher() noexcept {
    Slot& slot = GetSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.fetcher != nullptr;
}

}  // namespace kzr::PDF
