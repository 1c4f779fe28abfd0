#include "Layout/Paginate/FootnoteArea.h"

#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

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
