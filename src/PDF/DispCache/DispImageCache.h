#pragma once
// kzr::PDF::DispImageCache: the decoded images of one display list's
// content, shared by every render of it (on any thread, at any resolution).
// Entries are keyed by the address of the image XObject (base image) or of
// its mask stream, plus one when the render keeps separations and two more
// for a mask: objects are 8-byte aligned, so the keys of two objects never
// meet. An entry is handed out with its mutex held, so one render at a time
// decodes, extends or reads it; a render whose target does not fit the
// entry (other device components, separations, colour-space kind) gets a
// private image instead and the entry stays as it was.
//
// The cache's own mutex is held for the whole of a lookup, also while it
// waits for an entry another render holds: a render releases the handles
// it holds before it asks for another image.
#include <functional>
#include <map>
#include <mutex>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/Image/CachedImage.h"

namespace kzr::PDF {

class Element;

class DispImageCache {
public:
    // Makes sure the storage of the pyramids exists (called under the cache mutex).
    using EnsureStorage = std::function<void()>;
    // The buffer of the image's pyramid for its level range; fresh for a new entry.
    using AllocatePyramid = std::function<void*(CachedImage& image, bool is_new)>;

    DispImageCache() = default;
    DispImageCache(EnsureStorage ensure, AllocatePyramid allocate);
    DispImageCache(const DispImageCache&) = delete;
    DispImageCache& operator=(const DispImageCache&) = delete;
    ~DispImageCache();

    // The base image (base) or the mask image of an image element under the
    // render matrix. Fails as CachedImage::Init does (nothing is inserted).
    DispCachedImage Get(const Common::Matrix2D& render, const Element& element, const DispImageTarget& target,
                        bool base);

    // The key of a request, 0 when the element has no such object.
    static UInt64 KeyOf(const Element& element, bool base, bool keep_separations);
    std::size_t GetEntryCount() const;
    // The entry of a key, or null (for tests and the cache's accounting).
    const CachedImage* Find(UInt64 key) const;

private:
    // Sets the level range of image for the device matrix.
    static void SetLevels(CachedImage& image, const Common::Matrix2D& device, const DispImageTarget& target);

    EnsureStorage m_ensure;
    AllocatePyramid m_allocate;
    mutable std::recursive_mutex m_mutex;
    std::map<UInt64, CachedImagePtr> m_entries;
};

}  // namespace kzr::PDF
