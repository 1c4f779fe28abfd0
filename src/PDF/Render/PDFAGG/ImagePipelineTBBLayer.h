#pragma once
// A thin filter layer over oneTBB's parallel_pipeline: the image pipeline's
// stages are filters with a mode (serial in order, or parallel) and an item
// operation, and Run chains them. No TBB header is reachable from here.
#include <functional>

#include "Common/Types.h"

namespace kzr::PDF::parallel_pipeline {

class filter {
public:
    enum mode { serial_in_order, parallel };

    explicit filter(mode m) noexcept : m_mode(m) {}
    filter(const filter&) = delete;
    filter& operator=(const filter&) = delete;
    virtual ~filter() = default;

    mode GetMode() const noexcept { return m_mode; }
    // One item's work; returns the item for the next filter. The first
    // filter of a chain is called with null and returns null at the end of
    // its input.
    virtual void* operator()(void* item) = 0;
    // Nothing is left to finalise: the items belong to their stages.
    virtual void finalize(void* item) {}

private:
    mode m_mode;
};

// Runs filters[0] .. filters[count - 1] with at most max_tokens items in
// flight, on an arena of at most `threads` threads (the caller's among
// them; 0 counts as 1), never more. A later filter that returns null ends
// the run: no further item is taken, and the filters that have not started
// on an item in flight pass it over. With one filter it is called with null until it
// returns null. Returns when every item in flight is done; an exception of
// a filter ends the run and leaves Run as it was thrown, after every thread
// has left the filters.
void Run(filter* const* filters, UInt32 count, UInt32 max_tokens, UInt32 threads);

// Runs a and b at once on the threads of the arena it is called in (a
// filter's call: those of its Run), and returns once both are done. An
// exception of either leaves as thrown, after both have ended.
void RunBoth(const std::function<void()>& a, const std::function<void()>& b);

}  // namespace kzr::PDF::parallel_pipeline
