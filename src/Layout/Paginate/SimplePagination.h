#pragma once
// kzr::Layout::SimplePagination: paginates one flow document, one page per call, and can go back to the
// start of an earlier page when a page cache is kept.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class SimplePagination;

}  // namespace kzr::Layout
