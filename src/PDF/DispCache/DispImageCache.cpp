#include "PDF/DispCache/DispImageCache.h"

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/Image.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/DispCache/DispImageCache";

SDF::Obj* TransferOf(const Element& element) {
    SDF::Obj* transfer = element.GetGState().GetTransfer();
    return transfer && !transfer->IsName() ? transfer : nullptr;
}

// A complete entry gave its colour space up with its samples; the images
// that convert through it (gray, separations) take it from the element
// again: masks and one-channel samples are gray.
void SetColorSpaceFrom(CachedImage& entry, const ColorSpace& element_cs) {
    if (!(entry.m_flags & (CachedImage::e_gray | CachedImage::e_spot_mode))) return;
    if (entry.m_flags & (CachedImage::e_stencil | CachedImage::e_mask_image | CachedImage::e_one_channel_jpeg)) {
        entry.m_cs = ColorSpace::CreateDeviceGray();
    } else {
        entry.m_cs = element_cs;
    }
}

}  // namespace

DispImageCache::DispImageCache(EnsureStorage ensure, AllocatePyramid allocate)
    : m_ensure(std::move(ensure)), m_allocate(std::move(allocate)) {}

DispImageCache::~DispImageCache() = default;

// An object is known by what it resolves to: a reference and its target
// are one image.
UInt64 DispImageCache::KeyOf(const Element& element, bool base, bool keep_separations) {
    const UInt64 k = keep_separations ? 1 : 0;
    auto address = [](SDF::Obj* obj) {
        SDF::Obj* resolved = obj ? obj->Resolve(true) : nullptr;
        return reinterpret_cast<UInt64>(resolved ? resolved : obj);
    };
    if (base) {
        SDF::Obj* xobject = element.GetXObject();
        return xobject ? address(xobject) + k : 0;
    }
    SDF::Obj* mask = element.GetSoftMask();
    if (!mask) mask = element.GetMask();
    if (mask) return address(mask) + k + 2;
    // The opacity channel of a JPEG 2000 image (/SMaskInData) is a mask of
    // the image's own.
    SDF::Obj* xobject = element.GetXObject();
    return xobject && Image(xobject).HasSoftMaskInData() ? address(xobject) + k + 4 : 0;
}

std::size_t DispImageCache::GetEntryCount() const {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_entries.size();
}

const CachedImage* DispImageCache::Find(UInt64 key) const {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void DispImageCache::SetLevels(CachedImage& image, const Common::Matrix2D& device, const CachedImageTarget& target) {
    int first = 0;
    int last = 0;
    if (target.levels) target.levels(image, device, first, last);
    if (target.image_mode != 1) last = first;
    if (image.m_first_level > first || image.m_last_level < last) image.m_flags &= ~CachedImage::e_fully_cached;
    image.m_first_level = first;
    image.m_last_level = last;
}

CachedImageRef DispImageCache::Get(const Common::Matrix2D& render, const Element& element,
                                   const CachedImageTarget& target, bool base, const void* reader) {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    const bool k = target.keep_separations;
    if (m_ensure) m_ensure();
    const UInt64 key = KeyOf(element, base, k);
    SDF::Obj* xobject = element.GetXObject();
    if (key == 0 || !xobject) {
        Common::ReportText({"key", __LINE__, kSourceFile, "Get"}, "No image to cache");
    }
    const Common::Matrix2D device = render * element.GetCTM();

    auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        CachedImage& entry = *found->second;
        // The render that holds the entry changes its flags: they are read
        // under its lock (waiting here, under the cache's mutex).
        std::unique_lock<std::mutex> lock(*entry.m_lock);
        const bool mask_kind = (entry.m_flags & (CachedImage::e_stencil | CachedImage::e_mask_image)) != 0;
        const ColorSpace cs = element.GetImageColorSpace();
        const int kind = cs.IsEmpty() ? -1 : cs.GetType();
        // An entry read shrunk for a smaller placement lacks the samples
        // this one needs, and one read for a larger one holds more than the
        // image pipeline can take for this one.
        const bool compatible = (mask_kind || kind == entry.m_cs_type) &&
                                target.device_components == entry.m_process_components &&
                                k == ((entry.m_flags & CachedImage::e_spot_mode) != 0) &&
                                entry.m_reduction == OneBitReductionFor(entry, device);
        if (compatible) {
            if (m_allocate) entry.m_level_store = m_allocate(entry, key, false, reader);
            SetColorSpaceFrom(entry, cs);
            return CachedImageRef(entry, std::move(lock));
        }
        // Another target's entry: a private image, the entry untouched.
        lock.unlock();
        CachedImagePtr own(new CachedImage());
        own->Init(element, xobject, TransferOf(element), target.device_components, base, k);
        own->ReadReduced(OneBitReductionFor(*own, device));
        SetLevels(*own, device, target);
        return CachedImageRef(std::move(own));
    }

    CachedImagePtr staging(new CachedImage());
    staging->Init(element, xobject, TransferOf(element), target.device_components, base, k);
    staging->ReadReduced(OneBitReductionFor(*staging, device));
    SetLevels(*staging, device, target);
    std::unique_lock<std::mutex> lock(*staging->m_lock);
    if (m_allocate) staging->m_level_store = m_allocate(*staging, key, true, reader);
    CachedImage* entry = staging.get();
    m_entries.erase(key);
    m_entries.emplace(key, std::move(staging));
    return CachedImageRef(*entry, std::move(lock));
}

}  // namespace kzr::PDF
