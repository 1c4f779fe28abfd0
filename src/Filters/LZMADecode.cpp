#include "Filters/LZMADecode.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include <lzma/LzmaDec.h>

#include "Common/Allocators.h"
#include "Common/Exception.h"
#include "Filters/FilterLimits.h"

namespace kzr::Filters {

// The decoder with the glue that routes the SDK's allocations to our
// allocator. The glue is the first member, so the pointer the SDK hands back
// to the callbacks is the state's own address.
struct LZMADecode::State {
    ISzAlloc glue;
    BasicAllocator* allocator;
    CLzmaDec decoder;
    bool allocated;

    static void* Alloc(void* p, std::size_t size) {
        if (size == 0) return nullptr;
        return static_cast<State*>(p)->allocator->Allocate(size, __FILE__, __LINE__);
    }
    static void Free(void* p, void* address) {
        if (address) static_cast<State*>(p)->allocator->Deallocate(address, __FILE__, __LINE__);
    }
};

LZMADecode::LZMADecode(FilterPtr source, UInt64 buf_size, BasicAllocator* allocator)
    : BufFilter(std::move(source), buf_size), m_allocator(allocator ? allocator : &Mallocator::Instance()) {}

LZMADecode::~LZMADecode() {
    if (m_state && m_state->allocated) LzmaDec_Free(&m_state->decoder, &m_state->glue);
}

void LZMADecode::Start() {
    // The property bytes may straddle the source's windows.
    unsigned char props[LZMA_PROPS_SIZE];
    unsigned avail = 0;
    while (avail < LZMA_PROPS_SIZE && m_attached_filter) {
        const UInt64 ready = m_attached_filter->Size();
        if (ready == 0) break;
        const unsigned char* begin = m_attached_filter->Begin();
        const unsigned take = static_cast<unsigned>(ready < LZMA_PROPS_SIZE - avail ? ready : LZMA_PROPS_SIZE - avail);
        std::memcpy(props + avail, begin, take);
        m_attached_filter->Consume(take);
        avail += take;
    }
    if (!(avail >= 5)) {
        Common::ReportText(KZR_SITE("avail >= 5", "Process"), "Not enough data to get lzma properties");
    }
    const UInt64 dictionary = UInt64{props[1]} | UInt64{props[2]} << 8 | UInt64{props[3]} << 16 |
                              UInt64{props[4]} << 24;
    KZR_VERIFY(dictionary <= kMaxLZMADictionarySize,
               "lzma dictionary of %llu bytes exceeds the limit of %llu bytes",
               static_cast<unsigned long long>(dictionary), static_cast<unsigned long long>(kMaxLZMADictionarySize));

    static_assert(std::is_standard_layout<State>::value, "the callbacks cast the glue's address to the state");
    m_state.reset(new State{});
    m_state->glue.Alloc = &State::Alloc;
    m_state->glue.Free = &State::Free;
    m_state->allocator = m_allocator;
    m_state->allocated = false;
    LzmaDec_Construct(&m_state->decoder);
    const SRes res = LzmaDec_Allocate(&m_state->decoder, props, LZMA_PROPS_SIZE, &m_state->glue);
    if (res == SZ_ERROR_MEM) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("res == SZ_OK", "Process"), "Bad Allocation",
                                                      static_cast<int>(dictionary));
    }
    KZR_VERIFY(res == SZ_OK, "unsupported lzma properties byte 0x%02X", props[0]);
    m_state->allocated = true;
    LzmaDec_Init(&m_state->decoder);
}

UInt64 LZMADecode::Process() {
    if (m_end || !m_attached_filter) return 0;
    if (!m_state) Start();
    Filter& source = *m_attached_filter;
    unsigned char* out = mp_buf_begin;
    while (out != mp_buf_end) {
        const UInt64 ready = source.Size();
        // An empty window still needs a valid address for the SDK's copies.
        static const unsigned char kNothing = 0;
        const unsigned char* in = ready ? source.Begin() : &kNothing;
        SizeT in_len = static_cast<SizeT>(ready);
        SizeT out_len = static_cast<SizeT>(mp_buf_end - out);
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes res =
            LzmaDec_DecodeToBuf(&m_state->decoder, out, &out_len, in, &in_len, LZMA_FINISH_ANY, &status);
        source.Consume(in_len);
        out += out_len;
        if (!(res == SZ_OK)) {
            m_end = true;
            Common::ReportText(KZR_SITE("res == SZ_OK", "Process"), "error in lzma decoding process");
        }
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            m_end = true;
            break;
        }
        // No progress: the source is exhausted (the stream ends here, with or
        // without its end marker). A window that only fed the decoder's
        // lookahead made progress and is followed by the next one.
        if (in_len == 0 && out_len == 0) break;
    }
    return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace kzr::Filters
