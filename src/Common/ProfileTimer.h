#pragma once
// kzr::ProfileTimer: statistics of the steps of a stage (count, minimum,
// maximum and total time per step), as the image pipeline keeps them for
// its input, level-making and rendering stages, and of nested sections, as
// the flow layout keeps them. Each owner has its own timer; nothing here
// locks.
#include <vector>

#include "Common/Types.h"

namespace kzr {

class ProfileTimer {
public:
    struct Slot {
        Int32 count = 0;
        double minimum = 0.0;
        double maximum = 0.0;
        double total = 0.0;
    };

    // slot_count steps, indexed from 0; scale turns nanoseconds into the
    // reported unit (1e-6 for milliseconds, say); clock_kind 1 (the
    // kClockProcessCpu of Common/Task.h) measures the process's processor
    // time, anything else the monotonic clock.
    ProfileTimer(UInt32 slot_count, double scale, Int32 clock_kind);

    // A reading of the timer's clock in nanoseconds.
    UInt64 ReadClock() const noexcept;
    // The step begins now: start and last take one reading.
    void Start() noexcept { m_start = m_last = ReadClock(); }
    // The step began at that reading.
    void SetStart(UInt64 reading) noexcept { m_start = m_last = reading; }

    // Ends a step begun at the start and adds its time to the slot. A
    // coarse clock that has not moved since the start is read once more, so
    // that a step is not measured as zero for that alone. The start stays,
    // so that later steps may be measured from it too. Fails for a slot
    // past the count.
    void Stop(UInt32 slot);
    // Adds one step of that length (in the reported unit) to the slot.
    void Record(UInt32 slot, double elapsed);

    // Sections, as the flow layout times its stages: entering a section
    // ends the step of the section it interrupts (its slot gets the time so
    // far), and leaving it resumes that one with a new step, so each slot
    // gathers the time of its own section without the sections nested in
    // it. Push fails for a slot past the count; Pop without a section does
    // nothing.
    void Push(UInt32 section);
    void Pop();
    UInt32 GetDepth() const noexcept { return static_cast<UInt32>(m_sections.size()); }

    const Slot& GetSlot(UInt32 slot) const;
    UInt32 GetSlotCount() const noexcept { return static_cast<UInt32>(m_slots.size()); }
    UInt64 GetStart() const noexcept { return m_start; }
    UInt64 GetLast() const noexcept { return m_last; }

private:
    std::vector<Slot> m_slots;
    std::vector<UInt32> m_sections;
    UInt64 m_start = 0;
    UInt64 m_last = 0;
    double m_scale;
    Int32 m_clock_kind;
};

}  // namespace kzr
