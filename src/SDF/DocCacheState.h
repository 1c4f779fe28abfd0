#pragma once
// kzr::SDF::DocCacheState: the change tracking of a COS document and what is
// computed from its objects and kept while they stay as they are, held by
// value in kzr::SDF::SDFDocImpl (m_caches). The caches refer to objects:
// SDFDocImpl::Close empties them before the entries go.
#include <mutex>

#include "SDF/CacheInvalidator.h"
#include "SDF/ChangeTracker.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/PageNumberCache.h"
#include "SDF/PageTreeMemo.h"
#include "SDF/SharedResourceRegistry.h"

namespace kzr::SDF {

class SDFDocImpl;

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
};

}  // namespace kzr::SDF
