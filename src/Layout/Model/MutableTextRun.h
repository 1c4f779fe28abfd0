#pragma once
// kzr::Layout::MutableTextRun: the working element of a piece of text during pagination: placed by the
// paragraph's line builder one line at a time; a run that does not fit makes
// a continuation of itself holding the text not yet placed.
//
// Only declared: the members come with the pagination code that uses it.

namespace kzr::Layout {

class MutableTextRun;

}  // namespace kzr::Layout
