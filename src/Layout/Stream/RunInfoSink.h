#pragma once
// kzr::Layout::RunInfoSink: collects what one layout run of a flow document reports (errors, warnings,
// named note lists such as the fonts found) and renders it as one JSON
// object; a key/value serializer itself.
//
// Only declared: the members come with the layout code that uses it.

namespace kzr::Layout {

class RunInfoSink;

}  // namespace kzr::Layout
