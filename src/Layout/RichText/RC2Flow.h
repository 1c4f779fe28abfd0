#pragma once
// kzr::Layout::RC2Flow: turns the rich text of an annotation (an XHTML fragment with style
// attributes, or plain text) and its default text settings into a flow
// document that pagination lays out.
//
// Only declared: the members come with the rich-text reader.

namespace kzr::Layout {

class RC2Flow;
class RCToFlowImpl;

}  // namespace kzr::Layout
