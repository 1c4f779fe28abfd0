#include "Filters/JBIG2Decode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include <jbig2.h>
}

#include "Common/Exception.h"
#include "Filters/CCITTFaxEncode.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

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

// One segment of an embedded stream: where its parts lie, and the header's
// fields.
struct Segment {
    std::size_t header = 0;       // offset of the segment number
    std::size_t referred_at = 0;  // offset of the referred-to count
    std::size_t data = 0;         // offset of the data
    UInt32 number = 0;
    unsigned type = 0;
    UInt32 page = 0;
    UInt32 length = 0;  // as the header says; 0xFFFFFFFF: unknown
    std::vector<UInt32> referred;
};

UInt32 U32At(const std::vector<unsigned char>& d, std::size_t i) {
    return (UInt32{d[i]} << 24) | (UInt32{d[i + 1]} << 16) | (UInt32{d[i + 2]} << 8) | d[i + 3];
}

// Segments referring to more than this many others are walked over, not
// listed with their references.
constexpr UInt64 kMaxListedReferences = 64;

// The segments of an embedded stream, in order. The walk ends at a header
// cut short, at a segment of unknown length (jbig2dec finds its end itself)
// and at a segment whose data runs past the end, which is listed last with
// `cut` set.
std::vector<Segment> Segments(const std::vector<unsigned char>& d, bool& cut) {
    std::vector<Segment> out;
    cut = false;
    const std::size_t n = d.size();
    std::size_t at = 0;
    while (at < n && n - at >= 6) {
        Segment s;
        s.header = at;
        s.number = U32At(d, at);
        const unsigned flags = d[at + 4];
        s.type = flags & 0x3F;
        std::size_t p = at + 5;
        s.referred_at = p;
        UInt64 count = d[p] >> 5;
        if (count == 7) {
            if (n - p < 4) break;
            count = U32At(d, p) & 0x1FFFFFFF;
            p += 4 + (count + 8) / 8;
        } else {
            p += 1;
        }
        const UInt64 number_size = s.number <= 256 ? 1 : s.number <= 65536 ? 2 : 4;
        const UInt64 page_size = (flags & 0x40) ? 4 : 1;
        const UInt64 rest = count * number_size + page_size + 4;
        if (p > n || rest > n - p) break;
        for (UInt64 i = 0; i < count && count <= kMaxListedReferences; ++i) {
            UInt32 v = 0;
            for (UInt64 k = 0; k < number_size; ++k) v = (v << 8) | d[p + i * number_size + k];
            s.referred.push_back(v);
        }
        p += static_cast<std::size_t>(count * number_size);
        s.page = page_size == 4 ? U32At(d, p) : d[p];
        p += static_cast<std::size_t>(page_size);
        s.length = U32At(d, p);
        s.data = p + 4;
        out.push_back(s);
        if (s.length == 0xFFFFFFFF) break;
        if (s.length > n - s.data) {
            cut = true;
            break;
        }
        at = s.data + s.length;
    }
    return out;
}

// When the last segment says it holds more data than remains, its length is
// cut to what is there, so that jbig2dec decodes the part that arrived
// instead of waiting for the rest; answers whether that was needed.
bool CutLastSegmentToTheData(std::vector<unsigned char>& data) {
    bool cut = false;
    const std::vector<Segment> segments = Segments(data, cut);
    if (!cut) return false;
    const Segment& last = segments.back();
    const auto left = static_cast<UInt32>(data.size() - last.data);
    for (int i = 0; i < 4; ++i) data[last.data - 4 + i] = static_cast<unsigned char>(left >> (24 - 8 * i));
    return true;
}

constexpr std::size_t kRegionInfoBytes = 17;
constexpr unsigned char kReplace = 4;

// A region segment whose data is all there, with its region information
// and at least one byte after it.
bool IsWholeRegion(const std::vector<unsigned char>& d, const Segment& s) {
    return s.length != 0xFFFFFFFF && s.length > kRegionInfoBytes && s.length <= d.size() - s.data;
}

void PutU32(std::vector<unsigned char>& out, UInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// A segment header without referred-to segments: flags holds the type and
// the page association size bit.
void PutHeader(std::vector<unsigned char>& out, UInt32 number, unsigned flags, unsigned retain, UInt32 page,
               UInt32 length) {
    PutU32(out, number);
    out.push_back(static_cast<unsigned char>(flags));
    out.push_back(static_cast<unsigned char>(retain & 1));
    if (flags & 0x40) {
        PutU32(out, page);
    } else {
        out.push_back(static_cast<unsigned char>(page));
    }
    PutU32(out, length);
}

// A region segment's data moved to (0, 0) of a page of its own, replacing
// what is there.
void PutAtOrigin(std::vector<unsigned char>& out, const std::vector<unsigned char>& d, const Segment& s) {
    const std::size_t at = out.size();
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(s.data),
               d.begin() + static_cast<std::ptrdiff_t>(s.data + s.length));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + 8), out.begin() + static_cast<std::ptrdiff_t>(at + 16), 0);
    out[at + 16] = static_cast<unsigned char>((out[at + 16] & ~7u) | kReplace);
}

// What the refinement region makes of the intermediate generic region it
// refers to, as rows of (width + 7) / 8 bytes, 1 black: both decoded by
// jbig2dec on a page of the refinement's size where they lie at its
// origin. Empty when jbig2dec fails on them.
std::vector<unsigned char> DecodeRefinement(const std::vector<unsigned char>& d, const Segment& generic,
                                            const Segment& refinement, UInt32 width, UInt32 height) {
    std::vector<unsigned char> page;
    PutHeader(page, 0, 48, 0, 1, 19);
    PutU32(page, width);
    PutU32(page, height);
    PutU32(page, 0);
    PutU32(page, 0);
    page.insert(page.end(), {0, 0, 0});
    PutHeader(page, 1, 38, 0, 1, generic.length);
    PutAtOrigin(page, d, generic);
    PutHeader(page, 2, refinement.type, 0, 1, refinement.length);
    PutAtOrigin(page, d, refinement);
    PutHeader(page, 3, 49, 0, 1, 0);

    std::vector<unsigned char> rows;
    BudgetAllocator allocator{{Alloc, Free, Realloc}, 0};
    Messages messages;
    Jbig2Ctx* ctx = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, OnMessage, &messages);
    if (!ctx) return rows;
    const bool decoded = jbig2_data_in(ctx, page.data(), page.size()) >= 0;
    jbig2_complete_page(ctx);
    if (Jbig2Image* image = jbig2_page_out(ctx)) {
        const std::size_t row = (std::size_t{width} + 7) / 8;
        if (decoded && messages.fatal.empty() && image->width == width && image->height == height) {
            rows.resize(row * height);
            for (UInt32 y = 0; y < height; ++y)
                std::memcpy(rows.data() + y * row, image->data + std::size_t{y} * image->stride, row);
        }
        jbig2_release_page(ctx, image);
    }
    jbig2_ctx_free(ctx);
    return rows;
}

// Rows of one bit a pixel (1 black) as T.6, a generic region's MMR data.
std::vector<unsigned char> Mmr(const std::vector<unsigned char>& rows, UInt32 width) {
    auto sink = std::make_unique<MemoryFilter>(rows.size() / 4 + 64, false);
    MemoryFilter* coded = sink.get();
    CCITTFaxEncode encoder(std::move(sink), static_cast<int>(width));
    FilterWriter writer(&encoder);
    writer.WriteBuffer(rows.data(), rows.size());
    writer.Flush();
    return std::vector<unsigned char>(coded->GetBuffer(), coded->GetBuffer() + coded->Count());
}

// jbig2dec does not decode intermediate generic regions (type 36). Their
// use with refinement, a generic region refined by the immediate
// refinement region after it, is decoded apart (on a page of their own) and
// put back as the immediate generic region it gives, MMR coded in the
// refinement's place with its position and operator; the generic region
// itself goes. Any other use is left for jbig2dec to report.
// tests/Filters/JBIG2DecodeTest.cpp: RefinedIntermediateRegion.
void DecodeRefinedIntermediateRegions(std::vector<unsigned char>& d) {
    bool cut = false;
    const std::vector<Segment> segments = Segments(d, cut);
    std::unordered_map<UInt32, std::size_t> intermediate;  // first type 36 segment of each number
    std::unordered_map<UInt32, UInt64> references;         // how often each number is referred to
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].type == 36) intermediate.emplace(segments[i].number, i);
        for (UInt32 n : segments[i].referred) ++references[n];
    }
    // Per segment: dropped, or replaced by these bytes.
    std::vector<bool> dropped(segments.size());
    std::vector<std::vector<unsigned char>> replaced(segments.size());
    bool changed = false;
    for (std::size_t r = 0; r < segments.size(); ++r) {
        const Segment& refinement = segments[r];
        if ((refinement.type != 42 && refinement.type != 43) || refinement.referred.size() != 1 ||
            !IsWholeRegion(d, refinement)) {
            continue;
        }
        const auto found = intermediate.find(refinement.referred[0]);
        if (found == intermediate.end() || found->second > r || references[refinement.referred[0]] != 1) continue;
        const Segment& generic = segments[found->second];
        if (generic.page != refinement.page || !generic.referred.empty() || !IsWholeRegion(d, generic)) continue;
        const UInt32 width = U32At(d, refinement.data), height = U32At(d, refinement.data + 4);
        // The MMR coder's rows are as wide as a fax row may be.
        if (width == 0 || height == 0 || width > static_cast<UInt32>(kMaxCCITTColumns)) continue;
        const std::vector<unsigned char> rows = DecodeRefinement(d, generic, refinement, width, height);
        if (rows.empty()) continue;
        const std::vector<unsigned char> coded = Mmr(rows, width);
        std::vector<unsigned char> data(d.begin() + static_cast<std::ptrdiff_t>(refinement.data),
                                        d.begin() + static_cast<std::ptrdiff_t>(refinement.data + kRegionInfoBytes));
        data.push_back(1);  // MMR
        data.insert(data.end(), coded.begin(), coded.end());
        const unsigned flags = (d[refinement.header + 4] & 0xC0u) | (refinement.type == 43 ? 39u : 38u);
        std::vector<unsigned char>& out = replaced[r];
        PutHeader(out, refinement.number, flags, d[refinement.referred_at], refinement.page,
                  static_cast<UInt32>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        dropped[found->second] = true;
        changed = true;
    }
    if (!changed) return;
    std::vector<unsigned char> out;
    out.reserve(d.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (!dropped[i] && replaced[i].empty()) continue;
        const Segment& s = segments[i];
        out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(from),
                   d.begin() + static_cast<std::ptrdiff_t>(s.header));
        out.insert(out.end(), replaced[i].begin(), replaced[i].end());
        from = s.data + s.length;
    }
    out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(from), d.end());
    d = std::move(out);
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
    DecodeRefinedIntermediateRegions(data);

    BudgetAllocator allocator{{Alloc, Free, Realloc}, 0};
    Messages messages;
    Jbig2Ctx* ctx = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, OnMessage, &messages);
    if (!ctx) Common::ReportText(site, "An error occurred while decoding JBIG2 stream");
    // The globals' segments, then the page's, in one embedded stream.
    const bool complete = jbig2_data_in(ctx, data.data(), data.size()) >= 0;
    // A page its end-of-page segment closed was whole before any later
    // failure; otherwise close it here, since streams often end without one.
    Jbig2Image* page = jbig2_page_out(ctx);
    const bool closed = page != nullptr;
    if (!page) {
        jbig2_complete_page(ctx);
        page = jbig2_page_out(ctx);
    }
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
    // A segment jbig2dec cannot decode loses what it holds: the image fails
    // rather than coming out white where it should not. Only a page closed
    // before the failure, or data that ends early, keeps its page.
    if (!page || (!messages.fatal.empty() && !cut && !closed)) {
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
