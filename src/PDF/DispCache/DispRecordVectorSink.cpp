/*
 * Collects records in one vector and notes in m_published how far a reader could have read at each
 * step. The commit point trails the written bytes, so records after it stay unpublished until a
 * later commit covers them.
 */
#include "PDF/DispCache/DispRecordVectorSink.h"

namespace kzr::PDF {

void DispRecordVectorSink::Publish(std::size_t readable) {
    if (m_published.empty() || m_published.back() != readable) m_published.push_back(readable);
}

void DispRecordVectorSink::PutRecord(const UInt8* bytes, std::size_t size, UInt64 zero_fill) {
    const UInt64 whole = UInt64{size} + zero_fill;
    // A record that does not fit the rest of the chunk starts a fresh one.
    if (m_chunk != 0 && m_bytes.size() + whole > m_chunk_end) {
        Publish(m_commit);
        ++m_chunks;
        // Counted from the bytes already held: with 90 bytes and a chunk of 100, a record of 20
        // sets the end to 190, one of 150 to 240.
        m_chunk_end = m_bytes.size() + (whole > m_chunk ? whole : m_chunk);
        m_count = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    m_bytes.resize(m_bytes.size() + zero_fill, 0);
}

void DispRecordVectorSink::ResumeAfterSubList() {
    // Has to run first: it publishes the old commit point, which is overwritten below.
    FreshChunk();
    m_committed = true;
    m_commit = m_bytes.size();
}

void DispRecordVectorSink::Flush() {
    if (m_chunks == 0) {
        ++m_chunks;
        m_chunk_end = m_chunk;
    } else {
        // Bytes written since the last commit are committed below and come out with a later
        // publication.
        Publish(m_commit);
    }
    m_committed = true;
    m_commit = m_bytes.size();
}

void DispRecordVectorSink::PublishCommitted() {
    Publish(m_commit);
    m_count = 0;
}

bool DispRecordVectorSink::IsChunkFull() const { return m_chunk != 0 && m_bytes.size() >= m_chunk_end; }

void DispRecordVectorSink::FreshChunk() {
    if (m_committed) Publish(m_commit);
    m_count = 0;
    ++m_chunks;
    m_chunk_end = m_bytes.size() + m_chunk;
}

}  // namespace kzr::PDF
