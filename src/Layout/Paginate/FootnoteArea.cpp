#include "Layout/Paginate/FootnoteArea.h"

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"

namespace kzr::Layout {

UInt32 FootnoteReferenceCollector::Dispatch(const uStreamContent* element, UInt64 available) {
    const UInt32 num_els = ElementSize(*element);
    KZR_LAYOUT_ASSERT(num_els > 0);
    KZR_LAYOUT_ASSERT(num_els <= available);
    const UInt32 op = element->m_op_and_int.m_element_type;
    KZR_LAYOUT_ASSERT(op < eNumElementTypes && op != eInvalidElement);
    switch (op) {
    case eReference: m_references.push_back({static_cast<iContentNode*>(const_cast<void*>(element[1].m_pointer)),
                                             element->m_op_and_int.m_int});
        break;
    case eAttachedElements:
        // The elements attached to a float are the page's content too.
        CollectAt(ElementSpan{element + 2, num_els - 2}, nullptr, 1);
        break;
    case eNestedBuffer: KZR_LAYOUT_ASSERT_FAIL("Nested buffers should never reach this place!");
    default: break;
    }
    return num_els;
}

UInt32 FootnoteReferenceCollector::Collect(ElementSpan stream, const StreamResolver& resolve) {
    return CollectAt(stream, &resolve, 0);
}

UInt32 FootnoteReferenceCollector::CollectAt(ElementSpan stream, const StreamResolver* resolve, UInt32 depth) {
    // Streams that name each other would be walked for ever.
    if (depth > Limits::kMaxNesting || !stream.m_data) return 0;
    UInt32 elements = 0;
    for (UInt32 at = 0; at < stream.m_count; ++elements) {
        const uStreamContent* element = stream.m_data + at;
        const UInt64 left = stream.m_count - at;
        if (element->m_op_and_int.m_element_type == eNestedBuffer) {
            const UInt32 size = ElementSize(*element);
            KZR_LAYOUT_ASSERT(size > 0 && size <= left);
            const UInt32 index = static_cast<UInt32>(element->m_op_and_int.m_int);
            if (index != 0xFFFFFFFFu && resolve) CollectAt((*resolve)(index), resolve, depth + 1);
            at += size;
            continue;
        }
        at += Dispatch(element, left);
    }
    return elements;
}

FootnoteArea::Outcome FootnoteArea::Accept() {
    m_done = true;
    return eAccepted;
}

FootnoteArea::Outcome FootnoteArea::Retry(State next) {
    if (m_attempts >= kMaxAttempts) {
        // One last attempt with nothing reserved and no limit, accepted as
        // it comes out.
        m_capped = true;
        m_final = true;
        next = eFirstAttempt;
        m_reserved = 0;
        m_limit = -1;
        m_limit_in_force = false;
    }
    m_state = next;
    ++m_attempts;
    return eRetry;
}

FootnoteArea::Outcome FootnoteArea::Step(const FootnoteStepInput& input, const PlaceFootnotes& place) {
    const UInt32 n = input.m_collected;
    if (Int64{m_first_reference} != Int64{input.m_reference_count} - n) {
        // The counts do not add up: keep the body without footnotes here.
        m_done = true;
        m_continuation = nullptr;
        return eNoFootnotes;
    }
    const Int32 limit_after_u = SaturateToInt32(Int64{m_reference_count} + m_first_reference - 1);
    switch (m_state) {
    case eFirstAttempt: {
        m_reference_count = n;
        if (n == 0 && input.m_carried_height == 0) {
            m_done = true;
            m_continuation = nullptr;
            return eNoFootnotes;
        }
        const FootnotePlacement placed = place(0);
        if (m_final) return Accept();
        // The limit is compared unsigned: -1 never limits.
        if (static_cast<UInt32>(m_limit) < m_reference_count) return Accept();
        if (!input.m_reference_continuation && (input.m_version_15 || !input.m_body_continues) &&
            Int64{input.m_body_height} + placed.m_height <= input.m_available)
            return Accept();
        m_reserved = placed.m_height;
        return Retry(eReserved);
    }
    case eReserved:
        if (n < m_reference_count) {
            // Reserving pushed references to the next page: allow only the
            // footnotes of the first attempt.
            m_reserved = 0;
            m_limit = limit_after_u;
            m_limit_in_force = true;
            return Retry(eLimited);
        }
        place(0);
        return Accept();
    case eLimited: {
        const FootnotePlacement placed = place(input.m_body_height);
        if (placed.m_first_reference_after == input.m_reference_count) {
            m_limit = -1;
            m_reserved = placed.m_height;
            return Retry(eConfirm);
        }
        m_reserved = 0;
        m_limit_in_force = false;
        return Retry(eFirstAttempt);
    }
    case eConfirm:
        if (n < m_reference_count) {
            m_reserved = 0;
            m_limit_in_force = false;
            m_limit = limit_after_u;
            return Retry(eFirstAttempt);
        }
        m_reference_count = n;
        place(input.m_body_height);
        return Accept();
    }
    return Accept();
}

}  // namespace kzr::Layout
