#pragma once
// The footnote area of one column (or page body): the record that carries
// the negotiation between a body and its footnotes from one placement
// attempt to the next. The body is placed, the footnote references in what
// was placed are counted, the footnotes are measured, and the body is
// placed again with the footnotes' height reserved or with a limit on the
// footnotes allowed, until the two agree.
//
// The states can cycle (reserve, limit, give up the limit, reserve again)
// when the body reflows differently on every attempt, so the attempts are
// capped: the attempt at the cap places the body without reservation or
// limit and its footnotes under it, accepts that, and flags the area; the
// footnotes that do not fit go on to the next page.
#include <functional>
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class DocumentSection;
class iContentNode;
class iMutableElement;
class PaginationContext;

// The footnote references of recorded content: every reference element of
// a stream, of the streams it nests and of the elements attached to it.
class FootnoteReferenceCollector {
public:
    struct Reference {
        iContentNode* m_note = nullptr;
        Int32 m_value = 0;
    };
    // The records of a nested stream by its index; an empty span for one
    // that does not exist.
    using StreamResolver = std::function<ElementSpan(UInt32 index)>;

    // One element that starts at `element`, with `available` records from
    // there; returns the records it takes. Nested streams do not reach
    // here (raises LayoutAssertException, as do an element of no size, an
    // invalid kind and one that runs past the records).
    UInt32 Dispatch(const uStreamContent* element, UInt64 available);
    // Every element of `stream`, nested streams through `resolve` (streams
    // nested deeper than the layout's bound are not walked); returns the
    // number of elements.
    UInt32 Collect(ElementSpan stream, const StreamResolver& resolve);

    std::vector<Reference> m_references;
    // Bit 0: the content carries a float that text flows around (the
    // reference continuation the negotiation asks about).
    UInt32 m_flags = 0;

private:
    UInt32 CollectAt(ElementSpan stream, const StreamResolver* resolve, UInt32 depth);
};

// What the body placement of one attempt reported.
struct FootnoteStepInput {
    // References found in the body just placed (n).
    UInt32 m_collected = 0;
    // The pagination state's count of references, this attempt included.
    Int32 m_reference_count = 0;
    // Height of carried footnotes placed on this page (0: none placed).
    Int32 m_carried_height = 0;
    // The body box's vertical extents and margins.
    Int32 m_body_height = 0;
    // The vertical room of the column (d).
    Int32 m_available = 0;
    // The collector met a reference that continues from an earlier page.
    bool m_reference_continuation = false;
    // The body box has a continuation or a next element.
    bool m_body_continues = false;
    // Documents of layout version 15 and later.
    bool m_version_15 = true;
};

// One placement of footnotes into the area's child box: the height they
// take and the pagination state's first-reference count afterwards.
struct FootnotePlacement {
    Int32 m_height = 0;
    Int32 m_first_reference_after = 0;
};

class FootnoteArea {
public:
    enum State : Int32 { eFirstAttempt = 0, eReserved = 1, eLimited = 2, eConfirm = 3 };
    enum Outcome {
        // No footnotes on this column: the body is kept as placed.
        eNoFootnotes,
        // The footnotes placed last go under the body.
        eAccepted,
        // Discard the body and the footnotes, restore, place again.
        eRetry,
    };
    // Attempts of one column, the first one included.
    static constexpr UInt32 kMaxAttempts = 12;

    // `lower_by`: how much the footnotes' room is lowered (the body height
    // in the limited and confirming states).
    using PlaceFootnotes = std::function<FootnotePlacement(Int32 lower_by)>;

    // Published to the core while the body is placed.
    Int32 ReservedHeight() const { return m_reserved; }
    Int32 Limit() const { return m_limit; }
    bool LimitInForce() const { return m_limit_in_force; }
    // Noted by the caller before each body placement.
    void SetFirstReference(Int32 first) { m_first_reference = first; }
    Int32 FirstReference() const { return m_first_reference; }

    // Advances the negotiation after one body placement.
    Outcome Step(const FootnoteStepInput& input, const PlaceFootnotes& place);
    // Once the negotiation accepted a body whose footnotes do not fit under
    // it: the body is placed once more with `height` reserved and no limit,
    // and the notes of what it then refers to go under it.
    void ReserveAfterAll(Int32 height) {
        m_reserved = height;
        m_limit = -1;
        m_limit_in_force = false;
    }

    State GetState() const { return m_state; }
    bool IsDone() const { return m_done; }
    UInt32 Attempts() const { return m_attempts; }
    bool Capped() const { return m_capped; }
    // References kept from the last accepted list (u).
    UInt32 ReferenceCount() const { return m_reference_count; }

    // Carried footnotes that fill the page alone.
    bool m_page_full = false;
    // Footnote content that did not fit, carried to the next page.
    iMutableElement* m_continuation = nullptr;

private:
    Outcome Accept();
    Outcome Retry(State next);

    State m_state = eFirstAttempt;
    Int32 m_first_reference = 0;
    UInt32 m_reference_count = 0;
    Int32 m_limit = -1;
    bool m_limit_in_force = false;
    Int32 m_reserved = 0;
    bool m_done = false;
    UInt32 m_attempts = 1;
    bool m_capped = false;
    bool m_final = false;
};

// One footnote of a page: the content node of its text and its number.
struct FootnoteEntry {
    iContentNode* m_note = nullptr;
    Int32 m_number = 0;
};

// Appends to the chain `first`..`last` (both none for an empty chain) the
// `carried` chain, then the working copies of the notes in order; a note's
// first paragraph is preceded by a callback that makes the note's number
// current, so that what its text shows of the number is its own.
void BuildFootnoteContent(PaginationContext& context, iMutableElement* carried,
                          const std::vector<FootnoteEntry>& entries, iMutableElement*& first,
                          iMutableElement*& last);

// Footnote content carried from an earlier page, measured at the bottom of
// the area at `origin` of `size`: in a group of its own, its first element
// placed even when taller than the area (else it would wait for ever).
// When it fills the area alone, the box is taken by `parent`, what did not
// fit (detached, kept alive) is left in `rest` and `carried` becomes none.
// Otherwise nothing is taken and `carried` stays as it was: it opens the
// page's footnotes, above the notes of the page's own references. Returns
// the height.
Int32 PlaceCarriedFootnotes(iMutableElement*& carried, ResultBox& parent, const PaginationContext& context,
                            IntVec2 origin, IntVec2 size, iMutableElement*& rest);

// One body and its footnotes placed until they agree.
struct FootnoteNegotiation {
    // Where working copies of the notes are made and what the notes'
    // context starts from.
    PaginationContext* m_context = nullptr;
    // The body box of each attempt is made under this box.
    ResultBox* m_parent = nullptr;
    // The footnotes' left edge and the bottom they stand on.
    Int32 m_x = 0;
    Int64 m_bottom = 0;
    // The height body and footnotes share, and carried footnotes' height.
    Int64 m_room = 0;
    Int32 m_carried_height = 0;
    // Footnotes carried from the page before that fit on this one: they
    // come first among the page's footnotes (copied for every attempt).
    iMutableElement* m_carried = nullptr;
    // Places the body into the box with the area's reservation and limit
    // published; the body placed, reports whether more of it is left.
    std::function<bool(ResultBox& body, const FootnoteArea& area)> m_place_body;
    // Puts the body back as it was before the first attempt.
    std::function<void()> m_restore;
    // Footnote content that did not fit is appended here.
    iMutableElement** m_continuation = nullptr;
    // A section of several columns: the footnotes are laid out in its
    // columns (balanced) instead of one.
    DocumentSection* m_columns_section = nullptr;
    // Documents of layout version 15 and later (the default) take the newer reference rules.
    bool m_version_15 = true;
};

// Places the body and its footnotes (the notes its references name,
// stacked under it) until the area accepts; returns the accepted body box,
// the footnotes attached, for the caller to take.
std::unique_ptr<ResultBox> NegotiateFootnotes(FootnoteNegotiation& negotiation, FootnoteArea& area);

}  // namespace kzr::Layout
