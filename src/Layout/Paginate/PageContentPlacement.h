#pragma once
// kzr::Layout::PageContentPlacement: fills one page of a pagination: sets
// the page up, places the body section's header and footer, places the
// body (with its footnotes) while the float manager asks for another
// attempt, and writes the page's layers to the promise stream.
//
// Attempts and header or footer re-placings are capped: at the cap the last
// attempt is kept (the float manager's state only settles further with
// each attempt) and a warning goes to the pagination's message sink.
#include <functional>

#include "Common/Types.h"
#include "Layout/Paginate/SimplePagination.h"

namespace kzr::Layout {

class DocumentSection;
class iContentHandler;
class MutableSection;
class ResultBox;

// Runs `attempt` until `needs_retry` says no or `cap` attempts were made,
// calling `prepare_retry` between attempts. Returns the attempts made;
// `capped` tells whether the last one was kept only because of the cap.
UInt32 RunCappedAttempts(UInt32 cap, const std::function<void()>& attempt, const std::function<bool()>& needs_retry,
                         const std::function<void()>& prepare_retry, bool& capped);

class PageContentPlacement final : public iPageContentPlacement {
public:
    // Attempts at one page body, and placings of one header or footer.
    static constexpr UInt32 kMaxPageAttempts = 8;
    static constexpr UInt32 kMaxHeaderFooterAttempts = 4;

    void PlacePageContent(SimplePagination& pagination, const iSectionDescription& section) override;

    // The header and footer of `body` for the current page: their heights
    // become the body's top and bottom insets, their content layers go to
    // `layers` and their floats join the float manager's stored shapes.
    void PlaceHeaderAndFooter(SimplePagination& pagination, MutableSection& body, PaginationContext& context,
                              iContentHandler& layers);
    // Places one header or footer section; returns the height it takes.
    Int32 PlaceHeaderFooterContent(SimplePagination& pagination, MutableSection& body, MutableSection& element,
                                   PaginationContext& context);
    // The sections that start on this page, one below the other.
    void PlaceBodyContent(SimplePagination& pagination, PaginationContext& context, ResultBox& page);
    // The body in the page's body area, the footnotes carried from the
    // previous page first.
    void PlaceBodyContentWithFootnotes(SimplePagination& pagination, PaginationContext& context, ResultBox& page);

    // Where the working sections of headers and footers come from (this
    // placement's own MakeBodySection unless another is lent).
    void SetSectionMaker(iPageContentPlacement* maker) { m_maker = maker; }

    // Of the last page placed.
    UInt32 LastAttempts() const { return m_last_attempts; }
    bool LastCapped() const { return m_last_capped; }

private:
    MutableSection* MakeHeaderFooter(PaginationContext& context, DocumentSection& section);
    // The body placed again while its footnotes and it disagree (the
    // footnote area's negotiation); the footnotes go to the bottom of the
    // body area, those `carried` from the page before first.
    void NegotiateFootnotes(SimplePagination& pagination, PaginationContext& context, ResultBox& page,
                            Int32 carried_height, iMutableElement* carried);

    iPageContentPlacement* m_maker = nullptr;
    UInt32 m_last_attempts = 0;
    bool m_last_capped = false;
};

}  // namespace kzr::Layout
