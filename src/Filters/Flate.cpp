#include "Filters/Flate.h"

#include <climits>
#include <cstring>
#include <new>

#include <zlib.h>

#include "Common/Exception.h"

namespace kzr::Filters {

namespace {

static_assert(sizeof(z_stream) <= 112 && alignof(z_stream) <= 8, "the filters hold z_stream in place");

z_stream& Z(unsigned char* storage) { return *std::launder(reinterpret_cast<z_stream*>(storage)); }

// zlib counts in unsigned int; larger windows are used a piece at a time.
uInt Clip(UInt64 n) { return n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n); }

}  // namespace

FlateDecode::FlateDecode(FilterPtr source, UInt64 buf_size, bool raw) : BufFilter(std::move(source), buf_size) {
    z_stream* zs = new (m_zstream) z_stream;
    std::memset(zs, 0, sizeof *zs);
    // A failed initialisation shows as an error on the first inflate call,
    // which ends the stream with the corruption warning.
    if (raw)
        (void)inflateInit2(zs, -15);
    else
        (void)inflateInit(zs);
}

FlateDecode::~FlateDecode() {
    inflateEnd(&Z(m_zstream));
    Z(m_zstream).~z_stream();
}

UInt64 FlateDecode::Process() {
    if (m_ended || m_buf_size == 0) return 0;
    z_stream& zs = Z(m_zstream);
    unsigned char* out = mp_buf_begin;
    UInt64 room = m_buf_size;
    Filter* source = m_attached_filter.get();
    for (;;) {
        const UInt64 available = source ? source->Size() : 0;
        if (available == 0) {
            // The source ran dry: let zlib deliver what its state still holds.
            zs.next_in = nullptr;
            zs.avail_in = 0;
            zs.next_out = out;
            zs.avail_out = Clip(room);
            const int result = inflate(&zs, Z_FINISH);
            const UInt64 produced = static_cast<UInt64>(zs.next_out - out);
            out += produced;
            room -= produced;
            // A full window may hide more pending output: ask again next time.
            if (room != 0 || result == Z_STREAM_END || produced == 0) m_ended = true;
            return static_cast<UInt64>(out - mp_buf_begin);
        }
        unsigned char* const in = source->Begin();
        zs.next_in = in;
        zs.avail_in = Clip(available);
        zs.next_out = out;
        zs.avail_out = Clip(room);
        const int result = inflate(&zs, Z_NO_FLUSH);
        source->Consume(static_cast<UInt64>(zs.next_in - in));
        const UInt64 produced = static_cast<UInt64>(zs.next_out - out);
        out += produced;
        room -= produced;
        if (result == Z_STREAM_END) {
            m_ended = true;
            return static_cast<UInt64>(out - mp_buf_begin);
        }
        if (result != Z_OK) {
            KZR_WARN("result == Z_OK", "Flate stream is corrupt.");
            m_ended = true;
            return static_cast<UInt64>(out - mp_buf_begin);
        }
        if (room == 0) return m_buf_size;
    }
}

FlateEncode::FlateEncode(FilterPtr sink, int level, UInt64 buf_size, bool raw, bool tune)
    : BufFilter(std::move(sink), buf_size, false), m_level(level < 0 ? Z_DEFAULT_COMPRESSION : (level > 9 ? 9 : level)) {
    z_stream* zs = new (m_zstream) z_stream;
    std::memset(zs, 0, sizeof *zs);
    // A failed initialisation shows as an error on the first deflate call.
    if (raw)
        (void)deflateInit2(zs, m_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    else
        (void)deflateInit(zs, m_level);
    (void)tune;
}

FlateEncode::~FlateEncode() {
    deflateEnd(&Z(m_zstream));
    Z(m_zstream).~z_stream();
}

UInt64 FlateEncode::Process() {
    if (m_finished) return 0;
    if (mp_begin == mp_buf_begin) return m_buf_size;
    z_stream& zs = Z(m_zstream);
    unsigned char* in = mp_buf_begin;
    UInt64 left = static_cast<UInt64>(mp_begin - mp_buf_begin);
    Filter* sink = m_attached_filter.get();
    while (left != 0) {
        const UInt64 space = sink ? sink->Size() : 0;
        if (space == 0) {
            Common::ReportText(KZR_SITE("avail_out != 0", "Process"), "The attached stream is corrupt");
        }
        const uInt take = Clip(left);
        unsigned char* const window = sink->Begin();
        zs.next_in = in;
        zs.avail_in = take;
        zs.next_out = window;
        zs.avail_out = Clip(space);
        const int result = deflate(&zs, Z_NO_FLUSH);
        if (result != Z_OK) {
            Common::ReportText(KZR_SITE("false", "Process"), "Error encoding a Flate stream");
        }
        sink->Consume(static_cast<UInt64>(zs.next_out - window));
        const UInt64 used = take - zs.avail_in;
        in += used;
        left -= used;
    }
    return m_buf_size;
}

void FlateEncode::Flush() {
    if (m_finished) return;
    m_size = Process();
    mp_begin = mp_buf_begin;
    z_stream& zs = Z(m_zstream);
    Filter* sink = m_attached_filter.get();
    int result;
    do {
        const UInt64 space = sink ? sink->Size() : 0;
        if (space == 0) {
            Common::ReportText(KZR_SITE("avail_out != 0", "Flush"), "The attached stream is corrupt");
        }
        unsigned char* const window = sink->Begin();
        zs.next_in = nullptr;
        zs.avail_in = 0;
        zs.next_out = window;
        zs.avail_out = Clip(space);
        result = deflate(&zs, Z_FINISH);
        sink->Consume(static_cast<UInt64>(zs.next_out - window));
    } while (result == Z_OK);
    if (result != Z_STREAM_END) {
        Common::ReportText(KZR_SITE("result == Z_STREAM_END", "Flush"), "Error encoding a Flate stream");
    }
    m_finished = true;
    // The stream is complete: later writes find no room instead of being dropped.
    m_size = 0;
    sink->Flush();
}

}  // namespace kzr::Filters
