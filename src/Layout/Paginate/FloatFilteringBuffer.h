#pragma once
// kzr::Layout::FloatFilteringBuffer: the recorder a page's root boxes write
// into while the page is laid out. It keeps the page's content until the
// page is final (a page placed again drops it) and hands the reference
// positions the content reports to its float manager, which answers page
// area queries from them.
//
// Without floats on the page nothing is tested here: the buffer records and
// replays. Testing marked areas against floats comes with the float
// placement.
#include "Common/Types.h"
#include "Layout/Stream/ContentBufferSink.h"

namespace kzr::Layout {

class FloatManager;
class PromiseStream;

class FloatFilteringBuffer final : public NestableContentBufferSink {
public:
    explicit FloatFilteringBuffer(FloatManager& manager) : m_manager(&manager) {}

    // Records the position and reports it to the float manager.
    void MarkPosition(Int32 kind, const Int32 rect[4]) override;

    // Replays the recording into `out`, each linked pool buffer through
    // `promise`. Returns the records replayed.
    UInt32 ReplayInto(iContentHandler& out, PromiseStream* promise) const;
    // Drops the recording; linked pool buffers go back to `promise`.
    void Reset(PromiseStream* promise);
    // Records that draw something (not tags, signals, markers or moves).
    UInt32 DrawingRecordCount() const;

private:
    FloatManager* m_manager;
};

}  // namespace kzr::Layout
