// Placeholder until the savers land.
#include "Common/Exception.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {

void SDFDocImpl::SaveToPath(const UString&, UInt32, iSaveProgress*, const char*) { KZR_FAIL("Saving is not built yet"); }
void SDFDocImpl::SaveToBuffer(const UInt8*&, UInt64&, UInt32, iSaveProgress*, const char*) {
    KZR_FAIL("Saving is not built yet");
}
void SDFDocImpl::SaveToFilter(Filters::Filter&, UInt32, iSaveProgress*, const char*) { KZR_FAIL("Saving is not built yet"); }
void SDFDocImpl::SaveToStreamImpl(Filters::Filter&, UInt32, iSaveProgress*, const char*, SaveContext*) {
    KZR_FAIL("Saving is not built yet");
}
void SDFDocImpl::ConfirmIncremental(UInt32&) { KZR_FAIL("Saving is not built yet"); }
void SDFDocImpl::IncrementalSaveImpl(Filters::Filter&, UInt32, iSaveProgress*, const char*) {
    KZR_FAIL("Saving is not built yet");
}
bool SDFDocImpl::NeedsFullSave() const { return true; }
void SDFDocImpl::CopyOriginalFile(Filters::Filter&) { KZR_FAIL("Saving is not built yet"); }
void SDFDocImpl::SaveLock(SaveLockRecord&, const UString&, bool) { KZR_FAIL("Saving is not built yet"); }
void SDFDocImpl::ReOpen(Filters::FilterPtr) { KZR_FAIL("Saving is not built yet"); }
void SDFDocImpl::UnmapSource() {}
void SDFDocImpl::RemapSource(UInt64) {}

}  // namespace kzr::SDF
