/*
 * Collects the bytes written into the filter in one vector and, at Flush, runs the LZMA SDK's
 * encoder over the whole of it. Process empties the filter's window into that vector. Flush takes
 * the last window the same way, then Encode sends the property header and the coded data through
 * Streams, whose callbacks copy out of the vector and into the sink's windows. m_finished is set
 * before encoding starts, so a second Flush does nothing, whether or not the first one succeeded.
 */
#include "Filters/LZMAEncode.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include <lzma/LzmaEnc.h>

#include "Common/Exception.h"

namespace kzr::Filters {

// What was written so far; the SDK reads it back through the callback.
struct LZMAEncode::Input {
    std::vector<unsigned char> bytes;
};

namespace {

void* SdkAlloc(void*, std::size_t size) { return size ? std::malloc(size) : nullptr; }
void SdkFree(void*, void* address) { std::free(address); }

// The SDK is C: nothing may unwind through it. The callbacks keep the first
// failure here and report a short count, and the caller rethrows it.
struct Streams;
// Each interface record comes first in its adapter, so the pointer the SDK
// hands back to a callback is the adapter's own address.
struct InAdapter {
    ISeqInStream vt;
    Streams* owner;
};
struct OutAdapter {
    ISeqOutStream vt;
    Streams* owner;
};

struct Streams {
    InAdapter in;
    OutAdapter out;
    const unsigned char* next = nullptr;
    std::size_t left = 0;
    Filter* sink = nullptr;
    std::exception_ptr failure;

    // Both adapters keep this object's address, so a Streams must stay where it was built: a
    // copy's callbacks would still work on the original.
    Streams() : in{{&Read}, this}, out{{&Write}, this} {}

    // Hands out at most what is left; a count of 0 with SZ_OK is how the SDK learns that the input
    // has ended. With 10 bytes left, a request for 4096 gets 10 and the next one gets 0.
    static SRes Read(void* p, void* buf, std::size_t* size) {
        Streams& s = *static_cast<InAdapter*>(p)->owner;
        const std::size_t n = *size < s.left ? *size : s.left;
        if (n) std::memcpy(buf, s.next, n);
        s.next += n;
        s.left -= n;
        *size = n;
        return SZ_OK;
    }

    // Spreads one block over as many sink windows as it takes: 10000 bytes into windows of 4096 go
    // out as 4096, 4096 and 1808. A count below size tells the SDK that writing failed.
    static std::size_t Write(void* p, const void* buf, std::size_t size) {
        Streams& s = *static_cast<OutAdapter*>(p)->owner;
        const unsigned char* from = static_cast<const unsigned char*>(buf);
        std::size_t done = 0;
        try {
            while (done < size) {
                const UInt64 space = s.sink ? s.sink->Size() : 0;
                if (space == 0) {
                    Common::ReportText(KZR_SITE("avail_out != 0", "Flush"), "The attached stream is corrupt");
                }
                const std::size_t take = space < size - done ? static_cast<std::size_t>(space) : size - done;
                std::memcpy(s.sink->Begin(), from + done, take);
                s.sink->Consume(take);
                done += take;
            }
        } catch (...) {
            if (!s.failure) s.failure = std::current_exception();
        }
        return done;
    }
};

static_assert(std::is_standard_layout<InAdapter>::value && std::is_standard_layout<OutAdapter>::value,
              "the callbacks cast the interface's address to its adapter");

[[noreturn]] void RaiseBadAlloc(const char* function, UInt64 size) {
    Common::ReportText<Common::BadAllocException>(KZR_SITE("allocated_array == 0", function), "Bad Allocation",
                                                  static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
}

}  // namespace

LZMAEncode::LZMAEncode(FilterPtr sink, int level, UInt64 buf_size)
    : BufFilter(std::move(sink), buf_size, false),
      m_input(std::make_unique<Input>()),
      m_level(level < 0 ? 0 : (level > 9 ? 9 : level)) {}

LZMAEncode::~LZMAEncode() = default;

UInt64 LZMAEncode::Process() {
    if (m_finished) return 0;
    const UInt64 pending = static_cast<UInt64>(mp_begin - mp_buf_begin);
    if (pending) {
        std::vector<unsigned char>& bytes = m_input->bytes;
        const UInt64 held = bytes.size();
        // Comparing with the room that remains cannot wrap, as held + pending could.
        if (pending > bytes.max_size() - held) RaiseBadAlloc("Process", held);
        try {
            bytes.insert(bytes.end(), mp_buf_begin, mp_begin);
        } catch (const std::bad_alloc&) {
            m_finished = true;
            RaiseBadAlloc("Process", held + pending);
        }
    }
    return m_buf_size;
}

void LZMAEncode::Flush() {
    if (m_finished) return;
    // The last window may be only partly filled. Process moves it, and resetting mp_begin keeps
    // the same bytes from counting as pending again.
    m_size = Process();
    mp_begin = mp_buf_begin;
    // Whatever happens below, the stream cannot be continued.
    m_finished = true;
    m_size = 0;
    Encode();
    std::vector<unsigned char>().swap(m_input->bytes);
    m_attached_filter->Flush();
}

void LZMAEncode::Encode() {
    KZR_VERIFY(m_attached_filter != nullptr, "The LZMA encoder has no sink");
    ISzAlloc alloc = {&SdkAlloc, &SdkFree};
    // Destroys the encoder on every way out, exceptions included; alloc is declared before it and
    // so still exists when the destructor runs.
    struct Handle {
        CLzmaEncHandle h;
        ISzAlloc* alloc;
        ~Handle() {
            if (h) LzmaEnc_Destroy(h, alloc, alloc);
        }
    } enc{LzmaEnc_Create(&alloc), &alloc};
    if (!enc.h) RaiseBadAlloc("Flush", 0);

    const std::vector<unsigned char>& bytes = m_input->bytes;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = m_level;
    // A dictionary no larger than the data: the decoder sizes its memory by it.
    const std::size_t n = bytes.size();
    // Clamped rather than cast: an input of 2^32 + 10 bytes would otherwise count as 10 and get a
    // far too small dictionary.
    props.reduceSize = n < std::numeric_limits<UInt32>::max() ? static_cast<UInt32>(n)
                                                              : std::numeric_limits<UInt32>::max();
    // The format stores no length, so the marker is what tells a decoder where the data stops.
    props.writeEndMark = 1;
    props.numThreads = 1;
    KZR_VERIFY(LzmaEnc_SetProps(enc.h, &props) == SZ_OK, "Bad LZMA encoder settings (level %d)", m_level);

    Streams s;
    s.next = bytes.data();
    s.left = n;
    s.sink = m_attached_filter.get();

    Byte header[LZMA_PROPS_SIZE];
    SizeT header_size = LZMA_PROPS_SIZE;
    KZR_VERIFY(LzmaEnc_WriteProperties(enc.h, header, &header_size) == SZ_OK && header_size == LZMA_PROPS_SIZE,
               "The LZMA encoder gave no properties");
    Streams::Write(&s.out, header, header_size);
    if (s.failure) std::rethrow_exception(s.failure);

    const SRes res = LzmaEnc_Encode(enc.h, &s.out.vt, &s.in.vt, nullptr, &alloc, &alloc);
    // A failed Write also makes the SDK return an error code; the stored exception is checked
    // first because it holds the real cause.
    if (s.failure) std::rethrow_exception(s.failure);
    if (res == SZ_ERROR_MEM) RaiseBadAlloc("Flush", n);
    if (res != SZ_OK) {
        Common::ReportText(KZR_SITE("res == SZ_OK", "Flush"), "Error encoding an LZMA stream", res);
    }
}

}  // namespace kzr::Filters
