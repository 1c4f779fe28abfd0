#include "Common/ProfileTimer.h"

#include "Common/Exception.h"
#include "Common/Task.h"

namespace kzr {

ProfileTimer::ProfileTimer(UInt32 slot_count, double scale, Int32 clock_kind)
    : m_slots(slot_count), m_scale(scale), m_clock_kind(clock_kind) {}

UInt64 ProfileTimer::ReadClock() const noexcept {
    return static_cast<UInt64>(GetClockNanoseconds(m_clock_kind));
}

void ProfileTimer::Stop(UInt32 slot) {
    KZR_VERIFY(slot < m_slots.size(), "Profile slot %u is past the %u slots of the timer.", slot,
               static_cast<unsigned>(m_slots.size()));
    m_last = ReadClock();
    if (m_last == m_start) m_last = ReadClock();
    // A clock read before the start (a start set by hand) counts as no time.
    const UInt64 nanoseconds = m_last >= m_start ? m_last - m_start : 0;
    Record(slot, static_cast<double>(nanoseconds) * m_scale);
}

void ProfileTimer::Record(UInt32 slot, double elapsed) {
    KZR_VERIFY(slot < m_slots.size(), "Profile slot %u is past the %u slots of the timer.", slot,
               static_cast<unsigned>(m_slots.size()));
    Slot& s = m_slots[slot];
    if (s.count == 0) {
        s.count = 1;
        s.minimum = s.maximum = s.total = elapsed;
        return;
    }
    ++s.count;
    if (elapsed < s.minimum) s.minimum = elapsed;
    if (elapsed > s.maximum) s.maximum = elapsed;
    s.total += elapsed;
}

void ProfileTimer::Push(UInt32 section) {
    KZR_VERIFY(section < m_slots.size(), "Profile slot %u is past the %u slots of the timer.", section,
               static_cast<unsigned>(m_slots.size()));
    if (!m_sections.empty()) Stop(m_sections.back());
    m_sections.push_back(section);
    Start();
}

void ProfileTimer::Pop() {
    if (m_sections.empty()) return;
    Stop(m_sections.back());
    m_sections.pop_back();
    if (!m_sections.empty()) Start();
}

const ProfileTimer::Slot& ProfileTimer::GetSlot(UInt32 slot) const {
    KZR_VERIFY(slot < m_slots.size(), "Profile slot %u is past the %u slots of the timer.", slot,
               static_cast<unsigned>(m_slots.size()));
    return m_slots[slot];
}

}  // namespace kzr
