#pragma once
// kzr::Layout::FontReport: which fonts a flow document uses, how many of its characters each covers
// and which were substituted and why, written through a key/value serializer.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class FontReport;

}  // namespace kzr::Layout
