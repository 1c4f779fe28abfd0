// The line builder's tabs: finishing a deferred right, centre or decimal tab
// when its line ends. The stop and the space a tab takes are chosen by the
// tab-stop arithmetic (Style/LineTabStops.h).
#include "Layout/Paginate/LineBuilder.h"

#include "Layout/Style/LineTabStops.h"

namespace kzr::Layout {

void LineBuilder::ResolveTabSegment(PaginationContext&) {
    if (!TabPending()) return;
    // The results kept behind the tab have been placed with the line; the
    // deferred stop ends with it and the next line starts without one.
    m_tab = Tab();
    m_tab.SetAlignment(e_tab_left);
    m_tab.SetPosition(0);
}

}  // namespace kzr::Layout
