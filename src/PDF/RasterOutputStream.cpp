/*
 * Moves one raster row at a time between a file and a single row buffer. Begin sizes the buffer
 * and loads row 0; the caller then changes the bytes from GetRow, stores them with FlushRow and
 * goes on with Next. Next does not write, so changes that were not flushed are lost. Loading and
 * flushing both leave the file position at the start of the current row, and FlushRow relies on
 * this when the file is already long enough.
 */
#include "PDF/RasterOutputStream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Common/Exception.h"
#include "Common/StringStream.h"

namespace kzr::PDF {

namespace {

constexpr char kStreamSource[] = "RasterOutputStream.cpp";

}  // namespace

RasterOutputStreamRGBA::RasterOutputStreamRGBA(std::FILE* file, UInt32 width, UInt32 height, bool swap)
    : m_height(height), m_width(width), mp_file(file), m_swap(swap) {
    // Dividing the limit avoids a product that could overflow 64 bits; height is tested first
    // because it is the divisor.
    if (height != 0 && RowBytes() > static_cast<UInt64>(std::numeric_limits<Int64>::max()) / height) {
        // The destructor does not run when a constructor throws, so the file is closed here.
        if (mp_file) std::fclose(mp_file);
        Common::Report({"false", __LINE__, kStreamSource, "RasterOutputStreamRGBA"},
                       "Raster output of %u x %u pixels is too large", width, height);
    }
}

RasterOutputStreamRGBA::~RasterOutputStreamRGBA() {
    if (mp_file) std::fclose(mp_file);
}

bool RasterOutputStreamRGBA::Begin() {
    m_row = 0;
    if (::fseeko(mp_file, 0, SEEK_END) == 0) {
        const off_t end = ::ftello(mp_file);
        m_file_length = end < 0 ? 0 : static_cast<Int64>(end);
    } else {
        m_file_length = 0;
    }
    if (m_buffer.GetCapacity() != RowBytes() || (RowBytes() != 0 && !m_buffer.GetData())) {
        m_buffer.Free();
        // A row can need more than 32 bits, so the limit is tested before the cast to UInt32.
        if (RowBytes() > kMaxAlignedBufferBytes) {
            Common::ReportText<Common::BadAllocException>(
                {"allocated_array == 0", __LINE__, kStreamSource, "Allocate(UInt32 num_bytes)"}, "Bad Allocation");
        }
        m_buffer.Allocate(static_cast<UInt32>(RowBytes()));
    }
    if (AtEnd()) return false;
    LoadRow();
    return true;
}

bool RasterOutputStreamRGBA::Next() {
    // The row stops at m_height, so calls after the end keep answering false and the counter
    // cannot wrap.
    if (!AtEnd()) ++m_row;
    if (AtEnd()) return false;
    LoadRow();
    return true;
}

const UInt8* RasterOutputStreamRGBA::GetConstRow(UInt32& pixels) {
    pixels = m_width;
    return m_buffer.GetData();
}

UInt8* RasterOutputStreamRGBA::GetRow(UInt32& pixels) {
    pixels = m_width;
    return m_buffer.GetData();
}

void RasterOutputStreamRGBA::LoadRow() {
    UInt8* const row = m_buffer.GetData();
    const Int64 start = RowOffset(m_row);
    const std::size_t n = static_cast<std::size_t>(RowBytes());
    ::fseeko(mp_file, static_cast<off_t>(start), SEEK_SET);
    // A row only partly in the file counts as absent: at width 10, row 2 needs bytes 80 to 119, so
    // a file of 100 bytes gives a white row. White is the same in both byte orders and needs no
    // swap.
    if (m_file_length < start + static_cast<Int64>(n)) {
        if (n) std::memset(row, 0xFF, n);
        return;
    }
    const std::size_t got = n ? std::fread(row, 1, n, mp_file) : 0;
    // The file shrank under us: what is missing starts white as well.
    if (got < n) std::memset(row + got, 0xFF, n - got);
    if (m_swap) SwapRow();
    ::fseeko(mp_file, static_cast<off_t>(start), SEEK_SET);
}

void RasterOutputStreamRGBA::SwapRow() noexcept {
    UInt8* p = m_buffer.GetData();
    for (UInt32 x = 0; x < m_width; ++x, p += 4) std::swap(p[0], p[2]);
}

void RasterOutputStreamRGBA::FlushRow() {
    const Int64 start = RowOffset(m_row);
    const Int64 end = start + static_cast<Int64>(RowBytes());
    if (m_file_length < end) {
        // ftruncate works on the descriptor, so stdio's pending bytes go out first. If it fails,
        // the write below can still extend the file.
        std::fflush(mp_file);
        if (::ftruncate(::fileno(mp_file), static_cast<off_t>(end)) == 0) m_file_length = end;
        ::fseeko(mp_file, static_cast<off_t>(start), SEEK_SET);
    }
    if (m_swap) SwapRow();
    const std::size_t written = m_width ? std::fwrite(m_buffer.GetData(), 4, m_width, mp_file) : 0;
    // A full disk may show only when the buffered bytes go out.
    const bool flushed = std::fflush(mp_file) == 0;
    // Swapped back before the error test, so the buffer is in the renderer's order even when the
    // write is reported as failed.
    if (m_swap) SwapRow();
    if (written != m_width || !flushed) {
        Common::Report({"actually_written == m_width", 149, kStreamSource, "FlushRow"},
                       "Write of %u bytes to raster file failed", static_cast<UInt32>(RowBytes()));
    }
    if (m_file_length < end) m_file_length = end;
    ::fseeko(mp_file, static_cast<off_t>(start), SEEK_SET);
}

std::FILE* PlatformFileOpen(const UString& path) {
    FlexStringStream<128u> name;
    path.ConvertToUtf8(name);
    // Tried first because "w+" would empty an existing file and lose the rows to compose onto.
    std::FILE* file = std::fopen(name.c_str(), "r+be");
    if (!file) {
        path.ConvertToUtf8(name);
        file = std::fopen(name.c_str(), "w+be");
    }
    if (!file) {
        Common::ReportText({"fstream", __LINE__, kStreamSource, "PlatformFileOpen"},
                           "Unable to open file for raster output");
    }
    return file;
}

std::unique_ptr<RasterOutputStreamRGBA> OpenRasterOutputStream(const UString& path, UInt32 width, UInt32 height,
                                                               bool swap) {
    return std::make_unique<RasterOutputStreamRGBA>(PlatformFileOpen(path), width, height, swap);
}

}  // namespace kzr::PDF
