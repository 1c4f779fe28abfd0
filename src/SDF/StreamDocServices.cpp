#include "SDF/StreamDocServices.h"

#include <atomic>
#include <map>
#include <mutex>

#include "SDF/TempFile.h"

namespace kzr::SDF {
namespace {

std::atomic<StreamDecryptorLookup> g_decryptor_lookup{nullptr};
std::atomic<bool> g_disk_caching_default{true};

// Temporary files by document. An entry only refers to its file: the streams
// in it own it. Entries whose file is gone are dropped when a file is added,
// so a document at a reused address starts with a file of its own.
struct TempRegistry {
    std::mutex mutex;
    std::map<const SDFDocImpl*, std::weak_ptr<TempFileStorage>> files;
};

TempRegistry& Registry() {
    static TempRegistry* registry = new TempRegistry();  // outlives every document
    return *registry;
}

}  // namespace

iStreamDecryptor::~iStreamDecryptor() = default;

StreamDecryptorLookup SetStreamDecryptorLookup(StreamDecryptorLookup lookup) noexcept {
    return g_decryptor_lookup.exchange(lookup, std::memory_order_acq_rel);
}

iStreamDecryptor* GetStreamDecryptor(const SDFDocImpl& doc) {
    const StreamDecryptorLookup lookup = g_decryptor_lookup.load(std::memory_order_acquire);
    return lookup ? lookup(doc) : nullptr;
}

bool IsDiskCachingEnabledByDefault() noexcept { return g_disk_caching_default.load(std::memory_order_relaxed); }

void SetDiskCachingEnabledByDefault(bool enabled) noexcept {
    g_disk_caching_default.store(enabled, std::memory_order_relaxed);
}

bool IsDiskCachingOn(const SDFDocImpl&) noexcept { return IsDiskCachingEnabledByDefault(); }

std::shared_ptr<TempFileStorage> GetStreamTempStorage(const SDFDocImpl& doc) {
    TempRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.files.find(&doc);
    if (found != registry.files.end()) {
        if (std::shared_ptr<TempFileStorage> live = found->second.lock()) return live;
    }
    for (auto it = registry.files.begin(); it != registry.files.end();) {
        it = it->second.expired() ? registry.files.erase(it) : std::next(it);
    }
    auto storage = std::make_shared<TempFileStorage>();
    registry.files[&doc] = storage;
    return storage;
}

}  // namespace kzr::SDF
