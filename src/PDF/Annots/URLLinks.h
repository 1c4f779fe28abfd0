#pragma once
// Link annotations over web and e-mail addresses found in page text: each
// found address that no link of its page already touches becomes a link
// without border whose URI action opens it. The document changes in memory
// only.
#include <map>
#include <vector>

#include "PDF/Text/LinkPattern.h"
#include "PDF/Text/LinkSet.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

// One found address: its rectangle in default user space (normalised) and,
// in m_text, the URI to open as UTF-8 bytes.
using FoundURL = LinkRecord;
// The found addresses by page object, each list in finding order.
using FoundURLsByPage = std::map<const SDF::Obj*, std::vector<FoundURL>>;

// For every page of the map, in map order, and its addresses in list order:
// an address that one of the page's own link annotations lies over (they
// share at least half the address's line thickness in both directions), or
// that lies within a link made here for an earlier address, is
// skipped; any other gets a new link annotation, inserted first in the
// page's "Annots". The keys are
// page objects of one document, which the pass changes. An "Annots" entry
// that is no annotation dictionary stops the pass with its failure; the
// links made before it stay.
void CreateURLLinkAnnots(const FoundURLsByPage& found);
// The same over the addresses a link set found.
inline void CreateURLLinkAnnots(const LinkSet& links) { CreateURLLinkAnnots(links.GetLinks()); }

}  // namespace kzr::PDF::Annots
