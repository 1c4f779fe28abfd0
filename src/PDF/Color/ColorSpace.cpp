/*
 * Connects colour-space handles to their implementations and forwards each operation to them.
 * Construction first looks for a space already registered under the key object and builds one only
 * when there is none, so handles made from the same object share one implementation. The
 * forwarding methods go through Impl(), which turns an empty handle into an error instead of a
 * null dereference. Because implementations are shared, a setter called through one handle is felt
 * by the others, which matters for ReplaceColorSpaceOfKind at the end.
 */
#include "PDF/Color/ColorSpace.h"

#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorSpaceWithTransfer.h"
#include "PDF/Color/StdColorSpaces.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Links handle to the space registered for key; false when there is none.
bool AttachRegisteredSpace(SDF::ResourceHandle& handle, SDF::Obj* key) {
    handle.AttachRegistered(key);
    if (handle.IsEmpty()) return false;
    // GetImpl later casts this resource without a check, so one of another type has to be stopped
    // here.
    const bool v = dynamic_cast<Color::ColorSpaceImpl*>(handle.Get()) != nullptr;
    if (!v) Common::ReportText(KZR_SITE("v", "ColorSpace"), "Corrupt CS");
    return true;
}

// Hands the space to the registry, or to the handle alone when Register refuses it. The unique_ptr
// lets go only after Register has answered, so an exception thrown there still frees the space.
void RegisterSpace(SDF::ResourceHandle& handle, std::unique_ptr<Color::ColorSpaceImpl> impl) {
    if (handle.Register(impl.get())) {
        impl.release();
    } else {
        handle.OwnAlone(impl.release());
    }
}

}  // namespace

ColorSpace::ColorSpace(SDF::Obj* cs) {
    if (cs == nullptr || cs->IsNull()) return;
    if (AttachRegisteredSpace(m_handle, cs)) return;
    RegisterSpace(m_handle, std::unique_ptr<Color::ColorSpaceImpl>(Color::ColorSpaceImpl::Create(cs)));
}

ColorSpace::ColorSpace(SDF::Obj* cs, SDF::Obj* transfer, SDF::Obj* key) {
    if (cs == nullptr || cs->IsNull()) return;
    // A space found under key is used as it is, and cs and transfer are then not looked at. One
    // key must therefore stand for one pairing of space and transfer.
    if (AttachRegisteredSpace(m_handle, key)) return;
    // Built directly rather than through a handle, so this inner space is not registered and
    // belongs to the wrapper alone.
    std::unique_ptr<Color::ColorSpaceImpl> inner(Color::ColorSpaceImpl::Create(cs));
    // The wrapper takes the inner space only once it is built.
    auto wrapper = std::make_unique<Color::ColorSpaceWithTransfer>(inner.get(), transfer, key);
    inner.release();
    RegisterSpace(m_handle, std::move(wrapper));
}

ColorSpace ColorSpace::Adopt(Color::ColorSpaceImpl* impl) noexcept {
    ColorSpace cs;
    if (impl != nullptr) cs.m_handle.OwnAlone(impl);
    return cs;
}

ColorSpace ColorSpace::Borrow(Color::ColorSpaceImpl* impl) noexcept {
    ColorSpace cs;
    cs.m_handle = SDF::ResourceHandle::MakeBorrowed(impl);
    return cs;
}

namespace {

// Takes the accessor as a member pointer so that the four factories share one lock. The returned
// copy is made before the lock is released, and since the mutex is recursive a caller may already
// hold it.
ColorSpace StdEntry(const ColorSpace& (StdColorSpaces::*entry)() const) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    return (CreateStdColorSpaces().*entry)();
}

}  // namespace

ColorSpace ColorSpace::CreateDeviceGray() { return StdEntry(&StdColorSpaces::Gray); }
ColorSpace ColorSpace::CreateDeviceRGB() { return StdEntry(&StdColorSpaces::RGB); }
ColorSpace ColorSpace::CreateDeviceCMYK() { return StdEntry(&StdColorSpaces::CMYK); }
ColorSpace ColorSpace::CreatePattern() { return StdEntry(&StdColorSpaces::Pattern); }

Color::ColorSpaceImpl* ColorSpace::GetImpl() const noexcept {
    // Only colour spaces are ever put into a ColorSpace handle.
    return static_cast<Color::ColorSpaceImpl*>(m_handle.Get());
}

Color::ColorSpaceImpl& ColorSpace::Impl() const {
    Color::ColorSpaceImpl* mp_impl = GetImpl();
    if (mp_impl == nullptr) Common::ReportText(KZR_SITE("mp_impl", KZR_FUNCTION), "NULL ColorSpace");
    return *mp_impl;
}

int ColorSpace::GetType() const { return Impl().GetType(); }
int ColorSpace::GetComponentNum() const { return Impl().GetComponentNum(); }
void ColorSpace::InitColor(Common::ColorComponents& color) const { Impl().InitColor(color); }
void ColorSpace::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    Impl().InitComponentRanges(low, range);
}
void ColorSpace::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Impl().Convert2Gray(in, out);
}
void ColorSpace::Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const {
    Impl().Convert2Gray(in, num_bytes, out);
}
void ColorSpace::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Impl().Convert2RGB(in, out);
}
void ColorSpace::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    Impl().Convert2RGB(in, num_bytes, out);
}
void ColorSpace::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Impl().Convert2CMYK(in, out);
}
void ColorSpace::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    Impl().Convert2CMYK(in, num_bytes, out);
}
ColorSpace ColorSpace::GetAlternateColorSpace() const { return Impl().GetAlternateColorSpace(); }
// The const handle does not change; the call acts on the implementation that other handles may
// share.
void ColorSpace::SetAlternateColorSpace(const ColorSpace& alt) { Impl().SetAlternateColorSpace(alt); }
ColorSpace ColorSpace::GetBaseColorSpace() const { return Impl().GetBaseColorSpace(); }
void ColorSpace::SetBaseColorSpace(const ColorSpace& base) { Impl().SetBaseColorSpace(base); }
int ColorSpace::GetHighVal() const { return Impl().GetHighVal(); }
const UInt8* ColorSpace::GetLookupTable() const { return Impl().GetLookupTable(); }
void ColorSpace::GetBaseColor(UInt8 index, Common::ColorComponents& out) const {
    Impl().GetBaseColor(index, out);
}
int ColorSpace::GetBaseCompNum() const { return Impl().GetBaseCompNum(); }
const Int32* ColorSpace::GetCmykChannelMap() const { return Impl().GetCmykChannelMap(); }
const Int32* ColorSpace::GetChannelCmykMap() const { return Impl().GetChannelCmykMap(); }
Function ColorSpace::GetTintFunction() const { return Impl().GetTintFunction(); }
bool ColorSpace::IsNone() const { return Impl().IsNone(); }

void ReplaceColorSpaceOfKind(ColorSpace& cs, const ColorSpace& replacement, int kind) {
    if (cs.IsEmpty()) return;
    const int type = cs.GetType();
    if (type == kind) {
        // Only this handle is redirected; other handles on the old space keep it. The two branches
        // below instead change the implementation that cs points to.
        cs = replacement;
        return;
    }
    if (type == ColorSpace::e_indexed || type == ColorSpace::e_pattern) {
        const ColorSpace base = cs.GetBaseColorSpace();
        // The base may be empty, and GetType would fail on an empty handle, so that is tested
        // first. With kind e_device_rgb, an Indexed space over DeviceRGB stays Indexed and gets
        // the replacement as its base; one over DeviceGray is left alone.
        if (!base.IsEmpty() && base.GetType() == kind) cs.SetBaseColorSpace(replacement);
    } else if (type == ColorSpace::e_separation || type == ColorSpace::e_device_n) {
        const ColorSpace alt = cs.GetAlternateColorSpace();
        if (!alt.IsEmpty() && alt.GetType() == kind) cs.SetAlternateColorSpace(replacement);
    }
}

}  // namespace kzr::PDF
