#include "ZIP/ZIPEncode.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

#include <openssl/rand.h>
#include <zlib.h>

#include "Common/Exception.h"
#include "Filters/AES.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters::zipencode {

namespace {

static_assert(sizeof(z_stream) <= 112 && alignof(z_stream) <= 8, "the writer holds z_stream in place");

z_stream& Z(unsigned char* storage) { return *std::launder(reinterpret_cast<z_stream*>(storage)); }

constexpr UInt32 kLocalSignature = 0x04034B50;
constexpr UInt32 kCentralSignature = 0x02014B50;
constexpr UInt32 kZip64EndSignature = 0x06064B50;
constexpr UInt32 kZip64LocatorSignature = 0x07064B50;
constexpr UInt32 kEndSignature = 0x06054B50;
constexpr UInt32 kDescriptorSignature = 0x08074B50;
constexpr UInt64 kMax16 = 0xFFFF;
constexpr UInt64 kMax32 = 0xFFFFFFFF;
constexpr UInt64 kLocalHeaderSize = 30;
constexpr UInt64 kCentralHeaderSize = 46;
// Deflate output of an encrypted entry passes through here on its way to the cipher.
constexpr std::size_t kCipherScratch = 4096;

uInt Clip(UInt64 n) { return n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n); }

int ClampLevel(int level) { return level < 0 ? Z_DEFAULT_COMPRESSION : std::min(level, 9); }

}  // namespace

ZIPEncode::ZIPEncode(Filter* output)
    : BufFilter(nullptr, kBufferSize, false), m_output(output) {
    z_stream* zs = new (m_zstream) z_stream;
    std::memset(zs, 0, sizeof *zs);
}

ZIPEncode::~ZIPEncode() {
    AbandonDeferred();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
    EndDeflate();
    Z(m_zstream).~z_stream();
    if (m_key) std::memset(m_key.get(), 0, sizeof *m_key);
}

void ZIPEncode::AttachFilter(FilterPtr filter) {
    AbandonDeferred();
    m_failed = nullptr;
    m_handed = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held_peak = 0;
    }
    if (filter.get() == m_output) {
        // Already the output: from now on it is owned.
        if (!m_output_owned && filter) m_attached_filter = std::move(filter);
        (void)filter.release();
    } else {
        // An output that is not ours is only let go, never destroyed.
        if (!m_output_owned) (void)m_attached_filter.release();
        m_attached_filter = std::move(filter);
        m_output = m_attached_filter.get();
    }
    m_output_owned = m_output != nullptr;
    m_header.AttachFilter(nullptr);
}

FilterPtr ZIPEncode::ReleaseAttachedFilter() {
    AbandonDeferred();
    m_header.AttachFilter(nullptr);
    m_output = nullptr;
    const bool owned = m_output_owned;
    m_output_owned = false;
    if (!owned) {
        (void)m_attached_filter.release();
        return nullptr;
    }
    return std::move(m_attached_filter);
}

void ZIPEncode::SetMethod(int method) {
    if (method != 0 && method != 8) Common::ReportText(KZR_SITE("false", "SetMethod"),
                                                       "The compression method is not supported");
    if (method == 8 && m_level == 0) m_level = Z_DEFAULT_COMPRESSION;
    m_method = method;
}

void ZIPEncode::SetArchiveComment(const std::string& comment) {
    KZR_VERIFY(comment.size() <= kMax16, "The archive comment is longer than 65535 bytes");
    m_archive_comment = comment;
}

void ZIPEncode::SetDeflateLevel(int level) { m_level = ClampLevel(level); }

void ZIPEncode::SetBackgroundDeflate(bool on) { m_background = on; }

void ZIPEncode::SetBackgroundThreads(int threads, UInt64 start_after) {
    m_threads_wanted = std::max(threads, 1);
    m_threads_after = start_after;
}

void ZIPEncode::SetBackgroundLimit(UInt64 bytes) { m_held_limit = std::max<UInt64>(bytes, 1); }

UInt64 ZIPEncode::BackgroundPeak() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held_peak;
}

// A deflate state of the threads', reset for each entry rather than made
// again: the same stream as a fresh one without its 256 KiB each time.
struct ZIPEncode::DeflateState {
    z_stream zs;
    int level = 0;
    bool live = false;  // made without failing

    DeflateState() { std::memset(&zs, 0, sizeof zs); }
    ~DeflateState() {
        if (live) deflateEnd(&zs);
    }
    DeflateState(const DeflateState&) = delete;
    DeflateState& operator=(const DeflateState&) = delete;

    void Start(int entry_level) {
        if (live && level == entry_level && deflateReset(&zs) == Z_OK) return;
        if (live) deflateEnd(&zs);
        std::memset(&zs, 0, sizeof zs);
        // A failure shows as an error on the first deflate call.
        live = deflateInit2(&zs, entry_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        level = entry_level;
    }
};

// An entry deflated apart. The thread running it (one at a time) owns the
// state and the chunk being filled; the rest is under the writer's mutex,
// but for `index`, `size` and the written-out fields, which only the
// caller's thread touches.
struct ZIPEncode::Deferred {
    std::size_t index = 0;  // in m_entries
    int level = -1;
    UInt64 size = 0;  // uncompressed, once ended
    std::deque<Batch> batches;
    std::vector<Chunk> out;  // deflated, not written out yet
    UInt32 crc = 0;          // of the batches deflated
    bool ended = false;      // no more batches come
    bool dropped = false;    // ended without finishing the stream
    bool cancelled = false;  // nothing more is done with it
    bool queued = false;
    bool running = false;
    bool done = false;
    std::exception_ptr error;
    // The runner's:
    std::unique_ptr<DeflateState> state;
    Chunk chunk;
    UInt64 chunk_hint = 0;
    bool started = false;
    // The caller's:
    bool header_written = false;
    bool header_final = false;
};

void ZIPEncode::HandOver(const unsigned char* data, UInt64 size) {
    if (m_batch.bytes.capacity() == 0) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spare.empty()) {
                m_batch.bytes = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        m_batch.bytes.reserve(static_cast<std::size_t>(kBackgroundBatchBytes + kBufferSize));
    }
    m_batch.bytes.insert(m_batch.bytes.end(), data, data + size);
    m_batch.pieces.push_back(static_cast<UInt32>(size));
    if (m_batch.bytes.size() >= kBackgroundBatchBytes) Submit(false);
}

void ZIPEncode::Submit(bool last) {
    const std::shared_ptr<Deferred>& d = m_open_deferred;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_batch.pieces.empty()) {
            m_handed += m_batch.bytes.size();
            m_held += m_batch.bytes.size();
            m_held_peak = std::max(m_held_peak, m_held);
            d->batches.push_back(std::move(m_batch));
        }
        m_batch = Batch();
        if (last) d->ended = true;
        if (!d->queued && !d->running && !d->done && (!d->batches.empty() || d->ended)) {
            d->queued = true;
            m_ready.push_back(d);
        }
    }
    m_work.notify_one();
    if (m_handed >= m_threads_after) StartThreads();
    WriteDeferred(Drain::kBound);
}

void ZIPEncode::StartThreads() {
    if (!m_threads.empty() || m_threads_wanted < 1) return;
    for (int i = 0; i < m_threads_wanted; ++i) {
        try {
            m_threads.emplace_back([this] { ThreadLoop(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    // No thread at all: the caller runs the entries when it waits for them.
    if (m_threads.empty()) m_threads_wanted = 0;
}

void ZIPEncode::ThreadLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stop || !m_ready.empty(); });
        if (m_stop) return;
        RunNext(lock);
    }
}

void ZIPEncode::RunNext(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<Deferred> d = std::move(m_ready.front());
    m_ready.pop_front();
    d->queued = false;
    d->running = true;
    while (!d->cancelled && !d->error) {
        std::vector<Chunk> made;
        std::exception_ptr error;
        if (!d->state && !m_states.empty()) {
            d->state = std::move(m_states.back());
            m_states.pop_back();
        }
        if (!d->batches.empty()) {
            Batch batch = std::move(d->batches.front());
            d->batches.pop_front();
            lock.unlock();
            try {
                DeflateBatch(*d, batch, made);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_held -= batch.bytes.size();
            batch.bytes.clear();
            if (m_spare.size() < 4) m_spare.push_back(std::move(batch.bytes));
        } else if (d->ended) {
            lock.unlock();
            try {
                if (!d->dropped) {
                    if (!d->state) d->state = std::make_unique<DeflateState>();
                    if (!d->started) d->state->Start(d->level);
                    d->started = true;
                    DeflateInto(*d, nullptr, 0, Z_FINISH, "FlateFinish", made);
                }
                if (d->chunk.size) made.push_back(std::move(d->chunk));
                d->chunk = Chunk();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            d->done = true;
        } else {
            break;
        }
        for (Chunk& c : made) {
            m_held += c.size;
            d->out.push_back(std::move(c));
        }
        m_held_peak = std::max(m_held_peak, m_held);
        if (error) d->error = error;
        if (d->done) break;
        // A caller past the bound writes out what came.
        m_progress.notify_all();
    }
    if (d->cancelled || d->error) {
        for (const Batch& b : d->batches) m_held -= b.bytes.size();
        d->batches.clear();
        d->done = true;
        d->state.reset();  // it may be mid-stream or broken
    }
    if (d->done && d->state) m_states.push_back(std::move(d->state));
    d->running = false;
    m_progress.notify_all();
}

// The deflate calls Process would have made, piece by piece.
void ZIPEncode::DeflateBatch(Deferred& d, const Batch& batch, std::vector<Chunk>& made) {
    if (!d.state) d.state = std::make_unique<DeflateState>();
    if (!d.started) d.state->Start(d.level);
    d.started = true;
    d.crc = static_cast<UInt32>(crc32(d.crc, batch.bytes.data(), static_cast<uInt>(batch.bytes.size())));
    d.chunk_hint = std::max<UInt64>(deflateBound(&d.state->zs, static_cast<uLong>(batch.bytes.size())), 1);
    const unsigned char* at = batch.bytes.data();
    for (const UInt32 n : batch.pieces) {
        DeflateInto(d, at, n, Z_NO_FLUSH, "Process", made);
        at += n;
    }
}

// Deflate into the entry's chunks; full ones go to `made`.
void ZIPEncode::DeflateInto(Deferred& d, const unsigned char* input, UInt64 size, int flush, const char* function,
                            std::vector<Chunk>& made) {
    z_stream& zs = d.state->zs;
    for (;;) {
        Chunk& c = d.chunk;
        if (c.size == c.capacity) {
            if (c.capacity) made.push_back(std::move(c));
            c = Chunk();
            c.capacity = std::min<UInt64>(std::max<UInt64>(d.chunk_hint, 64), kBackgroundBatchBytes);
            c.bytes.reset(new unsigned char[static_cast<std::size_t>(c.capacity)]);
        }
        const uInt take = Clip(size);
        zs.next_in = const_cast<unsigned char*>(input);
        zs.avail_in = take;
        zs.next_out = c.bytes.get() + c.size;
        zs.avail_out = static_cast<uInt>(c.capacity - c.size);
        const int result = deflate(&zs, flush);
        c.size = static_cast<UInt64>(zs.next_out - c.bytes.get());
        const UInt64 used = take - zs.avail_in;
        input += used;
        size -= used;
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return;
            if (result != Z_OK)
                Common::ReportText(KZR_SITE("result == Z_STREAM_END", function), "Error encoding a Flate stream");
        } else {
            if (result != Z_OK) Common::ReportText(KZR_SITE("false", function), "Error encoding a Flate stream");
            if (size == 0) return;
        }
    }
}

void ZIPEncode::WriteChunks(const std::vector<Chunk>& chunks) {
    BindHeaderWriter();  // nothing of ours may sit in the output's window
    for (const Chunk& c : chunks) {
        UInt64 at = 0;
        while (at < c.size) {
            const UInt64 n = std::min(OutputRoom("Process"), c.size - at);
            std::memcpy(m_output->Begin(), c.bytes.get() + at, static_cast<std::size_t>(n));
            m_output->Consume(n);
            at += n;
        }
    }
}

void ZIPEncode::WriteDeferred(Drain drain) {
    if (m_failed) std::rethrow_exception(m_failed);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Without threads the entries deflate here.
    if (m_threads.empty() && drain != Drain::kReady)
        while (!m_ready.empty()) RunNext(lock);
    while (!m_deferred.empty()) {
        const std::shared_ptr<Deferred> d = m_deferred.front();
        const bool over = m_held > m_held_limit;
        if (!d->done) {
            if (drain == Drain::kReady || (drain == Drain::kBound && !over)) return;
            const bool stuck = !d->queued && !d->running && d->batches.empty() && !d->ended;
            // Within the bound an entry is written out once done, its header
            // then written once; past it, what it has is written now.
            if (stuck || (d->header_written ? d->out.empty() : !over)) {
                if (stuck) return;  // the open entry, with all it was given written
                if (!m_ready.empty())
                    RunNext(lock);
                else
                    m_progress.wait(lock);
                continue;
            }
        }
        const bool done = d->done;
        std::vector<Chunk> out = std::move(d->out);
        d->out.clear();
        const std::exception_ptr error = d->error;
        UInt64 bytes = 0;
        for (const Chunk& c : out) bytes += c.size;
        lock.unlock();
        try {
            if (error) std::rethrow_exception(error);
            CentralDirEntry& e = m_entries[d->index];
            if (!d->header_written) {
                BindHeaderWriter();
                e.SetLocalHeaderOffset(static_cast<UInt64>(m_output->Tell()));
                if (done && !d->dropped && d->size < kMax32 && bytes < kMax32) {
                    // Known already: the header is written as it ends up.
                    e.SetCRC(d->crc);
                    e.SetUncompressedSize(d->size);
                    e.SetCompressedSize(bytes);
                    d->header_final = true;
                }
                WriteLocalHeader(e, false);
                m_header.Commit();
                d->header_written = true;
            }
            WriteChunks(out);
            if (done && !d->dropped && !d->header_final) {
                BindHeaderWriter();
                m_header.Flush();
                FinishLocalHeader(e, d->crc, d->size, static_cast<UInt64>(m_output->Tell()));
            }
        } catch (...) {
            m_failed = std::current_exception();
            lock.lock();
            m_held -= bytes;
            lock.unlock();
            throw;
        }
        out.clear();
        lock.lock();
        m_held -= bytes;
        if (done) m_deferred.pop_front();
    }
}

void ZIPEncode::AbandonDeferred() noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<Deferred>& d : m_deferred) {
        d->cancelled = true;
        for (const Batch& b : d->batches) m_held -= b.bytes.size();
        d->batches.clear();
        for (const Chunk& c : d->out) m_held -= c.size;
        d->out.clear();
    }
    m_ready.clear();
    m_progress.wait(lock, [this] {
        for (const std::shared_ptr<Deferred>& d : m_deferred)
            if (d->running) return false;
        return true;
    });
    m_deferred.clear();
    m_held = 0;
    lock.unlock();
    m_open_deferred.reset();
    m_batch = Batch();
}

void ZIPEncode::BindHeaderWriter() {
    // Committed, and bound afresh: the output may have been flushed from
    // outside since the last write (a writer flushing its whole chain), and
    // a window kept across that would point into a buffer that moved on.
    m_header.Commit();
    m_header.AttachFilter(m_output);
}

void ZIPEncode::EndDeflate() {
    if (m_deflate_live) {
        deflateEnd(&Z(m_zstream));
        m_deflate_live = false;
    }
    m_deflate_reusable = false;
}

void ZIPEncode::BeginEntry(const CentralDirEntry& entry) {
    if (m_entry_open) EndEntry();
    KZR_VERIFY(m_output != nullptr, "The ZIP writer has no output");
    // Headers would otherwise land in an input filter's bytes.
    if (m_output->IsInputFilter())
        Common::ReportText(KZR_SITE("!m_attached_filter->IsInputFilter()", "BeginEntry"),
                           "The attached filter is not an output filter");
    // The 16-bit length fields would otherwise disagree with the bytes written.
    KZR_VERIFY(entry.GetName().size() <= kMax16, "The entry name is longer than 65535 bytes");
    KZR_VERIFY(entry.GetExtraField().size() <= kMax16, "The extra field is longer than 65535 bytes");
    KZR_VERIFY(entry.GetComment().size() <= kMax16, "The entry comment is longer than 65535 bytes");

    if (m_failed) std::rethrow_exception(m_failed);
    const bool apart = m_background && m_password.empty() && m_method == 8;
    // Written in place, an entry follows every one deflated apart.
    if (!apart) WriteDeferred(Drain::kAll);

    CentralDirEntry e = entry;

    if (apart) {
        // Its offset, CRC and sizes come when it is written out.
        e.SetMethod(8);
        m_entries.push_back(std::move(e));
        auto d = std::make_shared<Deferred>();
        d->index = m_entries.size() - 1;
        d->level = m_level;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_deferred.push_back(d);
        }
        m_open_deferred = std::move(d);
        ResetBuffer();
        m_current_method = 8;
        m_crc = 0;
        m_entry_open = true;
        return;
    }

    if (!m_password.empty()) {
        // Byte i: i | password byte i | name byte (length - 16 + i), so that the
        // name's last 16 bytes line up with the key's end.
        const std::string& name = e.GetName();
        UInt8 key[16];
        for (int i = 0; i < 16; ++i) {
            UInt8 b = static_cast<UInt8>(i);
            if (m_password.size() > static_cast<std::size_t>(i)) b |= static_cast<UInt8>(m_password[i]);
            const Int64 at = static_cast<Int64>(name.size()) - 16 + i;
            if (at >= 0) b |= static_cast<UInt8>(name[static_cast<std::size_t>(at)]);
            key[i] = b;
        }
        if (!m_key) m_key = std::make_unique<AESEncryptContext>();
        AESEncryptKey128(key, *m_key);
        std::memset(key, 0, sizeof key);
        m_iv_written = false;
        m_pending_count = 0;
    }

    BindHeaderWriter();
    e.SetLocalHeaderOffset(static_cast<UInt64>(m_output->Tell()));
    e.SetMethod(static_cast<UInt16>(m_method));
    WriteLocalHeader(e, false);
    m_header.Flush();
    m_entries.push_back(std::move(e));

    ResetBuffer();
    m_current_method = m_method;
    if (m_current_method == 8) {
        z_stream& zs = Z(m_zstream);
        // The state of the last entry is reset rather than freed and made
        // again: the same stream as a fresh one, without allocating and
        // faulting in its 256 KiB for every part.
        if (!m_deflate_reusable || m_deflate_level != m_level || deflateReset(&zs) != Z_OK) {
            EndDeflate();
            std::memset(&zs, 0, sizeof zs);
            // Initialisation failures show as errors on the first deflate call.
            m_deflate_reusable = deflateInit2(&zs, m_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
            m_deflate_level = m_level;
            m_deflate_live = true;
        }
    }
    m_crc = static_cast<UInt32>(crc32(0, nullptr, 0));
    m_entry_open = true;
}

void ZIPEncode::WriteLocalHeader(const CentralDirEntry& e, bool descriptor) {
    const std::string name = e.GetName();
    const std::vector<UInt8> extra = e.GetExtraField();
    m_header.WriteUInt32LE(kLocalSignature);
    m_header.WriteUInt16LE(e.GetVersionNeeded());
    m_header.WriteUInt16LE(e.GetGeneralPurposeFlags());
    m_header.WriteUInt16LE(e.GetMethod());
    m_header.WriteUInt16LE(static_cast<UInt16>(e.GetDosDateTime()));
    m_header.WriteUInt16LE(static_cast<UInt16>(e.GetDosDateTime() >> 16));
    // With a data descriptor these are 0; it and the directory hold them.
    m_header.WriteUInt32LE(descriptor ? 0 : e.GetCRC());
    m_header.WriteUInt32LE(descriptor ? 0 : static_cast<UInt32>(e.GetCompressedSize()));
    m_header.WriteUInt32LE(descriptor ? 0 : static_cast<UInt32>(e.GetUncompressedSize()));
    m_header.WriteUInt16LE(e.GetNameLength());
    m_header.WriteUInt16LE(e.GetExtraFieldLength());
    m_header.WriteBuffer(name.data(), name.size());
    if (!extra.empty()) m_header.WriteBuffer(extra.data(), extra.size());
}

void ZIPEncode::WriteCentralHeader(const CentralDirEntry& e) {
    const std::string name = e.GetName();
    const std::vector<UInt8> extra = e.GetExtraField();
    const std::string comment = e.GetComment();
    m_header.WriteUInt32LE(kCentralSignature);
    m_header.WriteUInt16LE(e.GetVersionMadeBy());
    m_header.WriteUInt16LE(e.GetVersionNeeded());
    m_header.WriteUInt16LE(e.GetGeneralPurposeFlags());
    m_header.WriteUInt16LE(e.GetMethod());
    m_header.WriteUInt16LE(static_cast<UInt16>(e.GetDosDateTime()));
    m_header.WriteUInt16LE(static_cast<UInt16>(e.GetDosDateTime() >> 16));
    m_header.WriteUInt32LE(e.GetCRC());
    m_header.WriteUInt32LE(static_cast<UInt32>(e.GetCompressedSize()));
    m_header.WriteUInt32LE(static_cast<UInt32>(e.GetUncompressedSize()));
    m_header.WriteUInt16LE(e.GetNameLength());
    m_header.WriteUInt16LE(e.GetExtraFieldLength());
    m_header.WriteUInt16LE(e.GetCommentLength());
    m_header.WriteUInt16LE(e.GetDiskNumberStart());
    m_header.WriteUInt16LE(e.GetInternalAttributes());
    m_header.WriteUInt32LE(e.GetExternalAttributes());
    m_header.WriteUInt32LE(static_cast<UInt32>(e.GetLocalHeaderOffset()));
    m_header.WriteBuffer(name.data(), name.size());
    if (!extra.empty()) m_header.WriteBuffer(extra.data(), extra.size());
    m_header.WriteBuffer(comment.data(), comment.size());
}

void ZIPEncode::WriteIVIfNeeded() {
    if (m_iv_written) return;
    Filters::EnsureOpenSSLProviders();
    if (RAND_bytes(m_chain, sizeof m_chain) != 1) KZR_FAIL("No random bytes for the IV of an encrypted entry");
    BindHeaderWriter();
    m_header.WriteBuffer(m_chain, sizeof m_chain);
    m_header.Commit();
    m_iv_written = true;
}

void ZIPEncode::WriteEncrypted(unsigned char* data, UInt64 size) {
    BindHeaderWriter();
    // Complete the pending block first.
    if (m_pending_count) {
        const UInt64 take = std::min<UInt64>(16 - m_pending_count, size);
        std::memcpy(m_pending + m_pending_count, data, take);
        m_pending_count += static_cast<unsigned>(take);
        data += take;
        size -= take;
        if (m_pending_count < 16) return;
        KZR_VERIFY(AESCbcEncrypt(m_pending, m_pending, 16, m_chain, *m_key) == 0, "AES encryption failed");
        m_header.WriteBuffer(m_pending, 16);
        m_pending_count = 0;
    }
    // Whole blocks in place, a bounded piece at a time (the length is 32-bit).
    while (size >= 16) {
        const UInt64 piece = std::min<UInt64>(size & ~UInt64{15}, 1u << 20);
        KZR_VERIFY(AESCbcEncrypt(data, data, static_cast<Int32>(piece), m_chain, *m_key) == 0,
                   "AES encryption failed");
        m_header.WriteBuffer(data, piece);
        data += piece;
        size -= piece;
    }
    std::memcpy(m_pending, data, size);
    m_pending_count = static_cast<unsigned>(size);
    m_header.Commit();
}

void ZIPEncode::WritePaddedLastBlock() {
    const unsigned char pad = static_cast<unsigned char>(16 - m_pending_count);
    std::memset(m_pending + m_pending_count, pad, pad);
    KZR_VERIFY(AESCbcEncrypt(m_pending, m_pending, 16, m_chain, *m_key) == 0, "AES encryption failed");
    BindHeaderWriter();
    m_header.WriteBuffer(m_pending, 16);
    m_header.Commit();
    m_pending_count = 0;
}

UInt64 ZIPEncode::OutputRoom(const char* function) {
    if (m_output->IsInputFilter())
        Common::ReportText(KZR_SITE("!m_attached_filter->IsInputFilter()", function),
                           "The attached filter is not an output filter");
    const UInt64 room = m_output->Size();
    if (room == 0) Common::ReportText(KZR_SITE("avail_out != 0", function), "The attached stream is corrupt");
    return room;
}

// Runs deflate over the input (none with Z_FINISH) until it has taken it all
// (Z_NO_FLUSH) or ended the stream (Z_FINISH). Without a password deflate
// writes straight into the output's window; with one, through the cipher.
void ZIPEncode::Deflate(const unsigned char* input, UInt64 size, int flush, const char* function) {
    z_stream& zs = Z(m_zstream);
    const bool encrypt = !m_password.empty();
    unsigned char scratch[kCipherScratch];
    if (!encrypt) BindHeaderWriter();  // nothing of ours may sit in the output's window
    for (;;) {
        const uInt take = Clip(size);
        unsigned char* window;
        UInt64 room;
        if (encrypt) {
            window = scratch;
            room = sizeof scratch;
        } else {
            room = OutputRoom(function);
            window = m_output->Begin();
        }
        zs.next_in = const_cast<unsigned char*>(input);
        zs.avail_in = take;
        zs.next_out = window;
        zs.avail_out = Clip(room);
        const int result = deflate(&zs, flush);
        const UInt64 written = static_cast<UInt64>(zs.next_out - window);
        const UInt64 used = take - zs.avail_in;
        input += used;
        size -= used;
        if (encrypt)
            WriteEncrypted(scratch, written);
        else
            m_output->Consume(written);
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return;
            if (result != Z_OK)
                Common::ReportText(KZR_SITE("result == Z_STREAM_END", function), "Error encoding a Flate stream");
        } else {
            if (result != Z_OK) Common::ReportText(KZR_SITE("false", function), "Error encoding a Flate stream");
            if (size == 0) return;
        }
    }
}

UInt64 ZIPEncode::Process() {
    if (!m_entry_open) return 0;
    WriteIVIfNeeded();
    unsigned char* const input = mp_buf_begin;
    const UInt64 size = static_cast<UInt64>(mp_begin - mp_buf_begin);
    if (size != 0) {
        // The CRC first: encryption below works in place on the buffer.
        if (m_password.empty() && !m_open_deferred)
            m_crc = static_cast<UInt32>(crc32(m_crc, input, static_cast<uInt>(size)));
        if (m_open_deferred) {
            // Its CRC is taken where it deflates.
            HandOver(input, size);
        } else if (m_current_method == 8) {
            Deflate(input, size, Z_NO_FLUSH, "Process");
        } else if (m_password.empty()) {
            BindHeaderWriter();
            m_header.WriteBuffer(input, size);
            m_header.Commit();
        } else {
            WriteEncrypted(input, size);
        }
    }
    mp_begin = mp_buf_begin;
    m_size = m_buf_size;
    return m_buf_size;
}

void ZIPEncode::FlateFinish() {
    Process();
    WriteIVIfNeeded();
    Deflate(nullptr, 0, Z_FINISH, "FlateFinish");
    if (!m_password.empty()) WritePaddedLastBlock();
    BindHeaderWriter();
    m_header.Flush();
}

void ZIPEncode::CompleteData() {
    if (m_current_method == 8) {
        FlateFinish();
    } else {
        Process();
        if (!m_password.empty()) WritePaddedLastBlock();
        BindHeaderWriter();
        m_header.Flush();
    }
}

void ZIPEncode::EndEntry() {
    if (!m_entry_open) return;
    if (m_open_deferred) {
        Process();
        m_open_deferred->size = Count();
        Submit(true);
        m_open_deferred.reset();
        m_entry_open = false;
        WriteDeferred(Drain::kReady);
        return;
    }
    CompleteData();
    m_entry_open = false;
    BindHeaderWriter();
    FinishLocalHeader(m_entries.back(), m_crc, Count(), static_cast<UInt64>(m_output->Tell()));
}

void ZIPEncode::FinishLocalHeader(CentralDirEntry& e, UInt32 crc, UInt64 size, UInt64 end) {
    e.SetCRC(crc);
    e.SetUncompressedSize(size);
    e.SetCompressedSize(end - e.GetLocalHeaderOffset() -
                        (kLocalHeaderSize + e.GetNameLength() + e.GetExtraFieldLength()));
    // The local header has no room for a ZIP64 field, and readers take a
    // stored entry's length from it: sizes beyond 32 bits go into a ZIP64
    // data descriptor after the data, announced by flag bit 3.
    const bool descriptor = e.GetUncompressedSize() >= kMax32 || e.GetCompressedSize() >= kMax32;
    if (descriptor) {
        m_header.WriteUInt32LE(kDescriptorSignature);
        m_header.WriteUInt32LE(e.GetCRC());
        m_header.WriteUInt64LE(e.GetCompressedSize());
        m_header.WriteUInt64LE(e.GetUncompressedSize());
        m_header.Flush();
        m_header.Commit();
        end = static_cast<UInt64>(m_output->Tell());
        e.SetGeneralPurposeFlags(static_cast<UInt16>(e.GetGeneralPurposeFlags() | 8));
    }
    m_output->Seek(static_cast<Int64>(e.GetLocalHeaderOffset()), e_begin);
    m_header.AttachFilter(m_output);
    WriteLocalHeader(e, descriptor);
    m_header.Flush();
    m_header.Commit();
    m_output->Seek(static_cast<Int64>(end), e_begin);
    m_header.AttachFilter(m_output);
}

void ZIPEncode::CloseEntry() {
    if (m_entry_open) EndEntry();
}

void ZIPEncode::DiscardEntry() {
    if (m_open_deferred) {
        // What it was given is deflated and written out, as in place,
        // unless the archive failed: then it is only forgotten.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open_deferred->dropped = true;
        }
        ResetBuffer();
        m_entry_open = false;
        if (!m_failed) {
            try {
                Submit(true);
                WriteDeferred(Drain::kAll);
            } catch (...) {
                if (!m_failed) m_failed = std::current_exception();
            }
        }
        m_open_deferred.reset();
    } else if (!m_entry_open && !m_failed) {
        // The last completed entry may not be out yet.
        try {
            WriteDeferred(Drain::kAll);
        } catch (...) {
            if (!m_failed) m_failed = std::current_exception();
        }
    }
    if (m_failed) {
        if (m_entry_open) {
            m_entry_open = false;
            EndDeflate();
            m_pending_count = 0;
            m_iv_written = true;
            ResetBuffer();
        }
        if (!m_entries.empty()) m_entries.pop_back();
        AbandonDeferred();
        return;
    }
    if (m_entry_open) {
        // The dropped data is never read: stop here rather than finish it,
        // so that an entry that failed on its output can still be dropped.
        m_entry_open = false;
        EndDeflate();
        m_pending_count = 0;
        m_iv_written = true;
        ResetBuffer();
    }
    if (m_entries.empty() || !m_output) return;
    // Whatever the dropped entry left in the output's window is part of what
    // lies beyond the archive now.
    m_header.AttachFilter(m_output);
    m_high_water_mark = std::max(m_high_water_mark, static_cast<UInt64>(m_output->Tell()));
    m_output->Seek(static_cast<Int64>(m_entries.back().GetLocalHeaderOffset()), e_begin);
    m_entries.pop_back();
}

UInt64 ZIPEncode::Finish() {
    if (!m_output) return 0;
    if (m_entry_open) EndEntry();
    WriteDeferred(Drain::kAll);
    BindHeaderWriter();
    const UInt64 cd_offset = static_cast<UInt64>(m_output->Tell());
    UInt64 cd_size = 0;
    for (CentralDirEntry& e : m_entries) {
        e.AddZip64ExtraField();
        WriteCentralHeader(e);
        cd_size += kCentralHeaderSize + e.GetNameLength() + e.GetExtraFieldLength() + e.GetCommentLength();
    }
    const UInt64 count = m_entries.size();
    // 0xFFFF and 0xFFFFFFFF mark values that moved to the ZIP64 record, so a
    // field may hold them only through it.
    const bool zip64 = cd_offset >= kMax32 || cd_size >= kMax32 || count >= kMax16;
    UInt16 disk = 0, cd_disk = 0, entries_here = static_cast<UInt16>(count), entries_total = entries_here;
    UInt32 cd_size32 = static_cast<UInt32>(cd_size), cd_offset32 = static_cast<UInt32>(cd_offset);
    if (zip64) {
        m_header.Commit();
        const UInt64 record_offset = static_cast<UInt64>(m_output->Tell());
        m_header.WriteUInt32LE(kZip64EndSignature);
        m_header.WriteUInt64LE(44);
        m_header.WriteUInt16LE(45);
        m_header.WriteUInt16LE(45);
        m_header.WriteUInt32LE(0);
        m_header.WriteUInt32LE(0);
        m_header.WriteUInt64LE(count);
        m_header.WriteUInt64LE(count);
        m_header.WriteUInt64LE(cd_size);
        m_header.WriteUInt64LE(cd_offset);
        m_header.WriteUInt32LE(kZip64LocatorSignature);
        m_header.WriteUInt32LE(0);
        m_header.WriteUInt64LE(record_offset);
        m_header.WriteUInt32LE(1);
        disk = cd_disk = entries_here = entries_total = 0xFFFF;
        cd_size32 = cd_offset32 = 0xFFFFFFFF;
    }
    m_header.WriteUInt32LE(kEndSignature);
    m_header.WriteUInt16LE(disk);
    m_header.WriteUInt16LE(cd_disk);
    m_header.WriteUInt16LE(entries_here);
    m_header.WriteUInt16LE(entries_total);
    m_header.WriteUInt32LE(cd_size32);
    m_header.WriteUInt32LE(cd_offset32);
    m_header.WriteUInt16LE(static_cast<UInt16>(m_archive_comment.size()));
    m_header.WriteBuffer(m_archive_comment.data(), m_archive_comment.size());
    m_header.Flush();
    m_header.Commit();
    const UInt64 end = static_cast<UInt64>(m_output->Tell());
    const UInt64 result = end < m_high_water_mark ? end : 0;
    m_high_water_mark = 0;
    m_entries.clear();
    m_archive_comment.clear();
    return result;
}

}  // namespace kzr::Filters::zipencode
