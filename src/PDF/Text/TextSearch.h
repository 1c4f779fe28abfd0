#pragma once
// kzr::PDF::TextSearch: finds a pattern, plain or a regular expression, in
// the text of a range of a document's pages, one page at a time, and
// kzr::PDF::Highlights, the glyph ranges of the matches with their quads.
//
// The search extracts each page through its TextExtractor base, turns the
// page text into a search buffer (line breaks, runs of spaces, hyphens and
// typographic quotes normalised) and matches from a cursor in it. Each Run
// resumes where the last one stopped.
//
// The page text is untrusted: plain matching is linear in the buffer per
// match; a regular expression runs with the engine's bounded backtracking,
// and a pattern that exceeds that bound ends matching on that page with one
// warning. Run reports misuse (no pattern, not begun) as a
// kzr::Common::Exception; Begin and SetPattern return false on bad input.
// One thread runs a search; another may Cancel or Stop it.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/PageIterator.h"
#include "PDF/Text/TextExtractor.h"
#include "PDF/Text/TextSearchEngine.h"

namespace kzr::PDF {

class ExtractedText;
class PDFDoc;
class TextSearch;

// The matches of one Run: entries (page, first glyph offset, glyph count)
// in page then offset order, walked with Begin/Next; the quads of the
// current entry come from GetCurrentQuads.
class Highlights {
public:
    struct Entry {
        Int32 m_page = 0;    // from 1
        Int32 m_start = 0;   // first glyph offset on the page
        Int32 m_length = 0;  // glyph offsets covered
    };

    Highlights();
    // Highlights over document (may be null) that stand alone: quads come
    // from their own extraction of each page.
    explicit Highlights(PDFDoc* document);
    Highlights(const Highlights&) = delete;
    Highlights& operator=(const Highlights&) = delete;
    ~Highlights();

    // Adds an entry (an equal page and start replaces the length).
    void Add(Int32 page, Int32 start, Int32 length);
    // Forgets every entry; the current entry is the end.
    void Clear();
    std::size_t GetCount() const noexcept { return m_entries.size(); }

    // Rewinds the current entry to the first; Next steps on. HasNext is
    // false once the current entry is past the last.
    void Begin();
    bool HasNext() const noexcept;
    void Next();
    // The current entry (all zero past the end).
    Entry GetCurrent() const noexcept;
    Int32 GetCurrentPageNumber() const noexcept { return GetCurrent().m_page; }

    // The quadrilaterals (8 doubles each: x1 y1 x2 y2 x3 y3 x4 y4) of the
    // current entry's characters, consecutive characters that unite merged;
    // the pointer stays valid until the next call. 0 and null when there
    // are none, also for a page number the page tree does not reach (a
    // root /Count below the pages the tree holds limits nothing here).
    // Page extraction failures propagate as exceptions.
    Int32 GetCurrentQuads(const double*& quads);

    // Used by TextSearch::Run: the document and the search's page text
    // (null: extract pages here).
    void SetDocument(PDFDoc* document) noexcept { mp_doc = document; }
    void SetText(ExtractedText* text) noexcept { mp_text = text; }
    // Cancel byte for the own extraction (null: none).
    void SetCancel(const UInt8* cancel) noexcept { mp_cancel = cancel; }

private:
    std::map<std::pair<Int32, Int32>, Int32> m_entries;  // (page, start) -> length
    PDFDoc* mp_doc = nullptr;          // not owned
    std::map<std::pair<Int32, Int32>, Int32>::const_iterator m_current;
    std::vector<double> m_quads;
    TextExtractor m_extractor;
    Int32 m_extracted_page = 0;  // page m_extractor holds, 0 for none
    const UInt8* mp_cancel = nullptr;
    ExtractedText* mp_text = nullptr;  // not owned: the search's page text
};

class TextSearch : public TextExtractor {
public:
    // Search mode bits.
    enum Mode : UInt32 {
        e_reg_expression = 0x01,
        e_case_sensitive = 0x02,
        e_whole_word = 0x04,
        e_search_up = 0x08,       // backwards: last page first, end of page first
        e_page_stop = 0x10,       // Run returns e_page at the end of every page
        e_highlight = 0x20,       // fill Highlights
        e_ambient_string = 0x40,  // fill the ambient text around a match
        e_raw_text = 0x80,        // keep line breaks, spaces and hyphens
        e_content_order = 0x100,  // extraction caller bit: content order
    };

    // Result codes of Run.
    enum ResultCode : Int32 {
        e_done = 0,       // the range is exhausted
        e_page = 1,       // end of a page (e_page_stop); page out is that page
        e_found = 2,      // a match; result out its text, page out its page
        e_cancelled = 3,  // the cancel byte was set
        e_stopped = 4,    // Stop() was called
    };

    TextSearch();
    TextSearch(const TextSearch&) = delete;
    TextSearch& operator=(const TextSearch&) = delete;
    ~TextSearch();

    // Arms the search: pages from 1, start_page <= 0 means the first page,
    // end_page <= 0 the last. False on an empty pattern, a document without
    // pages, a bad range or a pattern that does not compile.
    bool Begin(PDFDoc& document, const UString& pattern, UInt32 mode, Int32 start_page = -1, Int32 end_page = -1);
    // Normalises and stores a new pattern (may be called between runs);
    // false when it is empty or, as a regular expression, does not compile.
    bool SetPattern(const UString& pattern);

    // The next result (ResultCode). page, ambient_start and ambient_end are
    // filled as the code says; ambient text and its positions only in
    // e_ambient_string mode, highlights only in e_highlight mode. A regular
    // expression that needs more matching steps than a page allows throws,
    // naming the page; a later Run goes on with the next page.
    Int32 Run(Int32& page, UString& result, UString& ambient, Int32& ambient_start, Int32& ambient_end,
              Highlights& highlights);

    // Extracts page and builds the search buffer; false when the page has
    // no text or its extraction failed (warned).
    bool ConstructPageBuf(const Page& page);

    UInt32 GetMode() const noexcept { return m_engine.m_mode; }
    // The byte polled while a page is extracted and matched; Run clears it
    // when it starts. Null restores the search's own byte.
    void SetCancel(UInt8* cancel) noexcept;
    // Makes the running (or the next) Run return e_stopped.
    void Stop();
    // At the end of the range continue at its other end, once round.
    void SetWrapAround(bool on) noexcept { m_wrap_around = on; }
    // Keep the character quads of the page (charQuads) in highlights mode.
    void SetWantQuads(bool on) noexcept { m_want_quads = on; }
    // The pages whose text could not be read whole, with why, in the order
    // the search built them (a page built again comes again); Begin empties
    // the list.
    const std::vector<std::pair<Int32, std::string>>& UnreadPages() const noexcept { return m_unread_pages; }
    // Extract pages mirrored for right-to-left reading.
    void SetRightToLeft(bool on) noexcept { m_right_to_left_search = on; }
    // Whether unit bounds a whole word.
    bool IsWordBoundary(UInt16 unit) const noexcept;

    // The current page's buffers, for tests and tools.
    const std::vector<UInt16>& GetRawText() const noexcept { return m_raw_text; }
    const std::vector<UInt16>& GetSearchText() const noexcept { return m_search_text; }
    const std::vector<Int32>& GetRawIndex() const noexcept { return m_raw_index; }
    const std::vector<Int32>& GetCharOffsets() const noexcept { return m_char_offsets; }
    const std::vector<double>& GetCharQuads() const noexcept { return m_char_quads; }
    const std::set<Int32>& GetHyphensAtLineEnd() const noexcept { return m_hyphens_at_line_end; }
    const std::set<Int32>& GetHyphensInside() const noexcept { return m_hyphens_inside; }
    Int32 GetCursor() const noexcept { return m_cursor; }
    // Moves the cursor (for the tests and the fuzz target, which step the
    // match themselves).
    void SetCursor(Int32 cursor) noexcept { m_cursor = cursor; }
    // Regular-expression matching stopped early on the current page.
    bool RegexGaveUp() const noexcept { return m_regex_gave_up; }

    // The match step over the current buffer from the cursor: empties
    // result, ambient and highlights; start = end of searchText when there
    // is no match. Public for the tests and the fuzz target.
    void Match(UString& result, Int32& start, Int32& end, UString& ambient, Int32& ambient_start, Int32& ambient_end,
               Highlights& highlights);
    // Loads a page text directly as the current buffer (no document): the
    // text with per-unit glyph offsets (-1 space, -2 line break; null: no
    // highlights data), as the page extraction would give it. For the
    // tests and the fuzz target.
    void LoadTextForTest(const std::vector<UInt16>& text, const std::vector<Int32>* offsets, UInt32 mode);

    struct RegexHolder;

private:
    bool FindNextMatch(Int32& start, Int32& end);
    bool FindCandidate(Int32 from, Int32& start, Int32& end);
    bool FindPlainForward(Int32 from, Int32& start, Int32& end) const;
    bool FindPlainBackward(Int32 from, Int32& start, Int32& end) const;
    bool FindRegexForward(Int32 from, Int32& start, Int32& end);
    bool FindRegexBackward(Int32 from, Int32& start, Int32& end);
    void RegexGiveUp(const char* what);
    bool TracksDashes() const noexcept;
    bool IsPageDash(Int32 position) const;
    void ClearBuffer();
    bool BuildPage(Int32 number);
    bool AcceptDashes(Int32 start, Int32 end) const;
    bool AcceptWholeWord(Int32 start, Int32 end) const;
    void BuildSearchBuffer(const std::vector<UInt16>& text, const std::vector<Int32>* offsets,
                           const std::vector<double>* quads);
    void MakeAmbient(Int32 first, Int32 last, UString& ambient, Int32& ambient_start, Int32& ambient_end) const;
    void MakeHighlights(Int32 first, Int32 last, Highlights& highlights) const;
    bool Cancelled() const noexcept { return mp_cancel && *mp_cancel != 0; }

    // mode, word boundaries, ambient limits, the state mutex, and in its
    // first page iterator the page of the search buffer.
    TextSearchEngine m_engine;
    bool m_initialised = false;
    bool m_pattern_empty = false;
    PDFDoc* mp_doc = nullptr;  // not owned
    UInt8 m_own_cancel = 0;
    UInt8* mp_cancel = &m_own_cancel;
    bool m_stopped = false;
    Int32 m_page_count = 0;
    Int32 m_pages_turned = 0;
    bool m_wrap_around = false;
    // Page numbers: the current page, the first and last of the range and
    // the page at which searching started.
    Int32 m_current_page = 0;
    Int32 m_first_page = 0;
    Int32 m_last_page = 0;
    Int32 m_started_page = 0;
    Int32 m_cursor = -1;
    bool m_page_reported = false;
    Int32 m_page_number = 0;  // of the current buffer, for highlights
    std::vector<std::pair<Int32, std::string>> m_unread_pages;  // UnreadPages
    std::vector<UInt16> m_raw_text;
    std::vector<UInt16> m_search_text;
    std::vector<Int32> m_raw_index;
    std::vector<Int32> m_char_offsets;
    std::vector<UInt64> m_unused_offsets;
    std::vector<UInt64> m_prev_unused_offsets;
    UInt64 m_unused_offset_bits = 0;
    std::unique_ptr<RegexHolder> mp_regex;
    bool m_regex_gave_up = false;
    UString m_search_pattern;
    bool m_pattern_all_hyphens = false;
    UString m_pattern;
    std::set<Int32> m_hyphens_at_line_end;
    std::set<Int32> m_hyphens_inside;
    std::set<Int32> m_pattern_hyphens;
    // Failure tables of searchPattern, forwards and reversed.
    std::vector<Int32> m_fail_forward;
    std::vector<Int32> m_fail_backward;
    std::vector<UInt16> m_pattern_reversed;
    // Per 64-bit word of unusedOffsets, the set bits in the words before it.
    std::vector<UInt32> m_unused_rank;
    std::vector<double> m_char_quads;
    bool m_want_quads = false;
    bool m_right_to_left_search = false;
    bool m_has_buffer = false;
};

}  // namespace kzr::PDF
