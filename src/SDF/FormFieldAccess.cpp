/*
 * Holds one shared atomic pointer, null until installation, so swapping and reading need no lock
 * and transfer no ownership.
 */
#include "SDF/FormFieldAccess.h"

#include <atomic>

namespace kzr::SDF {
namespace {
std::atomic<iFormFieldAccess*> g_access{nullptr};
}  // namespace

iFormFieldAccess* SetFormFieldAccess(iFormFieldAccess* access) noexcept { return g_access.exchange(access); }

iFormFieldAccess* GetFormFieldAccess() noexcept { return g_access.load(); }

}  // namespace kzr::SDF
