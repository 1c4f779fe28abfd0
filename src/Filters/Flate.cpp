#include "Filters/Flate.h"

#include <climits>
#include <cstdlib>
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

// The encoder's state is five blocks of up to 64 KB. Documents make many
// small streams (an appearance each), and taking fresh blocks from the heap
// for each, and touching their pages anew, cost more than deflating a few
// hundred bytes. Released blocks are kept per thread for the next encoder;
// zlib sets up what it reads, so a kept block deflates the same as a new one.
class DeflateBlocks {
public:
    static constexpr std::size_t kKept = 10;
    // Ahead of each block: its size, keeping zlib's blocks 16-byte aligned.
    static constexpr std::size_t kHeader = 16;

    ~DeflateBlocks() {
        t_blocks = nullptr;
        for (std::size_t i = 0; i < m_count; ++i) std::free(m_blocks[i]);
    }

    static voidpf Allocate(voidpf, uInt items, uInt size) {
        const std::size_t bytes = std::size_t{items} * size;
        if (DeflateBlocks* kept = Current()) {
            for (std::size_t i = 0; i < kept->m_count; ++i) {
                unsigned char* block = kept->m_blocks[i];
                if (SizeOf(block) != bytes) continue;
                kept->m_blocks[i] = kept->m_blocks[--kept->m_count];
                return block + kHeader;
            }
        }
        auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
        if (!block) return Z_NULL;
        std::memcpy(block, &bytes, sizeof bytes);
        return block + kHeader;
    }

    static void Release(voidpf, voidpf address) {
        if (!address) return;
        unsigned char* block = static_cast<unsigned char*>(address) - kHeader;
        DeflateBlocks* kept = Current();
        if (kept && kept->m_count < kKept) {
            kept->m_blocks[kept->m_count++] = block;
        } else {
            std::free(block);
        }
    }

private:
    static std::size_t SizeOf(const unsigned char* block) {
        std::size_t bytes;
        std::memcpy(&bytes, block, sizeof bytes);
        return bytes;
    }
    // Null once the thread's store is gone (an encoder destroyed later in
    // the thread's exit frees its blocks).
    static DeflateBlocks* Current() {
        static thread_local DeflateBlocks store;
        return t_blocks;
    }
    DeflateBlocks() { t_blocks = this; }

    static inline thread_local DeflateBlocks* t_blocks = nullptr;
    unsigned char* m_blocks[kKept] = {};
    std::size_t m_count = 0;
};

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
    zs->zalloc = &DeflateBlocks::Allocate;
    zs->zfree = &DeflateBlocks::Release;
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
