#pragma once
// MultipleFilterAdaptor: several filters (pieces) read as one seekable
// stream. A document saved incrementally reads through it as one file: the
// file as first written, then each increment appended to it; while saving,
// output pieces (sinks) appended at the end take the new bytes.
//
// The adaptor has no buffer of its own: it hands out the windows of the
// current piece. A table of piece start offsets (one more entry than pieces,
// the last being the total size) maps a stream position to its piece by a
// halving search. The adaptor always keeps at least one piece.
#include <memory>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class MultipleFilterAdaptor : public Filter {
public:
    // One input piece; a null filter is refused.
    explicit MultipleFilterAdaptor(FilterPtr filter);
    // An independent reader over iterators of the other adaptor's pieces,
    // positioned at the start.
    explicit MultipleFilterAdaptor(MultipleFilterAdaptor& other);
    ~MultipleFilterAdaptor() override;

    // Appends an input piece of the filter's seekable size (0 when it cannot
    // seek), sought to its start; the current piece does not change.
    void AppendFilter(FilterPtr filter);
    // Appends an output piece that grows as bytes are written into it, and
    // makes it current.
    void PushBackSinkFilter(FilterPtr filt);
    // Removes and returns the last piece; null when only one is left.
    FilterPtr PopBackFilter();
    // Changes the recorded size of a piece; growing stops at the size of the
    // piece's data.
    void ResizePiece(UInt32 index, Int64 size);
    // Destroys a piece; the only piece is kept.
    void RemovePiece(UInt32 index);
    Int64 GetPieceSize(UInt32 index) const;
    Int64 GetTotalSize() const { return m_offsets.back(); }
    Filter* GetFirstFilter() const { return m_filters[0].get(); }
    Filter* GetLastFilter() const { return m_filters.back().get(); }
    UInt32 GetFilterCount() const { return m_filters.size(); }
    Filter* GetFilterAt(UInt32 index) const { return index < m_filters.size() ? m_filters[index].get() : nullptr; }
    UInt32 GetCurrentIndex() const { return m_current; }
    // Bytes read from or written into the piece since it was entered or sought.
    UInt64 GetPiecePosition(UInt32 index) const { return index < m_piece_pos.size() ? m_piece_pos[index] : 0; }

    const char* GetName() const override { return "MultipleFilterAdaptor"; }
    unsigned char* Begin() override;
    UInt64 Size() override;
    void Consume(UInt64 n) override;
    UInt64 Count() override;
    UInt64 SetCount(UInt64 new_count) override;
    // A positive length caps what is delivered; 0 delivers nothing; a
    // negative one (as Int64) removes the cap.
    void SetStreamLength(UInt64 n) override { m_stream_length = static_cast<Int64>(n); }
    void Flush() override;
    bool IsInputFilter() override;
    bool CanSeek() override { return true; }
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override;
    FilterPtr CreateInputIterator() override;
    const UString& GetFilePath() const override;
    Int64 Truncate(Int64 new_size) override;
    UInt64 Process() override;

private:
    bool IsOutputPiece(UInt32 index) const;
    // Bytes the current piece offers without moving on.
    UInt64 CurrentAvailable();
    // Sum of Count of the pieces up to and including the current one.
    Int64 PieceCountSum();
    void EnterPiece(UInt32 index);

    FlexVector<FilterPtr> m_filters;
    FlexVector<Int64> m_offsets;
    FlexVector<UInt64> m_piece_pos;
    UInt32 m_current = 0;
    Int64 m_stream_length = -1;
    Int64 m_count_adjust = 0;
};

// The filter itself when it is an adaptor, otherwise a new adaptor over it;
// a null filter becomes an empty one.
std::unique_ptr<MultipleFilterAdaptor> MakeMultipleFilterAdaptor(FilterPtr filter);

}  // namespace kzr::Filters
