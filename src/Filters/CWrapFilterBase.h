#pragma once
// CWrapFilterBase: an input filter whose bytes come from callbacks of an
// embedding application, given as plain functions with the application's
// data pointer, so that a document can read from storage the toolkit does
// not know (a database blob, a network cache).
//
// The application answers reads at an offset and the size of its data; the
// filter keeps its own position, so it can seek anywhere in the data. Input
// iterators share the callbacks and keep positions of their own. The
// callbacks are not assumed to be thread-safe, and neither are filters over
// them: a document opened on one wraps it in a ThreadSafeFilter, whose family
// mutex serialises every read of the callbacks.
#include <memory>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

struct CWrapCallbacks {
    void* user_data = nullptr;
    // Copies up to `size` bytes of the data from `offset` on into `buffer`;
    // answers the count copied (0 at the end), or a negative value when the
    // read failed.
    Int64 (*read_at)(void* user_data, UInt64 offset, unsigned char* buffer, UInt64 size) = nullptr;
    // The byte length of the data; negative when it cannot be told.
    Int64 (*size)(void* user_data) = nullptr;
    // Optional: called once, when the last filter over the callbacks goes.
    void (*release)(void* user_data) = nullptr;
};

class CWrapFilterBase : public BufFilter {
public:
    static constexpr UInt64 kBufferSize = 16384;

    // Fails when read_at or size is missing (release is then not called).
    explicit CWrapFilterBase(const CWrapCallbacks& callbacks);
    ~CWrapFilterBase() override;

    const char* GetName() const override { return "CWrapFilterBase"; }
    // Reads the next block at the filter's position. A failed read, or one
    // that answers more than was asked, is an error.
    UInt64 Process() override;
    // At most n more bytes from the start of the current window on (a
    // stream's data inside the file); a seek does not lift it.
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    bool CanSeek() override { return true; }
    // Within [0, data size]; anything else fails ("Seek failed").
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override;
    // Another reader of the same callbacks, at position 0.
    FilterPtr CreateInputIterator() override;

private:
    struct Shared;
    explicit CWrapFilterBase(std::shared_ptr<Shared> shared);
    Int64 DataSize() const;

    std::shared_ptr<Shared> m_shared;
    // The offset of the byte after the window's last one.
    UInt64 m_next = 0;
    // Bytes still allowed after the window.
    UInt64 m_stream_length = ~UInt64{0};
};

}  // namespace kzr::Filters
