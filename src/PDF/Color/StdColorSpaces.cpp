#include "PDF/Color/StdColorSpaces.h"

#include <mutex>

#include "Common/GlobalMutex.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "SDF/Name.h"

namespace kzr::PDF {

StdColorSpaces::Entry::Entry(const char* text)
    : name(std::make_unique<SDF::Name>(text)),
      impl(Color::ColorSpaceImpl::Create(name.get())),
      handle(ColorSpace::Borrow(impl.get())) {}

// The handle is borrowed: it frees nothing, and goes before the impl.
StdColorSpaces::Entry::~Entry() = default;

StdColorSpaces::StdColorSpaces() = default;

StdColorSpaces::~StdColorSpaces() = default;

namespace {
StdColorSpaces*& StdColorSpacesSlot() noexcept {
    static StdColorSpaces* slot = nullptr;
    return slot;
}
}  // namespace

StdColorSpaces* GetStdColorSpaces() noexcept { return StdColorSpacesSlot(); }

StdColorSpaces& CreateStdColorSpaces() {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    if (!StdColorSpacesSlot()) StdColorSpacesSlot() = new StdColorSpaces();
    return *StdColorSpacesSlot();
}

void GetStdColorSpaceHandle(ColorSpace& out) { out = ColorSpace::CreateDeviceCMYK(); }

// Called with the global recursive mutex held (terminate).
void FreeStdColorSpaces() noexcept {
    delete StdColorSpacesSlot();
    StdColorSpacesSlot() = nullptr;
}

}  // namespace kzr::PDF
