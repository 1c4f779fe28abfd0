/*
 * Finds a plain or regular-expression pattern in a document's text, page by page, and reports each
 * hit with its text, its surroundings and its highlight ranges. Begin sets the page range and has
 * SetPattern prepare the pattern; each call of Run then goes on from m_cursor and builds a new
 * page buffer when the last is used up. The buffer pairs a normalised search text with the raw
 * text through m_raw_index: matching runs on the first, results are cut from the second. Where
 * hyphens are taken out of both pattern and page, their positions are kept and compared after the
 * match. Highlights holds glyph-offset ranges and turns them into quads on request.
 */
#include "PDF/Text/TextSearch.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/regex.hpp>

#include "Common/CharMaps.h"
#include "Common/Exception.h"
#include "Common/PresentationForms.h"
#include "PDF/PDFDoc.h"
#include "PDF/Quad.h"
#include "PDF/Text/BlockGeometry.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextChars.h"

namespace kzr::PDF {

// The compiled expression and, for the current page, the search text as
// wide units (one per UTF-16 unit, so positions agree) and, for backward
// searches, the page's forward chain of matches.
struct TextSearch::RegexHolder {
    boost::wregex m_regex;
    std::wstring m_text;
    bool m_text_ready = false;
    // Half-open (start, end) positions in the search text, ascending and without overlap, which
    // lets FindRegexBackward bisect on the end.
    std::vector<std::pair<Int32, Int32>> m_chain;
    bool m_chain_ready = false;
};

namespace {

// The slot of m_engine.m_pages that holds the page of the search buffer.
constexpr int kCurrent = 0;

// Only these five units count as hyphens. An en dash (U+2013) or em dash is ordinary text and has
// to match as itself.
bool IsSearchHyphen(UInt16 c) noexcept {
    return c == 0x2D || c == 0xAD || c == 0x2010 || c == 0x2011 || c == 0xFF0D;
}

// Applied to the pattern and to the page alike, so a typed straight quote finds a typographic one.
// One unit maps to one unit, which keeps positions unchanged.
UInt16 SearchForm(UInt16 c) noexcept {
    if (c == 0x2019) return 0x27;
    if (c == 0x201C || c == 0x201D) return 0x22;
    return c;
}

// Simple lower-case map of one unit; surrogates and the few lower-case
// forms outside the basic plane stay as they are, so lengths never change.
UInt16 LowerUnit(UInt16 c) noexcept {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? UInt16(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    const UInt32 lower = LowerCaseCodePoint(c);
    return lower <= 0xFFFF ? UInt16(lower) : c;
}

// fail[i]: the length of the longest proper border of p[0, i); fail[0] = -1.
std::vector<Int32> FailureTable(const std::vector<UInt16>& p) {
    // For "abab" the table is -1, 0, 0, 1, 2: after a mismatch behind "aba" the search goes on
    // with one unit still matched. The -1 in front lets the ++k of the matching loops arrive at 0
    // when nothing is left to fall back to.
    std::vector<Int32> fail(p.size() + 1, -1);
    Int32 k = -1;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 0 && p[std::size_t(k)] != p[i]) k = fail[std::size_t(k)];
        ++k;
        fail[i + 1] = k;
    }
    return fail;
}

// Sorted (glyph offset, text index) pairs of a store, kept in its offset
// index: built once per store content (Reset clears the flag). Pairs rather
// than a table indexed by offset: offsets count code bytes of everything
// the page shows, so a table could be far larger than the text.
const std::vector<Int32>& OffsetPairs(ExtractedText& text) {
    if (!text.m_offset_index_built) {
        std::vector<std::pair<Int32, Int32>> pairs;
        // The shorter of the two lengths bounds the loop, so a store whose offsets and text differ
        // in length is not read past either end.
        const std::size_t n = std::min(text.m_char_offsets.size(), text.m_text.size());
        pairs.reserve(n);
        // Units with a negative offset stand for no glyph and stay out of the index.
        for (std::size_t i = 0; i < n; ++i)
            if (text.m_char_offsets[i] >= 0) pairs.emplace_back(text.m_char_offsets[i], Int32(i));
        // Pairs order by offset and then by text index, so the last pair of an offset is the
        // latest character; CollectQuads relies on that.
        std::sort(pairs.begin(), pairs.end());
        text.m_offset_index.clear();
        text.m_offset_index.reserve(pairs.size() * 2);
        // Stored flat as offset, index, offset, index: pair k sits at 2k and 2k + 1, and the
        // number of pairs is half the size.
        for (const auto& [offset, index] : pairs) {
            text.m_offset_index.push_back(offset);
            text.m_offset_index.push_back(index);
        }
        text.m_offset_index_built = true;
    }
    return text.m_offset_index;
}

// Eight doubles a character, x and y of four corners. The index is not checked here; CollectQuads
// does that before the call.
Quad CharQuad(const ExtractedText& text, std::size_t index) {
    const double* q = &text.m_char_quads[index * 8];
    return Quad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
}

// The quads of the characters whose glyph offsets are start to
// start + length - 1, in offset order (a later character of one offset
// wins); a character whose quad unites with the record before joins it.
Int32 CollectQuads(ExtractedText& text, Int32 start, Int32 length, std::vector<double>& out) {
    out.clear();
    const std::vector<Int32>& pairs = OffsetPairs(text);
    const std::size_t count = pairs.size() / 2;
    // Summed in 64 bits, because a start and a length near the Int32 limit would overflow.
    const Int64 end = Int64(start) + Int64(length);
    std::size_t lo = 0;
    std::size_t hi = count;
    // Lower bound over the flat pairs: lo ends at the first pair whose offset is at least start,
    // or at count when there is none.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (pairs[mid * 2] < start) lo = mid + 1;
        else hi = mid;
    }
    bool open = false;
    Quad record;
    Int32 records = 0;
    const auto flush = [&]() {
        // Written in the same corner order that CharQuad reads, eight doubles for one record.
        const Point* p[4] = {&record.p1, &record.p2, &record.p3, &record.p4};
        for (const Point* point : p) {
            out.push_back(point->x);
            out.push_back(point->y);
        }
        ++records;
    };
    for (std::size_t k = lo; k < count && pairs[k * 2] < end; ++k) {
        // Skips to the last pair of an offset, so a glyph that gave several characters adds one
        // quad.
        if (k + 1 < count && pairs[k * 2 + 2] == pairs[k * 2]) continue;  // a later character of this offset
        const std::size_t index = std::size_t(pairs[k * 2 + 1]);
        // A store without quads, or with too few, adds nothing for this character.
        if ((index + 1) * 8 > text.m_char_quads.size()) continue;
        const Quad quad = CharQuad(text, index);
        if (open) {
            // The length of the p1-p2 edge scales the last argument of UniteQuads to the
            // character's size: an edge of 4 units gives 10.
            const double edge = std::hypot(quad.p2.x - quad.p1.x, quad.p2.y - quad.p1.y);
            if (UniteQuads(record, &quad, 1, true, 2.5 * edge)) continue;
            flush();
        }
        record = quad;
        open = true;
    }
    // The loop writes a record only when the next one begins, so the last is still open here.
    if (open) flush();
    return records;
}

}  // namespace

// ---------------------------------------------------------------------------
// Highlights

Highlights::Highlights() : m_current(m_entries.end()) {}

Highlights::Highlights(PDFDoc* document) : mp_doc(document), m_current(m_entries.end()) {}

Highlights::~Highlights() = default;

// Page and start form the key, so a second Add with the same pair replaces the length instead of
// adding an entry. It also puts the walk back to the first entry, so adding in the middle of a
// walk restarts it.
void Highlights::Add(Int32 page, Int32 start, Int32 length) {
    m_entries[{page, start}] = length;
    m_current = m_entries.begin();
}

void Highlights::Clear() {
    m_entries.clear();
    m_current = m_entries.end();
}

void Highlights::Begin() { m_current = m_entries.begin(); }

bool Highlights::HasNext() const noexcept { return m_current != m_entries.end(); }

void Highlights::Next() {
    if (m_current != m_entries.end()) ++m_current;
}

// Past the last entry this returns a default Entry, so callers ask HasNext first.
Highlights::Entry Highlights::GetCurrent() const noexcept {
    Entry entry;
    if (m_current == m_entries.end()) return entry;
    entry.m_page = m_current->first.first;
    entry.m_start = m_current->first.second;
    entry.m_length = m_current->second;
    return entry;
}

// Returns the number of quads, eight doubles each. The pointer leads into m_quads, so the next
// call overwrites what it shows; with nothing to report it is null and the count is 0.
Int32 Highlights::GetCurrentQuads(const double*& quads) {
    quads = nullptr;
    m_quads.clear();
    if (!mp_doc || m_current == m_entries.end()) return 0;
    const Entry entry = GetCurrent();
    if (entry.m_page < 1 || entry.m_start < 0 || entry.m_length <= 0) return 0;
    // A text set from outside is used without comparing its page with the entry's, so it has to
    // belong to that page. Without one the page is extracted here and kept, so that further
    // entries of the same page reuse it.
    ExtractedText* text = mp_text;
    if (!text) {
        if (m_extracted_page != entry.m_page) {
            // The page the tree holds at that place: a damaged root /Count
            // may claim fewer pages than there are.
            PageIterator it = mp_doc->GetPageIterator(entry.m_page);
            if (it.GetPageNumber() != entry.m_page) return 0;
            // Marked as holding no page until Begin has returned: if it throws, a half-read page
            // is not taken for the kept one on the next call.
            m_extracted_page = 0;
            m_extractor.Begin(it.Current(), nullptr, 0, mp_cancel);
            m_extracted_page = entry.m_page;
        }
        text = &m_extractor.GetText();
    }
    const Int32 count = CollectQuads(*text, entry.m_start, entry.m_length, m_quads);
    if (count > 0) quads = m_quads.data();
    return count;
}

// ---------------------------------------------------------------------------
// TextSearch

TextSearch::TextSearch() = default;

TextSearch::~TextSearch() = default;

// A null argument selects the object's own flag, so Run can write through mp_cancel without a
// test.
void TextSearch::SetCancel(UInt8* cancel) noexcept { mp_cancel = cancel ? cancel : &m_own_cancel; }

// Run looks at this flag once for each turn of its page loop, so a page already being matched is
// finished first. A cancel request is also polled inside a page.
void TextSearch::Stop() {
    std::lock_guard<std::mutex> lock(m_engine.m_mutex);
    m_stopped = true;
}

bool TextSearch::IsWordBoundary(UInt16 unit) const noexcept {
    return m_engine.IsInSeparatorSet(unit) || IsWhitespace(unit) || IsPunctuation(unit);
}

// Holds under exactly the conditions in which BuildSearchBuffer takes hyphens out. The two must
// change together, or hyphen positions would be compared with text that still contains its
// hyphens.
bool TextSearch::TracksDashes() const noexcept {
    const UInt32 mode = m_engine.m_mode;
    return !(mode & e_reg_expression) && !(mode & e_raw_text) && !m_pattern_all_hyphens;
}

// A removed hyphen is known by the search-text index of the unit before it; -1 stands for one
// ahead of the first kept unit.
bool TextSearch::IsPageDash(Int32 position) const {
    return m_hyphens_at_line_end.count(position) != 0 || m_hyphens_inside.count(position) != 0;
}

// Reads m_engine.m_mode, so the mode has to be set first. Returns false for an empty pattern or an
// expression that does not compile; otherwise it leaves either mp_regex or the plain pattern with
// its two failure tables ready.
bool TextSearch::SetPattern(const UString& pattern) {
    if (pattern.Empty()) return false;
    const UInt32 mode = m_engine.m_mode;
    std::vector<UInt16> units;
    units.reserve(std::size_t(pattern.GetLength()));
    for (int i = 0; i < pattern.GetLength(); ++i) {
        const UInt16 c = SearchForm(pattern.GetAt(i));
        // A run of spaces shrinks to one, as BuildSearchBuffer does with the page text outside raw
        // mode.
        if (c == 0x20 && !units.empty() && units.back() == 0x20) continue;
        units.push_back(c);
    }
    m_pattern = UString(units.data(), int(units.size()));
    // Dropped before the new expression is compiled, so a failure leaves no earlier one to search
    // with.
    mp_regex.reset();

    if (mode & e_reg_expression) {
        auto holder = std::make_unique<RegexHolder>();
        // Widened unit by unit like the page text, so a character outside the basic plane is two
        // surrogate units on both sides.
        std::wstring expression(units.begin(), units.end());
        boost::regex_constants::syntax_option_type flags = boost::regex_constants::perl;
        if (!(mode & e_case_sensitive)) flags |= boost::regex_constants::icase;
        try {
            // Case folding beyond ASCII needs a locale that knows it.
            try {
                // std::locale throws where the system lacks this locale, and the default one then
                // stays in use. The call comes before assign because imbue discards a compiled
                // expression.
                holder->m_regex.imbue(std::locale("C.UTF-8"));
            } catch (const std::runtime_error&) {
            }
            holder->m_regex.assign(expression, flags);
        } catch (const std::runtime_error& e) {
            Common::Warn({"false", __LINE__, __FILE__, "SetPattern"}, "Bad regular expression: %s", e.what());
            return false;
        }
        mp_regex = std::move(holder);
        m_search_pattern = UString();
        m_pattern_hyphens.clear();
        return true;
    }

    // Kept to see below whether the page buffer was built under the other hyphen rule.
    const bool was_all_hyphens = m_pattern_all_hyphens;
    std::vector<UInt16> plain;
    m_pattern_hyphens.clear();
    for (UInt16 c : units) {
        // Raw text keeps the page's hyphens, so the pattern keeps its own.
        if (IsSearchHyphen(c) && !(mode & e_raw_text)) {
            // Recorded by the index of the plain unit before it: "co-op" becomes "coop" with the
            // entry 1. A leading hyphen gives -1, and neighbouring hyphens share one entry.
            m_pattern_hyphens.insert(Int32(plain.size()) - 1);
            continue;
        }
        plain.push_back(c);
    }
    if (!(mode & e_case_sensitive))
        for (UInt16& c : plain) c = LowerUnit(c);
    // Nothing is left when the pattern was made of hyphens alone. They are then searched as
    // ordinary text, and the flag tells BuildSearchBuffer to leave the page's hyphens in.
    if (plain.empty()) {
        plain = units;
        m_pattern_hyphens.clear();
        m_pattern_all_hyphens = true;
    } else {
        m_pattern_all_hyphens = false;
    }
    m_search_pattern = UString(plain.data(), int(plain.size()));
    m_fail_forward = FailureTable(plain);
    // The backward search reads the text from right to left, so it needs the reversed pattern and
    // a failure table of its own.
    m_pattern_reversed.assign(plain.rbegin(), plain.rend());
    m_fail_backward = FailureTable(m_pattern_reversed);

    // This flag decides whether the page buffer contains hyphens, so a change calls for a new
    // buffer. The old cursor is limited to the new length; if the page gives no buffer, the cursor
    // goes to the end, which Run reads as a finished page.
    if (was_all_hyphens != m_pattern_all_hyphens && m_has_buffer && m_initialised) {
        const Int32 old_cursor = m_cursor;
        if (BuildPage(m_page_number)) {
            m_cursor = std::min(std::max(old_cursor, 0), Int32(m_search_text.size()));
        } else {
            m_cursor = Int32(m_search_text.size());
        }
    }
    return true;
}

// A start or end of zero or less means the first or the last page of the document. m_initialised
// becomes true only on the last step, so after a false return Run reports an error instead of
// searching.
bool TextSearch::Begin(PDFDoc& document, const UString& pattern, UInt32 mode, Int32 start_page, Int32 end_page) {
    m_initialised = false;
    m_pattern_empty = pattern.Empty();
    m_unread_pages.clear();
    const Int32 page_count = document.GetPageCount();
    if (page_count <= 0 || pattern.Empty() || (start_page > 0 && end_page > 0 && end_page < start_page)) return false;

    UString text = pattern;
    if (!(mode & e_reg_expression)) {
        std::vector<UInt16> units;
        for (int i = 0; i < pattern.GetLength(); ++i) {
            const Unicode c = pattern.GetAt(i);
            // Presentation forms in the pattern are replaced by their decomposed sequences, and
            // one ligature may become several units. A regular expression passes through
            // unchanged.
            if (c >= 0xFB50 && c <= 0xFEFF) {
                const Unicode* sequence = nullptr;
                const Int32 n = DecomposePresentationForm(&c, &sequence, kDecomposeLigatures | kDecomposePositionalForms);
                units.insert(units.end(), sequence, sequence + n);
            } else {
                units.push_back(c);
            }
        }
        text = UString(units.data(), int(units.size()));
    }

    mp_doc = &document;
    m_engine.m_mode = mode;
    // With no buffer and m_initialised still false, SetPattern does not rebuild a page here. The
    // mode is stored first because SetPattern reads it.
    m_has_buffer = false;
    ClearBuffer();
    if (!SetPattern(text)) return false;

    if (end_page <= 0) end_page = page_count;
    if (start_page <= 0) start_page = 1;
    // Tested again now that the defaults are filled in: start 5 with end 0 in a document of three
    // pages passes the first test and fails here.
    if (end_page < start_page || start_page > page_count || end_page > page_count) return false;

    m_pages_turned = 0;
    m_page_count = end_page - start_page + 1;
    m_first_page = start_page;
    m_last_page = end_page;
    m_current_page = (mode & e_search_up) ? end_page : start_page;
    // Marks where a wrapped search has come full circle.
    m_started_page = m_current_page;

    // The buffer is empty, so its length is 0 and a cursor of 0 would read as a finished page.
    // With -1 Run builds the start page instead of turning past it.
    m_cursor = -1;
    m_page_reported = false;
    m_page_number = 0;
    m_initialised = true;
    return true;
}

// These arrays refer to one another by position and are emptied together. The compiled expression
// stays; only its copy of the page text and its chain go.
void TextSearch::ClearBuffer() {
    m_search_text.clear();
    m_raw_text.clear();
    m_raw_index.clear();
    m_char_offsets.clear();
    m_char_quads.clear();
    m_hyphens_at_line_end.clear();
    m_hyphens_inside.clear();
    m_regex_gave_up = false;
    if (mp_regex) {
        mp_regex->m_text.clear();
        mp_regex->m_text_ready = false;
        mp_regex->m_chain.clear();
        mp_regex->m_chain_ready = false;
    }
}

// Returns at the next event: a match, a finished page (with e_page_stop), the end of the range, a
// stop or a cancel. Calling again goes on from m_cursor. ambient_start and ambient_end are written
// only for a match in a mode with e_ambient_string.
Int32 TextSearch::Run(Int32& page, UString& result, UString& ambient, Int32& ambient_start, Int32& ambient_end,
                      Highlights& highlights) {
    {
        // Both requests are cleared here, so one made before the call has no effect on it.
        std::lock_guard<std::mutex> lock(m_engine.m_mutex);
        *mp_cancel = 0;
        m_stopped = false;
    }
    page = 0;
    result = UString();
    ambient = UString();
    highlights.Clear();
    // Counts the turns of this call only. A call that resumes on the start page must search it,
    // not take it for the end of a full circle.
    m_pages_turned = 0;

    const UInt32 mode = m_engine.m_mode;
    if (m_pattern_empty) Common::Report({"false", __LINE__, __FILE__, "Run"}, "Search string is empty.");
    if (!m_initialised) Common::Report({"false", __LINE__, __FILE__, "Run"}, "The instance hasn't been initialized yet.");
    if ((mode & e_reg_expression) && !mp_regex)
        Common::Report({"false", __LINE__, __FILE__, "Run"}, "No regular expression is available.");
    if (!(mode & e_reg_expression) && m_search_pattern.Empty())
        Common::Report({"false", __LINE__, __FILE__, "Run"}, "No search string is available.");

    const bool backwards = (mode & e_search_up) != 0;
    const auto finish = [&]() {
        highlights.SetDocument(mp_doc);
        highlights.SetText(m_text.get());
        return Int32(e_done);
    };
    const auto stopped = [&]() {
        std::lock_guard<std::mutex> lock(m_engine.m_mutex);
        return m_stopped;
    };

    // Pages go by number (m_last_page + 1 is the end of the range), each
    // looked up on its own, so a damaged page tree cannot make the walk
    // skip, repeat or step off the range.
    for (;;) {
        if (Cancelled()) return e_cancelled;
        if (stopped()) return e_stopped;
        if (!m_wrap_around && m_current_page > m_last_page) return finish();
        if (m_wrap_around && m_pages_turned > 0 && m_current_page == m_started_page) return finish();

        const Int32 n = Int32(m_search_text.size());
        // A cursor inside the buffer means there is still text to match. Otherwise a page is
        // needed: a cursor equal to the length marks a finished page to turn, any other value,
        // such as -1, a page that has yet to be built.
        if (!(n > 0 && m_cursor >= 0 && m_cursor != n)) {
            const bool exhausted = m_cursor == n;
            // The flag limits the report to one for each page, so the next call gets past this
            // test and turns the page.
            if (exhausted && (mode & e_page_stop) && !m_page_reported) {
                page = m_current_page;
                m_page_reported = true;
                return e_page;
            }
            if (!backwards) {
                if (exhausted) {
                    ++m_current_page;
                    ++m_pages_turned;
                }
                if (m_current_page > m_last_page) {
                    if (!m_wrap_around) return finish();
                    m_current_page = m_first_page;
                    if (m_pages_turned > 0 && m_current_page == m_started_page) return finish();
                }
            } else if (exhausted) {
                if (m_current_page <= m_first_page) {
                    if (!m_wrap_around) return finish();
                    // One past the range, because the decrement below brings it to the last page.
                    m_current_page = m_last_page + 1;
                }
                --m_current_page;
                ++m_pages_turned;
                if (m_wrap_around && m_current_page == m_started_page) return finish();
            }
            m_has_buffer = true;
            if (BuildPage(m_current_page)) {
                // A backward search begins at the last unit of the page.
                m_cursor = backwards ? Int32(m_search_text.size()) - 1 : 0;
            } else {
                m_page_reported = false;
                // The buffer is empty after a failed build and the cursor equals its length, so
                // the next turn of the loop treats the page as finished.
                m_cursor = Int32(m_search_text.size());
                continue;
            }
            if (Cancelled()) return e_cancelled;
        }

        m_page_reported = false;
        Int32 start = 0;
        Int32 end = 0;
        Match(result, start, end, ambient, ambient_start, ambient_end, highlights);
        const Int32 length = Int32(m_search_text.size());
        // Match reports a miss by setting start to the buffer length.
        if (start < length) {
            page = m_current_page;
            // Forward, the next search begins where this match ends, so results do not overlap.
            // Backward, it begins at the unit before the match; a match at 0 has none, so the
            // cursor takes the length, the mark of a finished page.
            if (!backwards) m_cursor = end;
            else m_cursor = start == 0 ? length : start - 1;
            highlights.SetDocument(mp_doc);
            highlights.SetText(m_text.get());
            return e_found;
        }
        // A cancelled match leaves the cursor where it was, to resume there.
        if (Cancelled()) return e_cancelled;
        m_cursor = length;
        // Every further page would spend the same budget for nothing, and
        // the caller must learn that the pages were not searched.
        if (m_regex_gave_up)
            Common::Report({"false", __LINE__, __FILE__, "Run"},
                           "Regular expression too complex for page %d: the search stopped there", m_current_page);
    }
}

// A false result leaves the buffer empty, which Run depends on to step over the page.
bool TextSearch::BuildPage(Int32 number) {
    m_page_number = number;
    if (!mp_doc || number < 1) {
        ClearBuffer();
        return false;
    }
    PageIterator& current = m_engine.m_pages[kCurrent];
    try {
        current = mp_doc->GetPageIterator(number);
    } catch (const Common::Exception& e) {
        // Resource failures go on to the caller; other errors cost only this page.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, __FILE__, "ConstructPageBuf"}, "%s", e.GetMessage());
        ClearBuffer();
        return false;
    }
    // The iterator can stand on another page than the one asked for, and its hits would be
    // reported under the wrong number.
    if (current.GetPageNumber() != number) {
        ClearBuffer();
        return false;
    }
    return ConstructPageBuf(current.Current());
}

bool TextSearch::ConstructPageBuf(const Page& page) {
    ClearBuffer();
    // ResetBuilder passes this flag on to the layout builder, so it is set ahead of the
    // extraction.
    m_right_to_left = m_right_to_left_search;
    try {
        TextExtractor::Begin(page, nullptr, m_engine.m_mode & e_content_order, mp_cancel);
        // A page whose content failed part way is listed as unread, yet the text it did give is
        // still searched.
        if (!m_content_failure.empty()) m_unread_pages.emplace_back(m_page_number, m_content_failure);
        ExtractedText& text = GetText();
        if (text.m_text.empty()) return false;
        const UInt32 mode = m_engine.m_mode;
        // Offsets and quads are handed over only when there is one for each text unit, since
        // BuildSearchBuffer reads them by text position.
        const bool offsets = (mode & (e_highlight | e_ambient_string)) != 0 &&
                             text.m_char_offsets.size() == text.m_text.size();
        const bool quads = (mode & e_highlight) && m_want_quads && text.m_char_quads.size() == text.m_text.size() * 8;
        BuildSearchBuffer(text.m_text, offsets ? &text.m_char_offsets : nullptr, quads ? &text.m_char_quads : nullptr);
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, __FILE__, "ConstructPageBuf"}, "%s", e.GetMessage());
        m_unread_pages.emplace_back(m_page_number, e.GetMessage());
        ClearBuffer();
        return false;
    }
}

// Fills the buffer without a document. When the mode needs offsets and none are given, each unit
// gets its own index, a space -1 and a line break -2: "a b" gets 0, -1, 2.
void TextSearch::LoadTextForTest(const std::vector<UInt16>& text, const std::vector<Int32>* offsets, UInt32 mode) {
    m_engine.m_mode = mode;
    ClearBuffer();
    std::vector<Int32> filled;
    if (!offsets && (mode & (e_highlight | e_ambient_string))) {
        filled.resize(text.size(), 0);
        for (std::size_t i = 0; i < text.size(); ++i) filled[i] = text[i] == 0x0A ? -2 : text[i] == 0x20 ? -1 : Int32(i);
        offsets = &filled;
    }
    if (offsets && offsets->size() != text.size()) offsets = nullptr;
    BuildSearchBuffer(text, offsets, nullptr);
    m_has_buffer = true;
    m_page_number = 1;
    m_cursor = (mode & e_search_up) ? Int32(m_search_text.size()) - 1 : 0;
}

// Outside raw mode this folds spaces and line breaks, and may take hyphens out of the search text
// while the raw text keeps them. "co-op" gives the search text "coop", the raw text "co-op", the
// raw index 0, 1, 3, 4 and the hyphen position 1.
void TextSearch::BuildSearchBuffer(const std::vector<UInt16>& text, const std::vector<Int32>* offsets,
                                   const std::vector<double>* quads) {
    const UInt32 mode = m_engine.m_mode;
    const bool raw = (mode & e_raw_text) != 0;
    const bool drop_hyphens = !raw && !(mode & e_reg_expression) && !m_pattern_all_hyphens;
    const std::size_t n = text.size();
    m_search_text.reserve(n);
    m_raw_text.reserve(n);
    m_raw_index.reserve(n);
    if (offsets) m_char_offsets.reserve(n);
    if (quads) m_char_quads.reserve(n * 8);
    Int64 max_offset = -1;
    const bool mirror = m_right_to_left_search && quads;

    // Runs once for each raw unit, removed hyphens included, so m_char_offsets stays parallel to
    // m_raw_text. Quads are copied only along with offsets.
    const auto keep_extra = [&](std::size_t i) {
        if (!offsets) return;
        const Int32 k = (*offsets)[i];
        m_char_offsets.push_back(k);
        max_offset = std::max<Int64>(max_offset, k);
        if (quads) {
            const double* q = &(*quads)[i * 8];
            for (int p = 0; p < 8; p += 2) {
                double x = q[p];
                double y = q[p + 1];
                if (mirror) m_mirror_inverse.Mult(x, y);
                m_char_quads.push_back(x);
                m_char_quads.push_back(y);
            }
        }
    };
    const auto append = [&](UInt16 c, std::size_t i) {
        m_search_text.push_back(SearchForm(c));
        m_raw_index.push_back(Int32(m_raw_text.size()));
        m_raw_text.push_back(c);
        keep_extra(i);
    };

    for (std::size_t i = 0; i < n; ++i) {
        // Polled every 4096 units. Breaking off leaves a shorter buffer whose arrays still agree
        // with one another.
        if ((i & 0xFFF) == 0 && Cancelled()) break;
        const UInt16 c = text[i];
        if (raw) {
            append(c, i);
            continue;
        }
        if (c == 0x0A) {
            std::size_t p = i;
            while (p > 0 && text[p - 1] == 0x20) --p;
            std::size_t q = i + 1;
            while (q < n && text[q] == 0x20) ++q;
            // A line break turns into a space only with text on both sides and no hyphen next to
            // it, spaces skipped. With hyphens dropped, "well-" and "known" on two lines therefore
            // join into "wellknown".
            const bool join = p > 0 && !IsSearchHyphen(text[p - 1]) && i + 1 < n && q < n && !IsSearchHyphen(text[q]);
            // The space carries the line break's own offset, by which MakeAmbient and
            // MakeHighlights can still tell a line end.
            if (join && !(m_search_text.empty() || m_search_text.back() == 0x20)) append(0x20, i);
            continue;
        }
        if (c == 0x20) {
            // One space for a run of them, also where a line break made one.
            if (i + 1 < n && (text[i + 1] == 0x0A || text[i + 1] == 0x20)) continue;
            if (!m_search_text.empty() && m_search_text.back() == 0x20) continue;
            append(c, i);
            continue;
        }
        if (drop_hyphens && IsSearchHyphen(c)) {
            // Hyphens at a line end are kept apart from those inside a line, because AcceptDashes
            // lets a pattern without hyphens match across the first kind but not the second.
            const Int32 before = Int32(m_search_text.size()) - 1;
            if (i + 1 < n && text[i + 1] == 0x0A) m_hyphens_at_line_end.insert(before);
            else m_hyphens_inside.insert(before);
            m_raw_text.push_back(c);
            keep_extra(i);
            continue;
        }
        append(c, i);
    }

    if (offsets) {
        m_prev_unused_offsets.swap(m_unused_offsets);
        // One bit for each glyph offset up to the largest; a set bit is an offset that no buffer
        // unit carries. Offsets 0, 1 and 3 leave bit 2 set. Without any glyph offset max_offset is
        // -1 and the map is empty.
        const UInt64 bits = UInt64(max_offset + 1);
        m_unused_offset_bits = bits;
        m_unused_offsets.assign(std::size_t((bits + 63) / 64), ~UInt64{0});
        for (Int32 k : m_char_offsets)
            if (k >= 0) m_unused_offsets[std::size_t(k) / 64] &= ~(UInt64{1} << (UInt32(k) % 64));
        // Entry w counts the set bits in all words before w, so MakeHighlights can count a range
        // without scanning it.
        m_unused_rank.assign(m_unused_offsets.size() + 1, 0);
        for (std::size_t w = 0; w < m_unused_offsets.size(); ++w)
            m_unused_rank[w + 1] = m_unused_rank[w] + UInt32(__builtin_popcountll(m_unused_offsets[w]));
    }
    // Only the search text is lowered, so results keep the page's case. LowerUnit maps one unit to
    // one, and m_raw_index still fits. Regular expressions fold case through their own flag.
    if (!(mode & (e_reg_expression | e_case_sensitive)))
        for (UInt16& c : m_search_text) c = LowerUnit(c);
}

// ---------------------------------------------------------------------------
// The match step

bool TextSearch::FindPlainForward(Int32 from, Int32& start, Int32& end) const {
    // Knuth-Morris-Pratt: k is the number of pattern units matched so far. On a mismatch only k
    // falls back, not i, so the cost grows with the text length and not with its product with the
    // pattern length.
    const UInt16* p = m_search_pattern.CGetBuffer();
    const Int32 m = m_search_pattern.GetLength();
    const Int32 n = Int32(m_search_text.size());
    if (m <= 0 || from < 0 || n - from < m) return false;
    Int32 k = 0;
    for (Int32 i = from; i < n; ++i) {
        while (k >= 0 && p[k] != m_search_text[std::size_t(i)]) k = m_fail_forward[std::size_t(k)];
        ++k;
        if (k == m) {
            start = i - m + 1;
            end = i + 1;
            return true;
        }
    }
    return false;
}

// from is the last unit a match may use. For "ab" in "abxab", from 4 gives start 3 and end 5;
// going on from 2 gives start 0 and end 2.
bool TextSearch::FindPlainBackward(Int32 from, Int32& start, Int32& end) const {
    const Int32 m = Int32(m_pattern_reversed.size());
    const Int32 n = Int32(m_search_text.size());
    if (m <= 0 || from < 0 || from >= n || from + 1 < m) return false;
    Int32 k = 0;
    for (Int32 i = from; i >= 0; --i) {
        while (k >= 0 && m_pattern_reversed[std::size_t(k)] != m_search_text[std::size_t(i)])
            k = m_fail_backward[std::size_t(k)];
        ++k;
        if (k == m) {
            start = i;
            end = i + m;
            return true;
        }
    }
    return false;
}

// Warns once for a page. Until ClearBuffer resets the flag, FindCandidate finds nothing more in
// this page by expression.
void TextSearch::RegexGiveUp(const char* what) {
    if (!m_regex_gave_up)
        Common::Warn({"false", __LINE__, __FILE__, "Match"},
                     "Regular expression too complex for page %d, matching stopped there: %s", m_page_number, what);
    m_regex_gave_up = true;
}

bool TextSearch::FindRegexForward(Int32 from, Int32& start, Int32& end) {
    RegexHolder& rx = *mp_regex;
    // Copied on the first match attempt of a page and kept until ClearBuffer.
    if (!rx.m_text_ready) {
        rx.m_text.assign(m_search_text.begin(), m_search_text.end());
        rx.m_text_ready = true;
    }
    const wchar_t* base = rx.m_text.data();
    const Int32 n = Int32(rx.m_text.size());
    if (from < 0 || from >= n) return false;
    // Empty matches are refused, so each match ends behind its start and a search that goes on
    // from there makes progress.
    boost::regex_constants::match_flag_type flags = boost::regex_constants::match_default | boost::regex_constants::match_not_null;
    // Tells the matcher that the unit before the start may be read. Without it, each resumed
    // search would treat its start as the beginning of the text, and anchors and word boundaries
    // would match there wrongly.
    if (from > 0) flags |= boost::regex_constants::match_prev_avail;
    boost::match_results<const wchar_t*> m;
    try {
        if (!boost::regex_search(base + from, base + n, m, rx.m_regex, flags)) return false;
    } catch (const std::runtime_error& e) {
        RegexGiveUp(e.what());
        return false;
    }
    start = Int32(m[0].first - base);
    end = Int32(m[0].second - base);
    return end > start;
}

// The last match of the page's forward chain that ends within [0, from]:
// the chain is found once per page, so walking a page backwards costs what
// one forward walk does.
bool TextSearch::FindRegexBackward(Int32 from, Int32& start, Int32& end) {
    RegexHolder& rx = *mp_regex;
    if (!rx.m_chain_ready) {
        rx.m_chain_ready = true;
        Int32 s = 0;
        Int32 e = 0;
        Int32 at = 0;
        while (!m_regex_gave_up && FindRegexForward(at, s, e)) {
            rx.m_chain.emplace_back(s, e);
            at = e;
            if ((rx.m_chain.size() & 0xFF) == 0 && Cancelled()) {
                // An unfinished chain must not be taken for the page's.
                rx.m_chain.clear();
                rx.m_chain_ready = false;
                return false;
            }
        }
        // The emptied chain stays marked as ready, so the costly walk is not repeated for this
        // page.
        if (m_regex_gave_up) rx.m_chain.clear();
    }
    if (from < 0) return false;
    // Finds the first match that ends beyond from + 1; the one before it is the answer. With the
    // chain (0,2), (3,5) and from 3 the limit is 4, so (0,2) is returned.
    const auto it = std::upper_bound(rx.m_chain.begin(), rx.m_chain.end(), from + 1,
                                     [](Int32 limit, const std::pair<Int32, Int32>& m) { return limit < m.second; });
    if (it == rx.m_chain.begin()) return false;
    start = std::prev(it)->first;
    end = std::prev(it)->second;
    return true;
}

// Looks for the pattern alone; FindNextMatch applies the hyphen and whole-word rules to what comes
// back.
bool TextSearch::FindCandidate(Int32 from, Int32& start, Int32& end) {
    const UInt32 mode = m_engine.m_mode;
    const bool backwards = (mode & e_search_up) != 0;
    // Backwards, a cursor at the buffer's end means the page is done.
    if (backwards && from >= Int32(m_search_text.size())) return false;
    if (mode & e_reg_expression) {
        if (!mp_regex || m_regex_gave_up) return false;
        return backwards ? FindRegexBackward(from, start, end) : FindRegexForward(from, start, end);
    }
    return backwards ? FindPlainBackward(from, start, end) : FindPlainForward(from, start, end);
}

bool TextSearch::AcceptDashes(Int32 start, Int32 end) const {
    const bool pattern_dashes = !m_pattern_hyphens.empty();
    const bool page_dashes = !m_hyphens_at_line_end.empty() || !m_hyphens_inside.empty();
    // A hyphen at index h lies between units h and h + 1, so only start to end - 2 is inside the
    // match. "coop" is refused on "co-op" (hyphen 1, limit 2) but accepted where the hyphen stood
    // at a line end.
    if (!pattern_dashes) {
        const auto it = m_hyphens_inside.lower_bound(start);
        return it == m_hyphens_inside.end() || *it > end - 2;
    }
    if (!page_dashes) return false;
    // Each pattern hyphen needs one at the same place on the page, of either kind, and each page
    // hyphen inside the match must be in the pattern. An entry of -1 asks for one right before the
    // match.
    for (Int32 p : m_pattern_hyphens)
        if (!IsPageDash(start + p)) return false;
    for (const std::set<Int32>* set : {&m_hyphens_inside, &m_hyphens_at_line_end})
        for (auto it = set->lower_bound(start); it != set->end() && *it <= end - 2; ++it)
            if (!m_pattern_hyphens.count(*it - start)) return false;
    return true;
}

bool TextSearch::AcceptWholeWord(Int32 start, Int32 end) const {
    const Int32 n = Int32(m_search_text.size());
    const bool dashes = TracksDashes();
    // An edge counts as a word edge at the end of the buffer, where a hyphen was removed, or when
    // the unit on either side of it is a boundary. "cat" in "concat" fails, as neither "n" nor "c"
    // is one.
    const bool start_ok = start == 0 || (dashes && IsPageDash(start - 1)) ||
                          IsWordBoundary(m_search_text[std::size_t(start - 1)]) ||
                          IsWordBoundary(m_search_text[std::size_t(start)]);
    if (!start_ok) return false;
    return end >= n || (dashes && IsPageDash(end - 1)) || IsWordBoundary(m_search_text[std::size_t(end - 1)]) ||
           IsWordBoundary(m_search_text[std::size_t(end)]);
}

// Tries candidates from the cursor on until one passes both tests. The cursor itself is left to
// Run to move.
bool TextSearch::FindNextMatch(Int32& start, Int32& end) {
    const UInt32 mode = m_engine.m_mode;
    const bool backwards = (mode & e_search_up) != 0;
    const bool dashes = TracksDashes();
    Int32 from = m_cursor;
    for (;;) {
        if (Cancelled()) return false;
        Int32 s = 0;
        Int32 e = 0;
        if (!FindCandidate(from, s, e)) return false;
        if ((!dashes || AcceptDashes(s, e)) && (!(mode & e_whole_word) || AcceptWholeWord(s, e))) {
            start = s;
            end = e;
            return true;
        }
        if (!backwards) {
            from = e;
        } else {
            // Nothing lies before a candidate at 0.
            if (s == 0) return false;
            from = s - 1;
        }
    }
}

void TextSearch::Match(UString& result, Int32& start, Int32& end, UString& ambient, Int32& ambient_start,
                       Int32& ambient_end, Highlights& highlights) {
    result = UString();
    ambient = UString();
    highlights.Clear();
    const Int32 n = Int32(m_search_text.size());
    // A start equal to the length tells Run that there was no match.
    start = n;
    end = n;
    if (m_cursor < 0 || n == 0) return;
    Int32 s = 0;
    Int32 e = 0;
    if (!FindNextMatch(s, e)) return;
    start = s;
    end = e;

    const Int32 raw_length = Int32(m_raw_text.size());
    // The raw range first reaches from just after the unit before the match to the unit after it,
    // so it takes in hyphens removed at either edge.
    Int32 first = s == 0 ? 0 : m_raw_index[std::size_t(s - 1)] + 1;
    Int32 last = e < n ? m_raw_index[std::size_t(e)] : raw_length;
    // Edge hyphens are cut off again unless the pattern has its own there. In "co-op", "op" starts
    // with the raw range 2 to 5 and is cut to 3 to 5, while "-op" keeps the hyphen.
    if (TracksDashes()) {
        const Int32 m = m_search_pattern.GetLength();
        if (!m_pattern_hyphens.count(m - 1))
            while (last > first && IsSearchHyphen(m_raw_text[std::size_t(last - 1)])) --last;
        if (!m_pattern_hyphens.count(-1))
            while (first < last && first + 1 < raw_length && IsSearchHyphen(m_raw_text[std::size_t(first)])) ++first;
        last = std::max(last, first);
    }
    result = UString(m_raw_text.data() + first, last - first);
    const UInt32 mode = m_engine.m_mode;
    if (mode & e_ambient_string) MakeAmbient(first, last, ambient, ambient_start, ambient_end);
    if (mode & e_highlight) MakeHighlights(first, last, highlights);
}

// Cuts the raw text around [first, last) to whole words, as far as the letter and separator limits
// allow on each side. Here from and to are both inclusive.
void TextSearch::MakeAmbient(Int32 first, Int32 last, UString& ambient, Int32& ambient_start,
                             Int32& ambient_end) const {
    const std::vector<UInt16>& raw = m_raw_text;
    const Int32 len = Int32(raw.size());
    const auto sep = [&](Int32 i) { return IsWordBoundary(raw[std::size_t(i)]); };
    // A line end followed by a capital A to Z stops the walk to the left, so the text starts with
    // that line. Without offsets this test is false.
    const auto line_break_before_capital = [&](Int32 i) {
        return std::size_t(i) < m_char_offsets.size() && m_char_offsets[std::size_t(i)] == kLineSeparatorOffset &&
               i + 1 < len && raw[std::size_t(i + 1)] >= 'A' && raw[std::size_t(i + 1)] <= 'Z';
    };
    const Int32 letters_before = m_engine.m_ambient_chars_before;
    const Int32 words_before = m_engine.m_ambient_separators_before;
    const Int32 letters_after = m_engine.m_ambient_chars_after;
    const Int32 words_after = m_engine.m_ambient_separators_after;

    Int32 from = 0;
    if (first > 0 && len > 0) {
        // Steps over the rest of the word the match begins in. Its letters count, but the limits
        // are tested only from the separator before it; if there is none, the text starts at 0.
        Int32 i = std::min(first, len) - 1;
        Int32 counted = 0;
        while (i >= 0 && !sep(i)) {
            ++counted;
            --i;
        }
        if (i >= 0) {
            // Starts at -1 so that the separator next to the match's own word brings it to 0.
            Int32 words = -1;
            Int32 after_sep = -1;
            Int32 leftmost = -1;
            bool limit = false;
            for (;;) {
                if (sep(i)) {
                    ++words;
                    after_sep = i + 1;
                } else {
                    leftmost = i;
                }
                if (counted >= letters_before || words >= words_before) {
                    limit = true;
                    break;
                }
                if (line_break_before_capital(i)) {
                    from = i + 1;
                    break;
                }
                ++counted;
                if (--i < 0) {
                    from = 0;
                    break;
                }
            }
            if (limit) {
                // Picks a word start near the stop. In "one two three four" with "four" matched, a
                // limit of 2 separators and letters to spare, the walk stops at the space before
                // "two" and leftmost gives "two three four". A stop inside a word drops that word
                // and starts after the last separator met.
                const Int32 fallback = after_sep >= 0 ? after_sep : first;
                if (i == 0) from = sep(0) ? (leftmost >= 0 ? leftmost : fallback) : 0;
                else if (sep(i)) from = leftmost >= 0 ? leftmost : fallback;
                else from = sep(i - 1) ? i : fallback;
            }
        }
    }

    Int32 to = len - 1;
    if (last < len) {
        // The same walk to the right, beginning behind the word the match ends in.
        Int32 i = std::max(last, 0);
        while (i < len && !sep(i)) ++i;
        if (i < len) {
            Int32 words = -1;
            Int32 before_sep = -1;
            bool limit = false;
            for (;;) {
                if (sep(i)) {
                    ++words;
                    before_sep = i - 1;
                }
                if (words >= words_after || i - last >= letters_after) {
                    limit = true;
                    break;
                }
                if (++i >= len) break;
            }
            // Keeps the stop when a word ends there, else goes back to the unit before the last
            // separator. In "one two three" with "one" matched and a limit of 1 separator, that
            // gives "one two".
            if (limit) to = (i == len - 1 || sep(i + 1)) ? i : before_sep;
        }
    }

    std::vector<UInt16> units;
    if (to >= from) {
        units.assign(raw.begin() + from, raw.begin() + to + 1);
        // Raw mode keeps line breaks; in the surrounding text they are shown as spaces.
        for (UInt16& c : units)
            if (c == 0x0A) c = 0x20;
    }
    ambient = UString(units.data(), int(units.size()));
    // Both positions count from the start of the surrounding text, and the end is inclusive: a
    // match at 4 to 7 with from 0 gives 4 and 6.
    ambient_start = first - from;
    ambient_end = last - 1 - from;
}

// Turns the raw range into runs of glyph offsets. A gap is bridged when no buffer unit uses the
// offsets in it: 5, 6, 8 with 7 unused is one run of length 4 from 5, but with 7 in use elsewhere
// it is two runs, 5 to 6 and 8.
void TextSearch::MakeHighlights(Int32 first, Int32 last, Highlights& highlights) const {
    if (m_char_offsets.size() != m_raw_text.size()) return;
    // Whether every glyph offset strictly between a and b is unused.
    const auto all_unused_between = [&](Int32 a, Int32 b) {
        const UInt64 lo = UInt64(a) + 1;
        const UInt64 hi = UInt64(b);
        if (hi <= lo) return true;
        if (hi > m_unused_offset_bits) return false;
        const auto rank = [&](UInt64 bit) {
            const std::size_t w = std::size_t(bit / 64);
            const UInt32 in_word = UInt32(bit % 64);
            UInt64 count = m_unused_rank[w];
            if (in_word) count += UInt64(__builtin_popcountll(m_unused_offsets[w] & ((UInt64{1} << in_word) - 1)));
            return count;
        };
        // The offsets between are all unused when the set bits from lo up to hi are as many as the
        // offsets there.
        return rank(hi) - rank(lo) == hi - lo;
    };
    Int32 run_start = -1;
    Int32 prev = -1;
    const auto emit = [&]() {
        if (run_start >= 0) highlights.Add(m_page_number, run_start, prev - run_start + 1);
        run_start = -1;
    };
    for (Int32 j = first; j < last; ++j) {
        const Int32 g = m_char_offsets[std::size_t(j)];
        // A line end closes the run, so each line gets a highlight of its own.
        if (g == kLineSeparatorOffset) {
            emit();
            continue;
        }
        // Other units without a glyph, such as spaces, do not break a run.
        if (g < 0) continue;
        if (run_start < 0) {
            run_start = prev = g;
            continue;
        }
        // Units of one glyph share its offset and stay in the run; an offset that goes back starts
        // a new one.
        if (g >= prev && all_unused_between(prev, g)) {
            prev = g;
            continue;
        }
        emit();
        run_start = prev = g;
    }
    emit();
}

}  // namespace kzr::PDF
