/*
 * Holds one loader pointer for the whole process, atomic so that threads can swap and read it.
 */
#include "SDF/XFADataLoader.h"

#include <atomic>

namespace kzr::SDF {
namespace {
std::atomic<iXFADataLoader*> g_xfa_loader{nullptr};
}  // namespace

iXFADataLoader* SetXFADataLoader(iXFADataLoader* loader) noexcept { return g_xfa_loader.exchange(loader); }

iXFADataLoader* GetXFADataLoader() noexcept { return g_xfa_loader.load(); }

}  // namespace kzr::SDF
