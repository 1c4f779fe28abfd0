/*
 * Enciphers or deciphers a stream one buffer at a time: Process pulls source bytes through
 * FillFrom, transforms them in place and returns how many are ready. The cipher state (RC4 state,
 * CBC chaining value, held-back block) carries over from one call to the next, so buffers have to
 * be produced strictly in order. Where CreateInputIterator is defined here, it copies that state
 * together with the unread window and pairs it with a source iterator at the same position, so the
 * copy continues mid-stream.
 */
#include "Filters/CryptoFilter.h"

#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "Common/Exception.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters {

namespace {

// Moves bytes from the source's windows into [out, out + room); returns the
// number moved. Stops at the end of the source.
UInt64 FillFrom(Filter* source, unsigned char* out, UInt64 room) {
    // A missing source reads as an empty one, so Process still runs to a normal end without it.
    if (!source) return 0;
    UInt64 filled = 0;
    while (filled < room) {
        // Size is asked again on each turn because one window may be smaller than the room; 0 is
        // taken as the end of the source.
        const UInt64 available = source->Size();
        if (available == 0) break;
        const UInt64 n = available < room - filled ? available : room - filled;
        std::memcpy(out + filled, source->Begin(), static_cast<std::size_t>(n));
        // Comes after the copy, since the pointer from Begin may not outlast it.
        source->Consume(n);
        filled += n;
    }
    return filled;
}

// Consumes nothing, so Process can test for the last buffer without losing data.
bool SourceHasBytes(Filter* source) { return source && source->Size() != 0; }

// The source's own iterator at the source's position and count.
FilterPtr SourceIterator(Filter* source) {
    // Unlike FillFrom, this cannot treat a null source as empty: there is nothing to call for an
    // iterator, so it throws.
    KZR_VERIFY(source, "The filter has no source to iterate");
    FilterPtr it = source->CreateInputIterator();
    it->SetCount(source->Count());
    it->Seek(source->Tell(), e_begin);
    return it;
}

// Shared by the encrypting and decrypting filters, which pass their own pair of key expansion
// functions. A null key or a length such as 24 throws before the schedule is touched.
template <class Context>
void SetKeySchedule(const UInt8* key, UInt32 key_length, Context& schedule,
                    void (*key128)(const UInt8*, Context&), void (*key256)(const UInt8*, Context&)) {
    KZR_VERIFY(key && (key_length == 16 || key_length == 32), "AES key must be 16 or 32 bytes, not %u",
               key_length);
    if (key_length == 16)
        key128(key, schedule);
    else
        key256(key, schedule);
}

}  // namespace

// ---------------------------------------------------------------- RC4

CryptoFilter::CryptoFilter(FilterPtr source, const UInt8* key, Int32 key_length)
    : BufFilter(std::move(source), kCryptFilterBufferSize) {
    RC4SetKey(m_state, key, key_length);
}

// Serves CreateInputIterator: it takes a state that has already advanced, so the key stream goes
// on instead of restarting from the key.
CryptoFilter::CryptoFilter(FilterPtr source, const RC4State& state)
    : BufFilter(std::move(source), kCryptFilterBufferSize), m_state(state) {}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on an object that is about to
// die.
CryptoFilter::~CryptoFilter() { OPENSSL_cleanse(&m_state, sizeof m_state); }

void CryptoFilter::SetStreamLength(UInt64 n) {
    if (m_attached_filter) m_attached_filter->SetStreamLength(n);
}

// RC4 has no blocks or padding, so output length equals input length and a read of 0 bytes ends
// this filter too.
UInt64 CryptoFilter::Process() {
    const UInt64 n = FillFrom(m_attached_filter.get(), mp_buf_begin, m_buf_size);
    RC4Crypt(m_state, mp_buf_begin, mp_buf_begin, n);
    return n;
}

FilterPtr CryptoFilter::CreateInputIterator() {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<CryptoFilter> copy(new CryptoFilter(SourceIterator(m_attached_filter.get()), m_state));
    // The window bytes are already deciphered and the RC4 state is past them.
    std::memcpy(copy->mp_buf_begin, mp_begin, static_cast<std::size_t>(m_size));
    // The unread bytes now start at the front of the copy's own buffer, whatever offset they had
    // in this one.
    copy->mp_begin = copy->mp_buf_begin;
    copy->m_size = m_size;
    copy->m_count = m_count;
    return copy;
}

// ---------------------------------------------------------------- AES encryption

AESEncryptFilter::AESEncryptFilter(FilterPtr source, const UInt8* key, UInt32 key_length)
    : BufFilter(std::move(source), kCryptFilterBufferSize) {
    SetKeySchedule<AESEncryptContext>(key, key_length, m_schedule, AESEncryptKey128, AESEncryptKey256);
}

// Takes a schedule that is already expanded, so no key length is checked here.
AESEncryptFilter::AESEncryptFilter(FilterPtr source, const AESEncryptContext& schedule)
    : BufFilter(std::move(source), kCryptFilterBufferSize), m_schedule(schedule) {}

AESEncryptFilter::~AESEncryptFilter() {
    AESForgetKey(m_schedule);
    OPENSSL_cleanse(&m_schedule, sizeof m_schedule);
    OPENSSL_cleanse(m_chain, sizeof m_chain);
}

void AESEncryptFilter::SetStreamLength(UInt64 n) {
    if (m_attached_filter) m_attached_filter->SetStreamLength(n);
}

UInt64 AESEncryptFilter::Process() {
    if (m_finished) return 0;
    // The last 16 bytes stay free for the padding; with the IV in front the
    // data part of every buffer is a multiple of the block size (992 or 1008).
    UInt64 start = 0;
    UInt64 room = m_buf_size - kAESBlockSize;
    if (!m_iv_written) {
        EnsureOpenSSLProviders();
        KZR_VERIFY(RAND_bytes(m_chain, static_cast<int>(kAESBlockSize)) == 1,
                   "Could not obtain random bytes for the AES initialisation vector");
        // The IV serves twice: it stays in m_chain as the first chaining value and becomes the
        // first 16 bytes of output.
        std::memcpy(mp_buf_begin, m_chain, kAESBlockSize);
        m_iv_written = true;
        start = kAESBlockSize;
        room -= kAESBlockSize;
    }
    UInt64 data = FillFrom(m_attached_filter.get(), mp_buf_begin + start, room);
    // Looking ahead here lets data that ends exactly at the edge of the room get its padding in
    // this buffer, not in an extra call.
    if (!SourceHasBytes(m_attached_filter.get())) {
        m_finished = true;
        // Every earlier buffer carried a whole number of blocks, so this
        // buffer's remainder is the stream's. The pad is counted here rather
        // than from the source's Count, which need not start at 0.
        const UInt8 pad = static_cast<UInt8>(kAESBlockSize - data % kAESBlockSize);
        // With 5 bytes of data the pad is 11 bytes of value 11. With a full 992 in the first
        // buffer it is 16, and 16 + 992 + 16 fills the 1024 bytes exactly.
        std::memset(mp_buf_begin + start + data, pad, pad);
        data += pad;
    }
    // data <= 1024 and a multiple of 16: the call cannot refuse it.
    AESCbcEncrypt(mp_buf_begin + start, mp_buf_begin + start, static_cast<Int32>(data), m_chain, m_schedule);
    // In the first buffer start covers the IV, which goes out unencrypted ahead of the ciphertext.
    return start + data;
}

// ---------------------------------------------------------------- AES decryption

AESDecryptFilter::AESDecryptFilter(FilterPtr source, const UInt8* key, UInt32 key_length, const UInt8 iv[16])
    : BufFilter(std::move(source), kCryptFilterBufferSize) {
    SetKeySchedule<AESDecryptContext>(key, key_length, m_schedule, AESDecryptKey128, AESDecryptKey256);
    // The caller's array must hold 16 readable bytes; it is copied, so it need not outlive the
    // call.
    std::memcpy(m_chain, iv, kAESBlockSize);
}

AESDecryptFilter::AESDecryptFilter(FilterPtr source, const AESDecryptContext& schedule, const UInt8 iv[16])
    : BufFilter(std::move(source), kCryptFilterBufferSize), m_schedule(schedule) {
    std::memcpy(m_chain, iv, kAESBlockSize);
}

AESDecryptFilter::AESDecryptFilter(FilterPtr source, const AESDecryptFilter& other, CopyTag)
    : BufFilter(std::move(source), kCryptFilterBufferSize),
      m_schedule(other.m_schedule),
      m_finished(other.m_finished),
      m_block_held(other.m_block_held) {
    std::memcpy(m_chain, other.m_chain, kAESBlockSize);
    std::memcpy(m_held, other.m_held, kAESBlockSize);
}

AESDecryptFilter::~AESDecryptFilter() {
    AESForgetKey(m_schedule);
    OPENSSL_cleanse(&m_schedule, sizeof m_schedule);
    OPENSSL_cleanse(m_chain, sizeof m_chain);
    OPENSSL_cleanse(m_held, sizeof m_held);
}

void AESDecryptFilter::SetStreamLength(UInt64 n) {
    if (m_attached_filter) m_attached_filter->SetStreamLength(n);
}

UInt64 AESDecryptFilter::Process() {
    if (m_finished) return 0;
    UInt64 used = 0;
    if (m_block_held) {
        // The held block is already plaintext, so it goes in front and decryption begins behind
        // it, at fresh.
        std::memcpy(mp_buf_begin, m_held, kAESBlockSize);
        m_block_held = false;
        used = kAESBlockSize;
    }
    // A full read is 1024 bytes, or 1008 behind a held block; both are multiples of 16.
    const UInt64 dec_len = FillFrom(m_attached_filter.get(), mp_buf_begin + used, m_buf_size - used);
    unsigned char* fresh = mp_buf_begin + used;
    used += dec_len;
    if (dec_len >= kAESBlockSize && dec_len % kAESBlockSize == 0) {
        AESCbcDecrypt(fresh, fresh, static_cast<Int32>(dec_len), m_chain, m_schedule);
    } else {
        // Only the end of a stream can be cut like this; its bytes stay as read.
        Common::Warn({"dec_len>=16 && (dec_len%16)==0", 190, __FILE__, "Process"},
                              "AESDecryptFilter: Stream length not divisible by 16.");
    }

    // With 2048 bytes of ciphertext, the first two calls each deliver 1008 bytes and hold 16. The
    // third joins the held block to the last 16 bytes and strips the padding from those 32.
    if (used == m_buf_size && SourceHasBytes(m_attached_filter.get())) {
        // The last block may be padding: deliver it only once more data follows.
        used -= kAESBlockSize;
        std::memcpy(m_held, mp_buf_begin + used, kAESBlockSize);
        m_block_held = true;
        return used;
    }

    m_finished = true;
    // Has to precede the pad lookup, which would otherwise index before the buffer.
    if (used == 0) {
        Common::Warn({"false", 204, __FILE__, "Process"}, "next_out-1 < mp_buf_begin");
        return 0;
    }
    const UInt8 pad = mp_buf_begin[used - 1];
    // For 32 bytes, a last byte of 5 delivers 27 and a last byte of 20 is refused. The test
    // against used keeps the unsigned subtraction from wrapping when a cut tail holds, say, 3
    // bytes ending in 9.
    if (pad <= kAESBlockSize && pad <= used) return used - pad;
    Common::Warn({"false", 210, __FILE__, "Process"}, "Incorrect number of padding bytes.");
    return 0;
}

// The held block must be copied because it has left the source but has not been delivered, so the
// source iterator cannot supply it again.
FilterPtr AESDecryptFilter::CreateInputIterator() {
    std::unique_ptr<AESDecryptFilter> copy(
        new AESDecryptFilter(SourceIterator(m_attached_filter.get()), *this, CopyTag{}));
    std::memcpy(copy->mp_buf_begin, mp_begin, static_cast<std::size_t>(m_size));
    copy->mp_begin = copy->mp_buf_begin;
    copy->m_size = m_size;
    copy->m_count = m_count;
    return copy;
}

FilterPtr MakeAESDecryptFilter(FilterPtr source, const UInt8* key, UInt32 key_length) {
    UInt8 iv[kAESBlockSize] = {};
    // Must run before the move below, which leaves source null.
    FillFrom(source.get(), iv, kAESBlockSize);
    return FilterPtr(new AESDecryptFilter(std::move(source), key, key_length, iv));
}

}  // namespace kzr::Filters
