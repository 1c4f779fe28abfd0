#pragma once
// kzr::SDF::DocCacheState: the change tracking of a COS document and what is
// computed from its objects and kept while they stay as they are, held by
// value in kzr::SDF::SDFDocImpl (m_caches). The caches refer to objects:
// SDFDocImpl::Close empties them before the entries go.
#include <memory>
#include <mutex>

#include "SDF/CacheInvalidator.h"
#include "SDF/ChangeTracker.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/PageNumberCache.h"
#include "SDF/PageTreeMemo.h"
#include "SDF/SharedResourceRegistry.h"

namespace kzr::SDF {

class SDFDocImpl;

// A cache of a module above this layer that the document keeps and deletes
// (the display-list cache); SDFDocImpl::Close deletes it before any object.
class iDocOwnedCache {
public:
    virtual ~iDocOwnedCache() = default;
};

struct DocCacheState {
    explicit DocCacheState(SDFDocImpl& doc) : m_page_cache(doc) {}

    // Object changes reach the registered listeners through this.
    ChangeTracker m_invalidator;
    // Judges those changes for the caches' identifiers.
    CacheInvalidator m_cache_invalidator{m_invalidator};
    std::recursive_mutex m_resource_mutex;
    // The shared resources built from this document's objects.
    SharedResourceRegistry m_resources{m_resource_mutex};
    // Page numbers and page objects found so far.
    PageNumberCache m_page_cache;
    // Pages below the page-tree nodes, as the page iterators count them.
    PageTreeMemo m_page_tree_memo{m_invalidator};
    // Glyph boxes of the document's fonts, shared by all their users.
    GlyphBboxCache m_glyph_boxes;
    // The display-list cache, made on first use by its module (under that
    // module's creation mutex), with its byte limit and whether its files
    // are memory-mapped.
    std::unique_ptr<iDocOwnedCache> m_disp_cache;
    UInt64 m_disp_disk_limit = 536870912;
    bool m_disp_disk_caching = true;
};

}  // namespace kzr::SDF
