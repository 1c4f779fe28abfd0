#pragma once
// kzr::PDF::DispRecordVectorSink: a record sink over one growing byte
// vector, for building a display list in memory (tests, tools). It keeps
// what a cache-file sink publishes (the readable size at each publication),
// so the operator bookkeeping can be observed. A chunk size makes it take
// "fresh chunks" at those boundaries, as a cache file would.
#include <cstddef>
#include <vector>

#include "PDF/DispCache/DispListBuilder.h"

namespace kzr::PDF {

class DispRecordVectorSink : public DispRecordSink {
public:
    // chunk: bytes per chunk; 0 for one unbounded chunk.
    explicit DispRecordVectorSink(std::size_t chunk = 0) : m_chunk(chunk) {}

    void PutRecord(const UInt8* bytes, std::size_t size, UInt64 zero_fill) override;
    void ResumeAfterSubList() override;
    void Flush() override;
    void PublishCommitted() override;
    bool IsCommitted() const override { return m_committed; }

    const std::vector<UInt8>& GetBytes() const noexcept { return m_bytes; }
    // The readable size after each publication, in order.
    const std::vector<std::size_t>& GetPublished() const noexcept { return m_published; }
    std::size_t GetCommitPoint() const noexcept { return m_commit; }
    // Fresh chunks taken (the first one included).
    std::size_t GetChunkCount() const noexcept { return m_chunks; }

protected:
    void Commit() override { m_commit = m_bytes.size(); }
    bool IsChunkFull() const override;
    void FreshChunk() override;

private:
    void Publish(std::size_t readable);

    std::size_t m_chunk;
    std::size_t m_chunk_end = 0;
    std::size_t m_chunks = 0;
    std::vector<UInt8> m_bytes;
    std::size_t m_commit = 0;
    bool m_committed = false;
    std::vector<std::size_t> m_published;
};

}  // namespace kzr::PDF
