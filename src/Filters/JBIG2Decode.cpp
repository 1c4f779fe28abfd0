#include "Filters/JBIG2Decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <jbig2.h>
}

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

namespace {

// The allocator jbig2dec gets: every block carries its size in front, so the
// bytes held at once can be kept within kMaxJBIG2Bytes; a size that does not
// fit, or passes the budget, is refused (jbig2dec then reports an error).
struct BudgetAllocator {
    Jbig2Allocator base;  // first: jbig2dec hands back its address
    std::uint64_t held = 0;
};

constexpr std::size_t kHeader = 16;  // keeps the blocks 16-byte aligned

BudgetAllocator& Budget(Jbig2Allocator* a) { return *reinterpret_cast<BudgetAllocator*>(a); }

void* Alloc(Jbig2Allocator* a, std::size_t size) {
    BudgetAllocator& b = Budget(a);
    if (size > kMaxJBIG2Bytes || b.held + size > kMaxJBIG2Bytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::calloc(1, size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    b.held += size;
    return block + kHeader;
}

void Free(Jbig2Allocator* a, void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    Budget(a).held -= size;
    std::free(block);
}

void* Realloc(Jbig2Allocator* a, void* p, std::size_t size) {
    if (!p) return Alloc(a, size);
    BudgetAllocator& b = Budget(a);
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > kMaxJBIG2Bytes || b.held - old + size > kMaxJBIG2Bytes) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    b.held = b.held - old + size;
    return grown + kHeader;
}

struct Messages {
    std::string fatal;
    bool warned = false;
};

void OnMessage(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    auto& m = *static_cast<Messages*>(data);
    if (severity == JBIG2_SEVERITY_FATAL && m.fatal.empty() && msg) m.fatal = msg;
    if (severity == JBIG2_SEVERITY_WARNING) m.warned = true;
}

// Appends everything the filter delivers.
void ReadAll(Filter* filter, std::vector<unsigned char>& out) {
    if (!filter) return;
    FilterReader reader(filter);
    constexpr UInt64 kStep = 2000;
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + kStep);
        const UInt64 n = reader.Read(out.data() + at, kStep);
        out.resize(at + static_cast<std::size_t>(n));
        if (n < kStep) break;
    }
}

// Walks the segment headers of an embedded stream. When the last segment
// says it holds more data than remains, its length is cut to what is there,
// so that jbig2dec decodes the part that arrived instead of waiting for the
// rest; answers whether that was needed. A segment of unknown length (which
// jbig2dec finds the end of itself) or a header cut short ends the walk.
bool CutLastSegmentToTheData(std::vector<unsigned char>& data) {
    const std::size_t n = data.size();
    std::size_t at = 0;
    auto u32 = [&](std::size_t i) {
        return (UInt32{data[i]} << 24) | (UInt32{data[i + 1]} << 16) | (UInt32{data[i + 2]} << 8) | data[i + 3];
    };
    while (at < n) {
        std::size_t p = at;
        if (n - p < 6) return false;
        const UInt32 number = u32(p);
        const unsigned flags = data[p + 4];
        p += 5;
        UInt64 referred = data[p] >> 5;
        if (referred == 7) {
            if (n - p < 4) return false;
            referred = u32(p) & 0x1FFFFFFF;
            p += 4 + (referred + 8) / 8;
        } else {
            p += 1;
        }
        const UInt64 number_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        const UInt64 header_rest = referred * number_size + ((flags & 0x40) ? 4 : 1) + 4;
        if (p > n || header_rest > n - p) return false;
        p += static_cast<std::size_t>(header_rest);
        const UInt32 length = u32(p - 4);
        if (length == 0xFFFFFFFF) return false;
        if (length > n - p) {
            const auto left = static_cast<UInt32>(n - p);
            for (int i = 0; i < 4; ++i) data[p - 4 + i] = static_cast<unsigned char>(left >> (24 - 8 * i));
            return true;
        }
        at = p + length;
    }
    return false;
}

}  // namespace

JBIG2Decode::JBIG2Decode(FilterPtr source, FilterPtr globals, UInt32 width, UInt32 height)
    : BufFilter(true), m_globals(std::move(globals)), m_width(width), m_height(height),
      m_row_length((UInt64{width} + 7) / 8), m_stride((m_row_length + 7) / 8 * 8) {
    m_attached_filter = std::move(source);
}

JBIG2Decode::~JBIG2Decode() = default;

void JBIG2Decode::Decode() {
    const Common::ReportSite site = KZR_SITE("m_dec_ok", "Process");
    std::vector<unsigned char> data;
    ReadAll(m_globals.get(), data);
    m_globals.reset();
    ReadAll(m_attached_filter.get(), data);

    const UInt64 bytes = m_stride * m_height;
    if (bytes == 0 || bytes > kMaxJBIG2Bytes) {
        Common::ReportText(site, "An error occurred while decoding JBIG2 stream");
    }
    m_bitmap.reset(new (std::nothrow) unsigned char[bytes]);
    if (!m_bitmap) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("allocated_array == 0", "Allocate(UInt32 num_bytes)"),
                                                      "Bad Allocation");
    }
    std::memset(m_bitmap.get(), 0, bytes);

    const bool cut = CutLastSegmentToTheData(data);

    BudgetAllocator allocator{{Alloc, Free, Realloc}, 0};
    Messages messages;
    Jbig2Ctx* ctx = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, OnMessage, &messages);
    if (!ctx) Common::ReportText(site, "An error occurred while decoding JBIG2 stream");
    // The globals' segments, then the page's, in one embedded stream.
    const bool complete = jbig2_data_in(ctx, data.data(), data.size()) >= 0;
    // Streams often end without an end-of-page segment.
    jbig2_complete_page(ctx);
    Jbig2Image* page = jbig2_page_out(ctx);
    if (page) {
        // jbig2dec's 1 is black; ours is white. Only the overlap is copied;
        // the rest of the bitmap stays white.
        const UInt64 rows = page->height < m_height ? page->height : m_height;
        const UInt64 copy = page->stride < m_row_length ? page->stride : m_row_length;
        for (UInt64 y = 0; y < rows; ++y) {
            std::memcpy(m_bitmap.get() + y * m_stride, page->data + y * page->stride, static_cast<std::size_t>(copy));
        }
        jbig2_release_page(ctx, page);
    }
    jbig2_ctx_free(ctx);
    if (!page) {
        if (!messages.fatal.empty()) {
            Common::Report(site, "An error occurred while decoding JBIG2 stream: %s", messages.fatal.c_str());
        }
        Common::ReportText(site, "An error occurred while decoding JBIG2 stream");
    }
    for (UInt64 i = 0; i < bytes; ++i) m_bitmap[i] = static_cast<unsigned char>(~m_bitmap[i]);
    if (cut) KZR_WARN("false", "JBIG2 data ends early");
    if (!complete || !messages.fatal.empty()) {
        KZR_WARN("false", "JBIG2 data is damaged: %s", messages.fatal.c_str());
    }
    m_decoded = true;
}

UInt64 JBIG2Decode::Process() {
    if (!m_decoded) {
        Decode();
        m_row = 0;
    } else if (m_row < m_height) {
        ++m_row;
    }
    if (m_row >= m_height) return 0;
    SetExternalBuffer(m_bitmap.get() + m_row * m_stride, m_row_length, 0);
    return m_row_length;
}

}  // namespace kzr::Filters
