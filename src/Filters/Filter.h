#pragma once
// kzr::Filters::Filter: the byte-stream abstraction of the toolkit, and
// BufFilter, the buffered base of nearly every concrete filter.
//
// Filters form chains: each owns its attached filter (an input filter reads
// from it, an output filter writes to it), so destroying the head destroys the
// chain. Data moves through windows: Begin/Size expose a piece of the filter's
// buffer, the caller reads or fills it and reports the bytes used with Consume.
// A filter chain is used by one thread at a time.
//
// Window protocol of BufFilter: Begin or Size on an empty window calls
// Process. An input Process refills the buffer from its start and returns the
// number of bytes produced (0 at the end of the data, every time it is asked
// again); an output Process drains the pending bytes [buffer start, window
// start) into the attached filter and returns the free space. Output reaches
// the sink only when a window fills or the filter is flushed; no filter
// flushes in its destructor.
#include <memory>

#include "Common/Types.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::Filters {

class Filter;
using FilterPtr = std::unique_ptr<Filter>;

// Seek origins.
enum SeekOrigin : int { e_begin = 0, e_cur = 1, e_end = 2 };

class Filter {
public:
    explicit Filter(FilterPtr attached = nullptr) noexcept;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter();

    // Takes ownership; the previous attached filter (if another) is destroyed.
    virtual void AttachFilter(FilterPtr filter);
    virtual FilterPtr ReleaseAttachedFilter();
    virtual Filter* GetAttachedFilter() const;
    // The last filter of the chain (this one when nothing is attached).
    virtual Filter* GetSourceFilter();
    virtual const char* GetName() const = 0;
    // The name of the filter that reverses this one.
    virtual const char* GetDecodeName() const { return GetName(); }

    virtual unsigned char* Begin() = 0;
    virtual UInt64 Size() = 0;
    virtual void Consume(UInt64 n) = 0;
    virtual UInt64 Count() = 0;
    virtual UInt64 SetCount(UInt64 new_count) = 0;
    virtual void SetStreamLength(UInt64 n) {}
    virtual void Flush() = 0;
    virtual bool IsInputFilter() = 0;
    virtual bool CanSeek() { return false; }
    virtual void Seek(Int64 offset, int origin);
    virtual Int64 Tell();
    // A new input filter over the same data, read and sought independently.
    virtual FilterPtr CreateInputIterator();
    // The path of the file the filter reads or writes; empty by default.
    virtual const UString& GetFilePath() const;
    // Cuts the data to new_size; returns the size reached.
    virtual Int64 Truncate(Int64 new_size);
    virtual Int64 FileSize();
    virtual bool CanSwitchReadMode() { return false; }
    virtual void SetReadMode(bool read);
    virtual UInt64 Process() = 0;

protected:
    FilterPtr m_attached_filter;
};

class BufFilter : public Filter {
public:
    // Input filter with an owned buffer of buf_size bytes.
    BufFilter(FilterPtr attached, UInt64 buf_size);
    BufFilter(FilterPtr attached, UInt64 buf_size, bool is_input);
    // A null buffer allocates an owned one; otherwise the caller's buffer is used, not owned.
    BufFilter(FilterPtr attached, UInt64 buf_size, bool is_input, unsigned char* buffer);
    // No attached filter and no buffer yet (see SetExternalBuffer).
    explicit BufFilter(bool is_input) noexcept;
    ~BufFilter() override;

    unsigned char* Begin() override;
    UInt64 Size() override;
    void Consume(UInt64 n) override {
        m_count += n;
        m_size -= n;
        mp_begin += n;
    }
    UInt64 Count() override { return m_count; }
    UInt64 SetCount(UInt64 new_count) override;
    bool IsInputFilter() override { return m_is_input; }

    // Counter to 0; an input filter gets an empty window at the end of the
    // buffer, an output filter the whole buffer.
    virtual void ResetBuffer();

    // Switches to caller memory of `size` bytes with `available` bytes in the
    // window; the window's offset carries over, clipped to the new size.
    void SetExternalBuffer(unsigned char* buffer, UInt64 size, UInt64 available);

protected:
    bool m_is_input;
    bool m_own_buffer = false;
    unsigned char* mp_buf_begin = nullptr;
    unsigned char* mp_buf_end = nullptr;
    UInt64 m_buf_size = 0;
    unsigned char* mp_begin = nullptr;
    UInt64 m_size = 0;
    UInt64 m_count = 0;

private:
    void AllocateBuffer(UInt64 buf_size);
};

// The size of a seekable filter's data (0 for one that cannot seek); the
// position is restored.
Int64 GetSeekableSize(Filter& filter);

}  // namespace kzr::Filters
