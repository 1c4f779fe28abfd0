/*
 * One process-wide atomic pointer, null at first, is swapped and read without a lock; the object
 * is never deleted here.
 */
#include "SDF/FontRegeneration.h"

#include <atomic>

namespace kzr::SDF {
namespace {
std::atomic<iFontRegenerator*> g_regenerator{nullptr};
}  // namespace

iFontRegenerator* SetFontRegenerator(iFontRegenerator* regenerator) noexcept {
    return g_regenerator.exchange(regenerator);
}

iFontRegenerator* GetFontRegenerator() noexcept { return g_regenerator.load(); }

}  // namespace kzr::SDF
