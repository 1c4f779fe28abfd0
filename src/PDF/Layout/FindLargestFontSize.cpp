#include "PDF/Layout/FindLargestFontSize.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "Layout/Model/iContentNode.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::PDF {

std::optional<double> FindLargestFontSize(const Layout::iContentElement* element, std::optional<double> best) {
    if (!element) return best;
    // Rich text nests without a bound: walk with a list of our own instead
    // of the call stack. A set of seen elements ends a child list that leads
    // back into itself or to an ancestor.
    std::vector<const Layout::iContentElement*> pending{element};
    std::unordered_set<const Layout::iContentElement*> seen{element};
    while (!pending.empty()) {
        const Layout::iContentElement* current = pending.back();
        pending.pop_back();
        if (current->IsKind(Layout::TypeId::kTextBearing)) {
            if (const Layout::iTextStyle* style = current->GetTextStyle()) {
                const double size = style->GetFontSize();
                best = best ? std::max(*best, size) : size;
            }
        }
        const Layout::iContentNode* node = current->AsContentNode();
        if (!node) continue;
        for (const Layout::iContentElement* child = node->FirstChild(); child; child = child->NextElement()) {
            // The rest of this chain was walked from the first time we met it.
            if (!seen.insert(child).second) break;
            pending.push_back(child);
        }
    }
    return best;
}

}  // namespace kzr::PDF
