#pragma once
// kzr::PDF::LinkSet: the web and e-mail addresses written as plain text on
// every page of a document, found when the set is made: per page, one
// record for each quadrilateral of an address's text, with the URI the
// address opens. Only addresses that LinkTargetOf turns into an http,
// https or mailto URI are kept; ftp, file and anything else found by the
// pattern give no record.
//
// The text search builds each page's search buffer (line breaks become
// spaces, so an address ends at a line end unless a hyphen ends the line);
// the addresses in it are found with FindLinkMatches, whose time grows
// linearly with the page text, the pattern taken case-insensitively. The
// set is read only once made.
#include <cstddef>
#include <map>
#include <vector>

#include "Common/Types.h"
#include "PDF/Text/LinkPattern.h"
#include "PDF/Text/TextSearch.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class PDFDoc;

class LinkSet {
public:
    // Searches every page of document. A page that cannot be extracted
    // gives no records; a document without pages gives an empty set.
    explicit LinkSet(PDFDoc& document);
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;
    ~LinkSet();

    // Forgets every record and sets the pattern (kLinkPattern).
    void Reset();

    // The records by page object, each list in finding order; a page
    // without addresses has no entry.
    const std::map<const SDF::Obj*, std::vector<LinkRecord>>& GetLinks() const noexcept { return m_finder.m_links; }
    PDFDoc* GetDocument() const noexcept { return mp_document; }

    // The pattern and the records.
    LinkFinder m_finder;

private:
    void FindOnPage(PDFDoc& document, Int32 page_number, const SDF::Obj* page_key);

    PDFDoc* mp_document = nullptr;  // not owned; set once the search is done
    TextSearch m_search;
};

// One stretch of a match on the page: glyph offsets start to
// start + length - 1.
struct LinkGlyphRun {
    Int32 m_start = 0;
    Int32 m_length = 0;
};

// The glyph runs of the characters first to last - 1 of a page's text,
// given each character's glyph offset (-1 for a character without glyph,
// -2 for a line break) and, for each glyph offset, whether some character
// has it (used). A run continues while the offsets do not decrease and
// every glyph strictly between two of them belongs to no character; a line
// break, a decrease or a used glyph in between ends it. used_before[g] is
// the count of used glyphs below g (size: highest offset + 2).
std::vector<LinkGlyphRun> FindLinkGlyphRuns(const std::vector<Int32>& offsets, std::size_t first, std::size_t last,
                                            const std::vector<UInt32>& used_before);

// used_before for FindLinkGlyphRuns: entry g counts the non-negative
// offsets below g, each glyph once.
std::vector<UInt32> CountUsedGlyphs(const std::vector<Int32>& offsets);

}  // namespace kzr::PDF
