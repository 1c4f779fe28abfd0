#pragma once
// The record writer of a display-list parse: appends record fields to the
// current chunk (the rest of one segment of the Disp's content cache file)
// and makes finished records readable to the current view.
//
// The commit point marks the end of the last whole record. Records are
// written whole into one chunk: when a chunk runs out, the bytes written
// after the commit point move to the start of a fresh chunk, so a reader can
// map one segment at a time. Fields are stored in native byte order.
//
// Publication goes through the Disp (iDispListTarget): the view's mutex and
// condition only, never while another lock is held. Growth may throw
// CacheException (limit, disk full); the writer's chunk is then unchanged.
#include <cstddef>
#include <cstdint>

#include "Common/Types.h"

namespace kzr::Filters {
class FilterReader;
}  // namespace kzr::Filters

namespace kzr::PDF {

class ContentCacheFile;

// What the writer needs of its Disp and of the Disp's current view (Disp
// implements it).
class iDispListTarget {
public:
    virtual ~iDispListTarget() = default;
    virtual ContentCacheFile& GetContentFile() = 0;
    // The Disp's m_written: logical length made readable so far.
    virtual Int64 GetWritten() const = 0;
    virtual void SetWritten(Int64 written) = 0;
    // Current view: close its open range (DispView::PublishRange), broadcast.
    virtual void PublishRange() = 0;
    // Current view: m_readable = readable under its mutex, broadcast.
    virtual void SetReadable(Int64 readable) = 0;
    // The writer's first chunk: GetContentFile().GetSpace(GetWritten(), 0, ...).
    virtual void OpenOutput(UInt8*& begin, UInt8*& end) = 0;
};

class DispListOutput {
public:
    explicit DispListOutput(iDispListTarget* disp) noexcept : m_disp(disp) {}
    DispListOutput(const DispListOutput&) = delete;
    DispListOutput& operator=(const DispListOutput&) = delete;

    // End of a record: the first call opens the chunk at the Disp's end;
    // later calls close the view's open range and move to a fresh chunk when
    // this one is full. The commit point becomes the write position.
    void Flush();
    // Room for n more bytes in this chunk, moving the unfinished record to a
    // fresh chunk when needed.
    void Reserve(UInt64 n);
    // The Disp's m_written and the view's m_readable become the commit
    // point; the record count restarts.
    void PublishCommitted();

    // Appends a value, asking for n bytes of room (n may exceed the value).
    void Put(UInt8 value, UInt64 n = 1);
    void Put(Int32 value, UInt64 n = 4);
    void Put(float value, UInt64 n = 4);
    void Put(UInt64 value, UInt64 n = 8);
    void Put(const double (&matrix)[6], UInt64 n = 48);
    // A ref: the object's address (0 for none), 8 bytes.
    void PutRef(const void* object, UInt64 n = 8) { Put(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(object)), n); }
    // Appends n bytes read from reader; a short read is warned about ("Bad
    // Image Data") and the record keeps its length.
    void PutFromReader(Filters::FilterReader& reader, UInt64 n);

    // Builder bookkeeping after an operator: the commit point moves to the
    // write position.
    void Commit() noexcept { m_room = m_end - m_cur; }
    // A sub-list continues here: a fresh chunk at the Disp's end, committed,
    // commit point at its start.
    void Restart();

    bool IsCommitted() const noexcept { return m_committed; }
    bool HasChunk() const noexcept { return m_cur != nullptr; }
    UInt64 GetCount() const noexcept { return m_count; }
    void SetCount(UInt64 count) noexcept { m_count = count; }
    Int64 GetRoom() const noexcept { return m_room; }
    // Bytes left in the chunk after the write position.
    UInt64 GetSpaceLeft() const noexcept { return static_cast<UInt64>(m_end - m_cur); }
    // Logical positions of the write position and of the commit point.
    UInt64 GetPosition() const;
    UInt64 GetCommitPoint() const;

private:
    template <class T>
    void PutValue(const T& value, UInt64 n);

    iDispListTarget* m_disp;
    bool m_committed = false;
    Int64 m_room = 0;
    UInt8* m_cur = nullptr;
    UInt8* m_end = nullptr;
    UInt64 m_count = 0;
};

}  // namespace kzr::PDF
