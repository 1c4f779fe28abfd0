/*
 * Holds image parts as lists of byte runs and encoding jobs, and copies them to the inner writer
 * in the order they were begun. Bytes written to a held part pass through the sink to Append, and
 * deferred PNG rows go to Defer, which queues a job or shares an earlier one. Worker threads touch
 * only the queue and the jobs; the calling thread alone uses the inner writer, the held parts and
 * the reuse table. Finish has to be called at the end, because destruction does not write what is
 * still held.
 */
#include "Tesselink/OrderedParts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>

#include "Common/Exception.h"
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "Filters/MemoryFilter.h"
#include "Filters/SHA256Hasher.h"
#include "Tesselink/TesselinkResources.h"

namespace kzr::tesselink {
namespace {

constexpr UInt64 kSinkBuffer = 64 * 1024;
// As many as the toolkit's task pool has (which this layer cannot see).
constexpr unsigned kDefaultEncodeWorkers = 4;
// A writer made with 0 workers until its first encoding.
constexpr int kWorkersUnread = -1;

std::atomic<int> g_encode_workers{0};

// The parts the package stores as they are: only their bytes are held, so
// holding them changes nothing of what the package writes.
bool IsStoredPart(const std::string& name) {
    // The extension is looked for anywhere in the name, not only at its end, and in lower case
    // only.
    return name.find(".png") != std::string::npos || name.find(".jpg") != std::string::npos ||
           name.find(".tif") != std::string::npos;
}

// Rows longer than this are digested by OpenSSL where our own SHA-256 runs
// without the processor's instructions: past it OpenSSL's speed outweighs
// loading it. Both give the same digest.
constexpr UInt64 kOwnDigestLimit = 256 * 1024;

// Every setting and every row byte, in pieces to `update`.
template <class Update>
void DigestKey(const Filters::PngRows& rows, Update&& update) {
    // Takes the raw bytes of a value, so it suits plain scalars but not structures with padding or
    // pointers.
    const auto value = [&update](const auto& v) { update(&v, sizeof v); };
    const auto bytes = [&](const std::vector<unsigned char>& b) {
        // The length goes first so that neighbouring arrays cannot blur: 3 palette bytes and 1
        // transparency byte digest differently from 2 and 2.
        value(static_cast<UInt64>(b.size()));
        if (!b.empty()) update(b.data(), b.size());
    };
    value(rows.height);
    value(rows.width);
    value(rows.color_type);
    UInt64 dpi_bits = 0;
    std::memcpy(&dpi_bits, &rows.dpi, sizeof dpi_bits);
    value(dpi_bits);
    value(rows.bit_depth);
    value(rows.level);
    value(rows.row_bytes);
    bytes(rows.palette);
    bytes(rows.transparency);
    bytes(rows.rows);
}

// The SHA-256 of every setting and every row byte: equal keys give equal
// PNG files.
std::string KeyOf(const Filters::PngRows& rows) {
    if (!Filters::SHA256Hasher::IsFast() && rows.rows.size() > kOwnDigestLimit) {
        Filters::EVPMessageDigestAlgorithmWrapper digest(Filters::e_sha256);
        digest.InitDigest();
        DigestKey(rows, [&digest](const void* data, std::size_t n) { digest.UpdateDigest(data, n); });
        const std::vector<UInt8> bytes = digest.FinalizeAndGetDigest();
        return std::string(bytes.begin(), bytes.end());
    }
    Filters::SHA256Hasher digest;
    DigestKey(rows, [&digest](const void* data, std::size_t n) { digest.Update(data, n); });
    const std::array<UInt8, 32> bytes = digest.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void SetPartEncodeWorkers(int workers) { g_encode_workers.store(workers < 0 ? 0 : workers); }

int PartEncodeWorkers() {
    const int set = g_encode_workers.load();
    if (set > 0) return set;
    const unsigned cores = std::thread::hardware_concurrency();
    // An unknown core count gives one worker; 2 cores give 2, and 16 give 4.
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kDefaultEncodeWorkers));
}

// One encoding, shared by the queue, the pieces that use it and the reuse table. Whoever runs it
// fills file or error without the lock; other threads may read them only after seeing done under
// the mutex.
struct OrderedPartWriter::Job {
    Filters::PngRows rows;
    std::unique_ptr<Filters::MemoryFilter> file;
    std::exception_ptr error;
    bool done = false;  // under the mutex

    // An exception leaving a worker thread would end the process, so it is kept in error for the
    // calling thread to deal with.
    void Run() noexcept {
        try {
            auto memory = std::make_unique<Filters::MemoryFilter>(rows.rows.size() / 4 + 1024, false);
            Filters::FilterWriter writer(memory.get());
            Filters::PNGCompressRows(writer, rows);
            writer.Flush();
            // Set only once the whole file is written, so a failed job has an error and no file.
            file = std::move(memory);
        } catch (...) {
            error = std::current_exception();
        }
        // Swapping frees the memory, which clear would keep; the job itself may live on in the
        // reuse table.
        std::vector<unsigned char>().swap(rows.rows);
    }
};

OrderedPartWriter::Sink::Sink(OrderedPartWriter& owner) : PngDeferringSink(kSinkBuffer), m_owner(owner) {}

UInt64 OrderedPartWriter::Sink::Process() {
    const auto count = static_cast<UInt64>(mp_begin - mp_buf_begin);
    // Rewound before the bytes are handed on, so a throw from Append cannot cause them to be
    // handed on twice.
    mp_begin = mp_buf_begin;
    if (count) m_owner.Append(mp_buf_begin, count);
    return m_buf_size;
}

void OrderedPartWriter::Sink::Flush() {
    m_size = Process();
    mp_begin = mp_buf_begin;
}

void OrderedPartWriter::Sink::DeferPng(Filters::PngRows rows) {
    // Bytes written before the image must become a piece ahead of it.
    Flush();
    m_owner.Defer(std::move(rows));
}

void OrderedPartWriter::Sink::Reset() {
    mp_begin = mp_buf_begin;
    m_size = m_buf_size;
}

OrderedPartWriter::OrderedPartWriter(iPartWriter& inner, int workers, void (*error_callback)(const char*, void*),
                                     void* data)
    : m_inner(inner),
      m_workers(workers == 0 ? kWorkersUnread : workers < 1 ? 1 : workers),
      m_error_callback(error_callback),
      mp_data(data),
      m_sink(*this),
      m_writer(&m_sink) {}

// Workers finish the encoding they are in and leave the rest of the queue undone. They are joined
// here because they use the mutex and the queue of this object.
OrderedPartWriter::~OrderedPartWriter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void OrderedPartWriter::PartBegin(const std::string& part_name) {
    if (m_live) {
        // Left open by a failure: dropped, as the package drops it.
        m_inner.PartDiscard();
        m_live = false;
    }
    DropOpen();
    if (IsStoredPart(part_name)) {
        // Assigned, not emplaced: a nested class with member initialisers
        // is not default-constructible to every compiler's library checks
        // inside its own enclosing class.
        m_open = Part{part_name, {}, 0};
        return;
    }
    // This part bypasses holding, so everything held has to be out first, even if that means
    // waiting.
    WriteHeld(true);
    m_inner.PartBegin(part_name);
    m_live = true;
}

Filters::FilterWriter& OrderedPartWriter::CurrentWriter() { return m_live ? m_inner.CurrentWriter() : m_writer; }

void OrderedPartWriter::PartEnd() {
    if (m_live) {
        m_inner.PartEnd();
        m_live = false;
        return;
    }
    if (!m_open) return;
    // Pushes the last buffered bytes into the part. This can make Append spill it, so m_forward is
    // tested only afterwards.
    m_writer.Flush();
    if (m_forward) {
        m_inner.PartEnd();
        m_forward = false;
    } else {
        m_held.push_back(std::move(*m_open));
    }
    m_open.reset();
    // Writes what is ready at the front without waiting for the rest.
    WriteHeld(false);
}

bool OrderedPartWriter::PartDiscard() {
    if (m_live) {
        const bool dropped = m_inner.PartDiscard();
        if (dropped) m_live = false;
        return dropped;
    }
    if (!m_open) return false;
    DropOpen();
    return true;
}

void OrderedPartWriter::Finish() {
    if (m_live) {
        m_inner.PartDiscard();
        m_live = false;
    }
    DropOpen();
    WriteHeld(true);
}

// Also called with no part open, to clear the sink: bytes left in its buffer would otherwise begin
// the next part.
void OrderedPartWriter::DropOpen() {
    m_writer.AttachFilter(&m_sink);
    m_sink.Reset();
    if (!m_open) return;
    if (m_forward) {
        m_inner.PartDiscard();
        m_forward = false;
    }
    // After a spill the part's own count is 0, so nothing is subtracted twice.
    m_held_bytes -= m_open->held;
    m_open.reset();
}

void OrderedPartWriter::Append(const unsigned char* data, UInt64 n) {
    if (!m_open) return;
    if (m_forward) {
        m_inner.CurrentWriter().WriteBuffer(data, n);
        return;
    }
    // A piece's bytes come before its job, so bytes that follow an image need a new piece: text,
    // image, text gives three pieces.
    if (m_open->pieces.empty() || m_open->pieces.back().job) m_open->pieces.emplace_back();
    std::vector<unsigned char>& bytes = m_open->pieces.back().bytes;
    bytes.insert(bytes.end(), data, data + n);
    m_open->held += n;
    m_held_bytes += n;
    if (m_open->held > kMaxPendingPartBytes / 4) Spill();
}

// Decides whether an image may be deferred. One that would take the open part past a quarter of
// the limit sends the part through instead and is refused.
bool OrderedPartWriter::TakesPng(UInt64 row_bytes) {
    if (!m_open || m_forward) return false;
    // The min keeps the unsigned subtraction from wrapping below zero. With a quarter of 100 and
    // 70 held, up to 30 row bytes are accepted.
    if (row_bytes > kMaxPendingPartBytes / 4 - std::min(m_open->held, kMaxPendingPartBytes / 4)) {
        Spill();
        return false;
    }
    // Writing out the finished parts lowers the total; the open part stays held.
    if (m_held_bytes + row_bytes > kMaxPendingPartBytes) WriteHeld(true);
    return true;
}

void OrderedPartWriter::Defer(Filters::PngRows rows) {
    KZR_VERIFY(m_open, "An encoding handed over outside a part");
    if (m_forward) {
        // The bytes before it sent the part through: its file follows them now.
        Filters::PNGCompressRows(m_inner.CurrentWriter(), rows);
        return;
    }
    // Size and key are taken before the rows are moved into the job.
    const UInt64 size = rows.rows.size();
    std::string key = KeyOf(rows);
    std::shared_ptr<Job> job;
    if (auto found = m_reuse.find(key); found != m_reuse.end()) {
        job = found->second;
        ++m_reused;
    } else {
        job = Submit(std::move(rows));
        ++m_encoded;
        m_reuse.emplace(key, job);
        m_reuse_order.emplace_back(std::move(key), size);
        m_reuse_bytes += size;
        // Drops the oldest entries first, however often they were reused. Pieces that share a
        // dropped job keep it alive, and an encoding larger than the limit drops even itself.
        while (m_reuse_bytes > kMaxReusedEncodingBytes && !m_reuse_order.empty()) {
            m_reuse_bytes -= m_reuse_order.front().second;
            m_reuse.erase(m_reuse_order.front().first);
            m_reuse_order.pop_front();
        }
    }
    Piece piece;
    piece.job = std::move(job);
    m_open->pieces.push_back(std::move(piece));
    // Counts the raw row bytes, for a reused job too, not the size of the encoded file.
    m_open->held += size;
    m_held_bytes += size;
}

std::shared_ptr<OrderedPartWriter::Job> OrderedPartWriter::Submit(Filters::PngRows rows) {
    auto job = std::make_shared<Job>();
    job->rows = std::move(rows);
    StartWorkers();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_todo.push_back(job);
    }
    m_work.notify_one();
    return job;
}

void OrderedPartWriter::StartWorkers() {
    // The core count is read from a system file: only when an encoding needs it.
    if (m_workers == kWorkersUnread) m_workers = PartEncodeWorkers();
    while (static_cast<int>(m_threads.size()) < m_workers) {
        try {
            m_threads.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            // Fewer threads: Wait encodes what is left on the calling thread.
            m_workers = static_cast<int>(m_threads.size());
            break;
        }
    }
}

void OrderedPartWriter::WorkerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stop || !m_todo.empty(); });
        // Tested before the queue is looked at, so stopping does not wait for queued encodings.
        if (m_stop) return;
        RunNext(lock);
    }
}

// The queue must not be empty. The lock is released while encoding so that other threads can queue
// and run jobs; done is set under it again, so Wait cannot miss the change between its test and
// its sleep.
void OrderedPartWriter::RunNext(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<Job> job = std::move(m_todo.front());
    m_todo.pop_front();
    lock.unlock();
    job->Run();
    lock.lock();
    job->done = true;
    m_done.notify_all();
}

// If the queue is empty and the job is not done, another thread is running it and will signal
// m_done. With no worker threads at all, the job is still in the queue and gets run here.
void OrderedPartWriter::Wait(const std::shared_ptr<Job>& job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!job->done) {
        if (!m_todo.empty()) {
            // Help rather than idle: the oldest waiting encoding.
            RunNext(lock);
            continue;
        }
        m_done.wait(lock);
    }
}

bool OrderedPartWriter::Ready(const Part& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Piece& piece : part.pieces) {
        if (piece.job && !piece.job->done) return false;
    }
    return true;
}

std::exception_ptr OrderedPartWriter::WritePieces(std::vector<Piece>& pieces) {
    for (Piece& piece : pieces) {
        if (!piece.bytes.empty()) m_inner.CurrentWriter().WriteBuffer(piece.bytes.data(), piece.bytes.size());
        if (!piece.job) continue;
        Wait(piece.job);
        if (piece.job->error) return piece.job->error;
        Filters::MemoryFilter& file = *piece.job->file;
        // Read without the lock, which is fine once Wait has seen done. The buffer is only copied,
        // so a later piece can write the same file again.
        m_inner.CurrentWriter().WriteBuffer(file.GetBuffer(), file.Count());
    }
    return nullptr;
}

void OrderedPartWriter::WriteOut(Part& part) {
    m_inner.PartBegin(part.name);
    // Bytes already copied are dropped with the part. The failure is reported and not thrown, so
    // the parts behind it are still written.
    if (std::exception_ptr error = WritePieces(part.pieces)) {
        m_inner.PartDiscard();
        std::string message = "Image " + part.name + " was not encoded";
        try {
            // Rethrown only to get at the message of a known exception type.
            std::rethrow_exception(error);
        } catch (const Common::Exception& e) {
            message += std::string(": ") + e.GetMessage();
        } catch (...) {
        }
        if (m_error_callback) m_error_callback(message.c_str(), mp_data);
        return;
    }
    m_inner.PartEnd();
}

void OrderedPartWriter::WriteHeld(bool all) {
    while (!m_held.empty()) {
        Part& part = m_held.front();
        // Stops at the first unfinished part even when later ones are done, since passing it would
        // change the order.
        if (!all && !Ready(part)) return;
        const UInt64 held = part.held;
        // Taken off the queue and out of the byte count before writing, so a throw from the inner
        // writer does not leave it to be written again.
        Part taken = std::move(part);
        m_held.pop_front();
        m_held_bytes -= held;
        WriteOut(taken);
    }
}

void OrderedPartWriter::Spill() {
    if (!m_open || m_forward) return;
    WriteHeld(true);
    // The open part stays set but empty, so that PartEnd and DropOpen still find it.
    Part open = std::move(*m_open);
    m_open->pieces.clear();
    m_held_bytes -= open.held;
    m_open->held = 0;
    m_inner.PartBegin(open.name);
    // Set before the pieces are written: if that throws, DropOpen knows that the inner writer has
    // a part to discard.
    m_forward = true;
    // A failed encoding of this part fails the part's writer, as in place.
    if (std::exception_ptr error = WritePieces(open.pieces)) std::rethrow_exception(error);
}

}  // namespace kzr::tesselink
