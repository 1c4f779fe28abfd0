#include "Filters/OpenSSLProviders.h"

#include <atomic>
#include <mutex>

#include <openssl/provider.h>

#include "Common/Exception.h"

namespace kzr::Filters {

namespace {

OSSL_PROVIDER* g_legacy_provider = nullptr;
OSSL_PROVIDER* g_default_provider = nullptr;

// Set once both handles are loaded, cleared by an unload; the lock-free test
// keeps EnsureOpenSSLProviders cheap on every cipher and digest.
std::atomic<bool> g_loaded{false};

std::mutex& LoadMutex() noexcept {
    static std::mutex m;
    return m;
}

}  // namespace

bool load_legacy_and_default_provider() {
    // A second start-up keeps what is loaded instead of leaking the handles.
    if (g_legacy_provider && g_default_provider) return true;
    g_legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
    if (!g_legacy_provider) return false;
    g_default_provider = OSSL_PROVIDER_load(nullptr, "default");
    if (!g_default_provider) {
        OSSL_PROVIDER_unload(g_legacy_provider);
        g_legacy_provider = nullptr;
        return false;
    }
    g_loaded.store(true, std::memory_order_release);
    return true;
}

void UnloadOpenSSLProviders() {
    g_loaded.store(false, std::memory_order_release);
    if (g_legacy_provider) OSSL_PROVIDER_unload(g_legacy_provider);
    if (g_default_provider) OSSL_PROVIDER_unload(g_default_provider);
    g_legacy_provider = nullptr;
    g_default_provider = nullptr;
}

void EnsureOpenSSLProviders() {
    if (g_loaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(LoadMutex());
    if (!load_legacy_and_default_provider()) {
        Common::ReportText({"load_legacy_and_default_provider()", __LINE__, "PDF/Norvance", "InitOpenSSL"},
                           "Failed to load providers");
    }
}

}  // namespace kzr::Filters
