#pragma once
// kzr::Layout::PaginationStateRecord: the cache of the state at the start of each page seen (the section to go
// on with, the context's snapshot and the float state), kept valid as
// content nodes change, so that a rewind never continues from stale state.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class PaginationStateRecord;

}  // namespace kzr::Layout
