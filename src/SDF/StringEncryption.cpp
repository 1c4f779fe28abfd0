#include "SDF/StringEncryption.h"

#include <atomic>

namespace kzr::SDF {

namespace {
std::atomic<StringEncrypterLookup> g_lookup{nullptr};
}  // namespace

iStringEncrypter::~iStringEncrypter() = default;

StringEncrypterLookup SetStringEncrypterLookup(StringEncrypterLookup lookup) noexcept {
    return g_lookup.exchange(lookup);
}

iStringEncrypter* GetStringEncrypter(const SDFDocImpl& doc) {
    const StringEncrypterLookup lookup = g_lookup.load(std::memory_order_acquire);
    return lookup ? lookup(doc) : nullptr;
}

}  // namespace kzr::SDF
