#include "PDF/DispCache/DispListOutput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/DispCache/DispCacheFiles.h"

namespace kzr::PDF {

UInt64 DispListOutput::GetPosition() const {
    return m_disp->GetContentFile().GetLogicalSize() - static_cast<UInt64>(m_end - m_cur);
}

UInt64 DispListOutput::GetCommitPoint() const {
    return m_disp->GetContentFile().GetLogicalSize() - static_cast<UInt64>(m_room);
}

void DispListOutput::Flush() {
    if (!m_cur && !m_end) {
        m_disp->OpenOutput(m_cur, m_end);
    } else {
        m_disp->PublishRange();
        // The same chunk while room is left, a fresh segment when it is full.
        m_disp->GetContentFile().GetSpace(GetPosition(), 0, m_cur, m_end);
    }
    m_committed = true;
    m_room = m_end - m_cur;
}

void DispListOutput::Reserve(UInt64 n) {
    if (m_committed && HasChunk()) {
        const UInt64 p = GetCommitPoint();
        if (static_cast<Int64>(p) != m_disp->GetWritten()) {
            m_disp->SetWritten(static_cast<Int64>(p));
            m_disp->SetReadable(static_cast<Int64>(p));
        }
    }
    m_count = 0;
    // The unfinished record moves whole to the next chunk.
    UInt8* const commit = m_end - m_room;
    std::vector<UInt8> tail;
    if (HasChunk() && m_cur > commit) tail.assign(commit, m_cur);
    UInt8* const saved_cur = m_cur;
    m_cur = HasChunk() ? commit : m_cur;
    try {
        if (HasChunk()) {
            const UInt64 p = GetCommitPoint();
            m_disp->PublishRange();
            if (n > ~UInt64{0} - tail.size()) {
                throw CacheException("n + tail <= max", "PDF/DispCache/DispListOutput", "Reserve",
                                     "Exceeded limit, could not resize cache", __LINE__);
            }
            m_disp->GetContentFile().GetSpace(p, n + tail.size(), m_cur, m_end);
        } else {
            m_disp->OpenOutput(m_cur, m_end);
            // The rest of a segment may be short of what is asked for.
            if (GetSpaceLeft() < n) m_disp->GetContentFile().GetSpace(GetPosition(), n, m_cur, m_end);
        }
    } catch (...) {
        m_cur = saved_cur;
        throw;
    }
    // The commit point stays before the moved bytes: they are no whole
    // record yet, and a second move must take all of them again.
    m_room = m_end - m_cur;
    if (!tail.empty()) std::memcpy(m_cur, tail.data(), tail.size());
    m_cur += tail.size();
}

void DispListOutput::PublishCommitted() {
    if (HasChunk()) {
        const UInt64 p = GetCommitPoint();
        if (static_cast<Int64>(p) != m_disp->GetWritten()) {
            m_disp->SetWritten(static_cast<Int64>(p));
            m_disp->SetReadable(static_cast<Int64>(p));
        }
    }
    m_count = 0;
}

void DispListOutput::Restart() {
    m_disp->OpenOutput(m_cur, m_end);
    m_committed = true;
    m_room = m_end - m_cur;
}

template <class T>
void DispListOutput::PutValue(const T& value, UInt64 n) {
    const UInt64 room = std::max<UInt64>(n, sizeof(T));
    if (GetSpaceLeft() < room) Reserve(room);
    std::memcpy(m_cur, &value, sizeof(T));
    m_cur += sizeof(T);
}

void DispListOutput::Put(UInt8 value, UInt64 n) { PutValue(value, n); }
void DispListOutput::Put(Int32 value, UInt64 n) { PutValue(value, n); }
void DispListOutput::Put(float value, UInt64 n) { PutValue(value, n); }
void DispListOutput::Put(UInt64 value, UInt64 n) { PutValue(value, n); }
void DispListOutput::Put(const double (&matrix)[6], UInt64 n) { PutValue(matrix, n); }

void DispListOutput::PutFromReader(Filters::FilterReader& reader, UInt64 n) {
    if (GetSpaceLeft() < n) Reserve(n);
    const UInt64 read = reader.Read(m_cur, n);
    if (read < n) {
        // Zeros, not what the chunk held before: a reader never sees stale bytes.
        std::memset(m_cur + read, 0, static_cast<std::size_t>(n - read));
        Common::Warn(Common::ReportSite{"read == data_size", 127, "PDF/DispCache/DispListBuilder", "push_back"},
                     "Bad Image Data");
    }
    m_cur += n;
}

}  // namespace kzr::PDF
