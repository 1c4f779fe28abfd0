#pragma once
// kzr::Layout::MutableSection: the working copy of a document section during pagination: places the
// section page by page, column by column, with its page border.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class MutableSection;

}  // namespace kzr::Layout
