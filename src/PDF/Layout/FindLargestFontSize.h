#pragma once
// The largest font size among the text runs of some flow content, which
// sizes a free-text annotation's rich text.
#include <optional>

namespace kzr::Layout {
class iContentElement;
}

namespace kzr::PDF {

// The largest font size in points of the text runs in element and below
// it, or the larger of that and best; best when there is no element or it
// holds no text run. Each element is looked at once, so a damaged child list
// that leads back to an element already seen ends there.
std::optional<double> FindLargestFontSize(const Layout::iContentElement* element, std::optional<double> best);

}  // namespace kzr::PDF
