#include "Filters/MultipleFilterAdaptor.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"

namespace kzr::Filters {

namespace {

constexpr Int64 kMaxInt64 = std::numeric_limits<Int64>::max();

}  // namespace

MultipleFilterAdaptor::MultipleFilterAdaptor(FilterPtr filter) {
    m_offsets.PushBack(0);
    AppendFilter(std::move(filter));
}

MultipleFilterAdaptor::MultipleFilterAdaptor(MultipleFilterAdaptor& other) : Filter(), m_stream_length(other.m_stream_length) {
    for (UInt32 i = 0; i < other.m_offsets.size(); ++i) m_offsets.PushBack(other.m_offsets[i]);
    for (UInt32 i = 0; i < other.m_filters.size(); ++i) {
        FilterPtr piece = other.m_filters[i]->CreateInputIterator();
        // An iterator starts where its source stands; piece positions count
        // from the piece start.
        if (piece->CanSeek()) piece->Seek(0, e_begin);
        m_filters.PushBack(std::move(piece));
        m_piece_pos.PushBack(0);
    }
}

MultipleFilterAdaptor::~MultipleFilterAdaptor() {
    while (m_filters.size() > 0) m_filters.PopBack();
}

void MultipleFilterAdaptor::AppendFilter(FilterPtr filter) {
    KZR_VERIFY(filter != nullptr, "Expected an input filter");
    const Int64 size = GetSeekableSize(*filter);
    KZR_VERIFY(size >= 0, "invalid piece size");
    const Int64 total = m_offsets.back();
    KZR_VERIFY(size <= kMaxInt64 - total, "total size exceeds the largest offset");
    if (filter->CanSeek()) filter->Seek(0, e_begin);
    m_filters.PushBack(std::move(filter));
    m_piece_pos.PushBack(0);
    m_offsets.PushBack(total + size);
}

void MultipleFilterAdaptor::PushBackSinkFilter(FilterPtr filt) {
    if (!filt.get()) {
        Common::ReportText(KZR_SITE("filt.get()", KZR_FUNCTION), "Expected an output filter");
    }
    m_filters.PushBack(std::move(filt));
    m_piece_pos.PushBack(0);
    m_offsets.PushBack(m_offsets.back());
    m_current = m_filters.size() - 1;
    m_stream_length = -1;
}

FilterPtr MultipleFilterAdaptor::PopBackFilter() {
    if (m_filters.size() <= 1) return nullptr;
    const UInt32 last = m_filters.size() - 1;
    FilterPtr piece = std::move(m_filters[last]);
    m_filters.PopBack();
    m_piece_pos.PopBack();
    m_offsets.PopBack();
    if (m_current == last) {
        m_current = last - 1;
        Seek(0, e_end);
    }
    return piece;
}

void MultipleFilterAdaptor::ResizePiece(UInt32 index, Int64 size) {
    KZR_VERIFY(index < m_filters.size(), "invalid piece index");
    KZR_VERIFY(size >= 0, "invalid piece size");
    const Int64 old_size = m_offsets[index + 1] - m_offsets[index];
    if (size > old_size) size = std::min(size, GetSeekableSize(*m_filters[index]));
    const Int64 diff = size - old_size;
    if (diff > 0) KZR_VERIFY(diff <= kMaxInt64 - m_offsets.back(), "total size exceeds the largest offset");
    for (UInt32 i = index + 1; i < m_offsets.size(); ++i) m_offsets[i] += diff;
    if (index >= m_current) Seek(0, e_begin);
}

void MultipleFilterAdaptor::RemovePiece(UInt32 index) {
    KZR_VERIFY(index < m_filters.size(), "invalid piece index");
    if (m_filters.size() == 1) return;
    Int64 old_position = Tell();
    const Int64 size = m_offsets[index + 1] - m_offsets[index];
    const UInt32 count = m_filters.size();
    for (UInt32 i = index; i + 1 < count; ++i) {
        m_filters[i] = std::move(m_filters[i + 1]);
        m_piece_pos[i] = m_piece_pos[i + 1];
    }
    m_filters.PopBack();
    m_piece_pos.PopBack();
    for (UInt32 i = index; i + 1 < m_offsets.size(); ++i) m_offsets[i] = m_offsets[i + 1] - size;
    m_offsets.PopBack();

    const bool was_current = index == m_current;
    // The current piece stays current, at the same byte, among the pieces
    // that remain.
    if (index < m_current) {
        --m_current;
        old_position -= size;
    }
    if (m_current >= m_filters.size() || old_position > m_offsets.back()) {
        Seek(0, e_end);
    } else if (was_current) {
        EnterPiece(m_current);
    }
}

Int64 MultipleFilterAdaptor::GetPieceSize(UInt32 index) const {
    if (index >= m_filters.size()) return 0;
    return m_offsets[index + 1] - m_offsets[index];
}

bool MultipleFilterAdaptor::IsOutputPiece(UInt32 index) const { return !m_filters[index]->IsInputFilter(); }

void MultipleFilterAdaptor::EnterPiece(UInt32 index) {
    m_current = index;
    Filter& piece = *m_filters[index];
    // A piece that cannot seek is only read once, from where it stands.
    if (piece.CanSeek()) piece.Seek(0, e_begin);
    m_piece_pos[index] = 0;
}

UInt64 MultipleFilterAdaptor::CurrentAvailable() {
    Filter& piece = *m_filters[m_current];
    if (IsOutputPiece(m_current)) return piece.Size();
    const UInt64 size = static_cast<UInt64>(GetPieceSize(m_current));
    const UInt64 pos = m_piece_pos[m_current];
    if (pos >= size) return 0;
    return std::min(size - pos, piece.Size());
}

unsigned char* MultipleFilterAdaptor::Begin() {
    if (m_stream_length == 0) return nullptr;
    // As with any filter, an empty window is refilled first.
    if (CurrentAvailable() == 0) Process();
    return m_filters[m_current]->Begin();
}

UInt64 MultipleFilterAdaptor::Size() {
    if (m_stream_length == 0) return 0;
    UInt64 n = CurrentAvailable();
    if (n == 0) n = Process();
    if (m_stream_length > 0) n = std::min(n, static_cast<UInt64>(m_stream_length));
    return n;
}

void MultipleFilterAdaptor::Consume(UInt64 n) {
    m_piece_pos[m_current] += n;
    if (m_stream_length > 0) {
        m_stream_length = n >= static_cast<UInt64>(m_stream_length) ? 0 : m_stream_length - static_cast<Int64>(n);
    } else if (IsOutputPiece(m_current) && m_current + 1 == m_filters.size()) {
        // Only bytes written past the end grow the total; rewriting bytes
        // after a seek back does not.
        const UInt64 end = static_cast<UInt64>(m_offsets[m_current]) + m_piece_pos[m_current];
        if (end > static_cast<UInt64>(m_offsets.back())) {
            KZR_VERIFY(end <= static_cast<UInt64>(kMaxInt64), "total size exceeds the largest offset");
            m_offsets.back() = static_cast<Int64>(end);
        }
    }
    m_filters[m_current]->Consume(n);
}

Int64 MultipleFilterAdaptor::PieceCountSum() {
    UInt64 sum = 0;
    for (UInt32 i = 0; i <= m_current; ++i) sum += m_filters[i]->Count();
    return static_cast<Int64>(sum);
}

UInt64 MultipleFilterAdaptor::Count() {
    const Int64 count = PieceCountSum() + m_count_adjust;
    return count < 0 ? 0 : static_cast<UInt64>(count);
}

UInt64 MultipleFilterAdaptor::SetCount(UInt64 new_count) {
    const UInt64 previous = Count();
    m_count_adjust = static_cast<Int64>(new_count) - PieceCountSum();
    return previous;
}

void MultipleFilterAdaptor::Flush() { m_filters[m_current]->Flush(); }

bool MultipleFilterAdaptor::IsInputFilter() { return m_filters.back()->IsInputFilter(); }

UInt64 MultipleFilterAdaptor::Process() {
    UInt64 n = CurrentAvailable();
    while (n == 0) {
        if (m_current + 1 >= m_filters.size()) return 0;
        EnterPiece(m_current + 1);
        n = CurrentAvailable();
    }
    return n;
}

void MultipleFilterAdaptor::Seek(Int64 offset, int origin) {
    const Int64 total = m_offsets.back();
    Int64 from_start = offset;
    bool valid = true;
    if (origin == e_end) {
        valid = !__builtin_add_overflow(total, offset, &from_start);
        if (offset == 0) m_current = m_filters.size() - 1;
    } else if (origin == e_cur) {
        valid = !__builtin_add_overflow(Tell(), offset, &from_start);
    } else if (offset == 0) {
        UInt32 first = 0;
        while (first < m_filters.size() && GetPieceSize(first) == 0) ++first;
        m_current = first < m_filters.size() ? first : 0;
    }
    if (!valid) from_start = -1;

    UInt32 index = m_current;
    if (from_start >= m_offsets[index] && from_start < m_offsets[index + 1]) {
        // Stays in the current piece.
    } else if (from_start == total) {
        index = m_filters.size() - 1;
    } else {
        if (!(from_start >= 0 && from_start <= (Int64)m_offsets.back())) {
            Common::ReportText(KZR_SITE("from_start >= 0 && from_start <= (Int64)m_offsets.back()", KZR_FUNCTION),
                               "invalid seek");
        }
        Int64* begin = m_offsets.begin();
        Int64* found = std::upper_bound(begin, m_offsets.end(), from_start);
        index = static_cast<UInt32>(found - begin) - 1;
        if (!(index < m_filters.size())) {
            Common::ReportText(KZR_SITE("index < m_filters.size()", KZR_FUNCTION), "invalid seek");
        }
    }
    m_current = index;
    const Int64 position = from_start - m_offsets[index];
    m_piece_pos[index] = static_cast<UInt64>(position);
    m_filters[index]->Seek(position, e_begin);
}

Int64 MultipleFilterAdaptor::Tell() {
    Filter& piece = *m_filters[m_current];
    const Int64 position = piece.CanSeek() ? piece.Tell() : static_cast<Int64>(m_piece_pos[m_current]);
    return m_offsets[m_current] + position;
}

FilterPtr MultipleFilterAdaptor::CreateInputIterator() { return std::make_unique<MultipleFilterAdaptor>(*this); }

const UString& MultipleFilterAdaptor::GetFilePath() const { return m_filters[0]->GetFilePath(); }

Int64 MultipleFilterAdaptor::Truncate(Int64 new_size) {
    KZR_VERIFY(new_size >= 0, "invalid truncate size");
    if (new_size >= m_offsets.back()) return new_size;
    // The first piece stays (shortened) so that the adaptor never runs empty.
    while (m_filters.size() > 1 && m_offsets[m_filters.size() - 1] >= new_size) RemovePiece(m_filters.size() - 1);
    const UInt32 last = m_filters.size() - 1;
    ResizePiece(last, new_size - m_offsets[last]);
    return new_size;
}

std::unique_ptr<MultipleFilterAdaptor> MakeMultipleFilterAdaptor(FilterPtr filter) {
    if (!filter) filter = std::make_unique<ExtBufInputFilter>(nullptr, 0);
    if (std::string_view(filter->GetName()) == "MultipleFilterAdaptor") {
        if (auto* adaptor = dynamic_cast<MultipleFilterAdaptor*>(filter.get())) {
            filter.release();
            return std::unique_ptr<MultipleFilterAdaptor>(adaptor);
        }
    }
    return std::make_unique<MultipleFilterAdaptor>(std::move(filter));
}

}  // namespace kzr::Filters
