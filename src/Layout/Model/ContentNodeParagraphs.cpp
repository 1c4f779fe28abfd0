// The paragraph factories, apart so that a program without paragraphs links
// without them.
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleParagraph.h"

namespace kzr::Layout {

SimpleParagraph* iContentNode::AddParagraph(const ChildPosition& at) { return AddChild<SimpleParagraph>(at); }

SimpleParagraph* iContentNode::AddParagraph(const StyleHandle& style, const ChildPosition& at) {
    SimpleParagraph* paragraph = AddChild<SimpleParagraph>(at);
    if (paragraph) paragraph->GetStyleHandle() = style;
    return paragraph;
}

}  // namespace kzr::Layout
