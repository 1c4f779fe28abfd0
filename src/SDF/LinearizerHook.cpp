/*
 * Holds the process-wide linearizer pointer in an atomic, so installing and reading it need no
 * lock.
 */
#include "SDF/LinearizerHook.h"

#include <atomic>

namespace kzr::SDF {
namespace {
std::atomic<iLinearizer*> g_linearizer{nullptr};
}  // namespace

iLinearizer* SetLinearizer(iLinearizer* linearizer) noexcept { return g_linearizer.exchange(linearizer); }

iLinearizer* GetLinearizer() noexcept { return g_linearizer.load(); }

}  // namespace kzr::SDF
