#include "Filters/OpenSSLProviders.h"

#include <openssl/provider.h>

namespace kzr::Filters {

namespace {

OSSL_PROVIDER* g_legacy_provider = nullptr;
OSSL_PROVIDER* g_default_provider = nullptr;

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
    return true;
}

void UnloadOpenSSLProviders() {
    if (g_legacy_provider) OSSL_PROVIDER_unload(g_legacy_provider);
    if (g_default_provider) OSSL_PROVIDER_unload(g_default_provider);
    g_legacy_provider = nullptr;
    g_default_provider = nullptr;
}

}  // namespace kzr::Filters
