#pragma once
// ThreadSafeFilter lets several threads read one seekable input source.
//
// The first member of a family puts the source into a FilterPool and measures
// it; every input iterator made from a member is another member with its own
// position and 4096-byte buffer. Each member reads through a pooled filter
// (an input iterator of the source, or the source itself), and every fill of
// its buffer positions that filter and copies a block out of it under the
// family's mutex, so pooled filters that share one underlying stream are
// never used at the same time. A member is used by one thread; different
// members may be used by different threads at once.
#include <memory>
#include <mutex>
#include <string>

#include "Common/RefCounted.h"
#include "Common/Types.h"
#include "Filters/Filter.h"
#include "Filters/FilterPool.h"

namespace kzr::Filters {

class ThreadSafeFilter : public BufFilter {
public:
    static constexpr UInt64 kBufferSize = 4096;

    // Creates a family over `source`, which the pool owns from now on (a null
    // pool gets a new one). The source must be a seekable input filter.
    ThreadSafeFilter(FilterPtr source, FilterPool* pool);
    // A new member of the other's family, at position 0.
    explicit ThreadSafeFilter(ThreadSafeFilter& other);
    ~ThreadSafeFilter() override;

    const char* GetName() const override { return m_name.c_str(); }
    unsigned char* Begin() override;
    UInt64 Size() override;
    void Consume(UInt64 n) override {
        m_pos += static_cast<Int64>(n);
        BufFilter::Consume(n);
    }
    // At most n more bytes from the start of the current window.
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    bool CanSeek() override { return true; }
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override { return m_pos; }
    FilterPtr CreateInputIterator() override;
    const UString& GetFilePath() const override { return m_base_filter->GetFilePath(); }
    Int64 Truncate(Int64 new_size) override;
    UInt64 Process() override;

    // The size of the source, measured when the family was created.
    virtual Int64 GetBaseSize() const { return m_base_size; }

    FilterPool* GetPool() const { return m_pool.Get(); }

private:
    UInt64 FillBuffer();

    Filter* m_base_filter = nullptr;  // owned by the pool
    Common::CountedRef<FilterPool> m_pool;
    std::shared_ptr<std::mutex> m_mutex;
    Int64 m_pos = 0;
    Int64 m_base_size = 0;
    UInt64 m_stream_length = ~UInt64{0};
    std::string m_name;
    UInt64 m_served = 0;  // bytes of the buffer already handed out as windows
    UInt64 m_held = 0;    // bytes the last fill put into the buffer
};

}  // namespace kzr::Filters
