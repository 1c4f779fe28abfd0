#pragma once
// The linearized save's ordering pass and what it records for the writer,
// the hint tables and the page-geometry description.
//
// LinearizeObjects works in place on an open document: it loads every
// object, normalises the pages, decides the section of the file each object
// belongs to and renumbers the objects (by exchanging table slots) so that
// every section has consecutive numbers in writing order. Objects may be
// packed into object streams. The result is a LinInfo held by the handle's
// mp_linfo.
#include <map>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "SDF/LinearizerHook.h"

namespace kzr::Filters {
class CountFilter;
}  // namespace kzr::Filters

namespace kzr::SDF {
class Indirect;
class SDFLinarDoc;
}  // namespace kzr::SDF

namespace kzr::PDF {

// A page and the last object of its section; the numbers from the page
// object to the last are consecutive.
struct PageRange {
    SDF::Indirect* page = nullptr;
    SDF::Indirect* last = nullptr;
};

using ObjSet = std::set<SDF::Indirect*>;

// A page's own shared objects and, optionally, the group it belongs to.
struct PageShared {
    ObjSet own;
    // &LinInfo::closed_group, &LinInfo::open_group, or null.
    const ObjSet* group = nullptr;
};

struct LinInfo : SDF::iLinInfo {
    // The linearization parameter dictionary (a new indirect dictionary).
    SDF::Indirect* lin_dict = nullptr;
    SDF::Indirect* catalog = nullptr;
    SDF::Indirect* first_page = nullptr;
    // Created empty; filled by the hint-stream writer.
    SDF::Indirect* hint_stream = nullptr;
    // One per valid page, first page first, then the others in page order;
    // first_page_range is element 0.
    std::vector<PageRange> page_ranges;
    // Objects in each page's section, same order; element 0 is the first
    // page's count.
    std::vector<UInt32> page_object_counts;
    // Objects shared between pages, in discovery order.
    std::vector<SDF::Indirect*> shared_objects;
    // One per valid page in page order, the first page included.
    std::vector<PageShared> page_shared;
    // Identifier of an object in the shared object hint table.
    std::map<SDF::Indirect*, UInt32> shared_index;
    ObjSet closed_group;
    ObjSet open_group;
    ObjSet thumb_set;
    std::vector<SDF::Indirect*> thumb_objects;
    bool has_thumbs = false;
    UInt32 thumb_first = 0;
    std::vector<UInt32> page_thumb_counts;
    UInt32 outline_first = 0;
    UInt32 outline_count = 0;
    UInt32 dests_first = 0;
    UInt32 dests_count = 0;
    // Where the page-geometry description's data lies in the written file.
    UInt64 foreleaf_start = 0;
    UInt32 foreleaf_size = 0;

    const PageRange& first_page_range() const { return page_ranges.front(); }
    UInt32 first_page_count() const { return page_object_counts.front(); }
};

// The ordering pass; leaves doc.mp_linfo holding a new LinInfo. Objects
// packed into object streams look their numbers up
// through the context, when given.
void LinearizeObjects(SDF::SDFLinarDoc& doc, bool compress, SDF::SaveContext* context = nullptr);

// The bytes the entry takes when the linearized writer writes it with the
// same context (stream data counted, not read); 0 with a warning when it
// cannot be written.
UInt64 GetObjLength(SDF::Indirect& entry, Filters::CountFilter& counter, UInt32 flag,
                    SDF::SaveContext* context = nullptr);
UInt64 GetObjLength(SDF::Indirect& entry, SDF::SaveContext* context = nullptr);

}  // namespace kzr::PDF
