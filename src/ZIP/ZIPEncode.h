#pragma once
// ZIPEncode: writes named byte streams as the entries of one ZIP archive
// (the parts of an XPS package) onto a seekable output filter.
//
// Calling order: AttachFilter (or an output given to the constructor), then
// for each entry optionally SetMethod, BeginEntry, the data written through a
// FilterWriter bound to this filter and committed, then CloseEntry (or
// DiscardEntry to drop it); then Finish. BeginEntry and Finish end an open
// entry themselves.
//
// Each entry is stored (method 0) or raw-deflated (8), gets its CRC-32 and is
// preceded by a local header that is rewritten in place with the final CRC and
// sizes when the entry ends. Only an entry whose sizes do not fit in 32 bits,
// for which the local header has no room, is followed by a ZIP64 data
// descriptor (flag bit 3). Finish writes the central directory, the ZIP64 end
// records when a count, size or offset does not fit the classic fields, and
// the end record. Sizes and offsets are 64-bit
// throughout; no entry data is held in memory beyond the 1024-byte buffer.
//
// A dropped entry is removed from the directory and the next entry is written
// over it; when the archive then ends before the dropped bytes did, Finish
// returns the archive's end offset so that the caller can cut the file there.
//
// With background deflate on, deflated entries (without a password) are
// deflated on threads of the writer's own, several entries at once: an
// entry's bytes are handed over in batches, which one thread at a time runs
// through the same deflate calls on the same pieces into memory, and the
// entries are written out in their order on the caller's thread as they
// become ready, at a stored entry, a drop and Finish at the latest. The
// archive's bytes are the same either way. The bytes handed over and not
// written yet are bounded (SetBackgroundLimit); past the bound the caller
// waits. Entries written out later have their offset, CRC and sizes in
// GetEntries only then. A failure of an entry written out later shows at a
// later call (the entry's end, the next entry, Finish), and every call after
// it but DiscardEntry repeats it: such an archive is never finished.

// With a password (not used by the converter) every entry's data is the
// 16-byte random IV followed by the AES-128-CBC encryption of the stored or
// deflated bytes, padded to whole blocks; such entries carry CRC 0 and are not
// readable by ordinary ZIP tools.
//
// Failures throw kzr::Common::Exception and leave the entry open; the caller
// abandons the package or drops the entry with DiscardEntry.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "ZIP/ZipEntry.h"

namespace kzr::Filters {
struct AESEncryptContext;
}

namespace kzr::Filters::zipencode {

class ZIPEncode : public BufFilter {
public:
    static constexpr UInt64 kBufferSize = 1024;

    // `output` is used but not owned (it may be null); an output attached
    // later with AttachFilter is owned.
    explicit ZIPEncode(Filter* output = nullptr);
    ~ZIPEncode() override;

    // Owns the new output; a previous owned output (another one) is destroyed.
    void AttachFilter(FilterPtr filter) override;
    Filter* GetAttachedFilter() const override { return m_output; }
    // Hands back an owned output; an output that is not owned is only let go (null).
    FilterPtr ReleaseAttachedFilter() override;

    const char* GetName() const override { return "ZIPEncode"; }
    const char* GetDecodeName() const override { return "ZIPDecode"; }
    bool IsInputFilter() override { return false; }
    // Nothing: buffered bytes move on when the buffer fills or the entry ends.
    void Flush() override {}
    UInt64 Process() override;

    // 0 (stored) or 8 (deflate) for the entries begun from now on; other
    // values throw "The compression method is not supported".
    void SetMethod(int method);
    int GetMethod() const { return m_method; }

    // Starts an entry described by `entry` (name, version, flags, time,
    // attributes, comment); the writer fills method, offset, CRC and sizes.
    // Needs an output. Names, extra fields and comments longer than 65535
    // bytes are refused.
    void BeginEntry(const CentralDirEntry& entry);
    // EndEntry when an entry is open.
    void CloseEntry();
    // Completes the open entry's data and rewrites its local header.
    void EndEntry();
    // Drops the open entry, or the last completed one when none is open: it
    // leaves the directory and the next entry starts where it began.
    void DiscardEntry();
    // Writes the central directory and the end records, then empties the
    // entry list (the output stays attached). Returns the output position after
    // the archive when dropped entries left bytes beyond it, else 0.
    UInt64 Finish();

    bool IsEntryOpen() const { return m_entry_open; }
    const std::vector<CentralDirEntry>& GetEntries() const { return m_entries; }

    // Not used by the converter; kept at their defaults there.
    void SetPassword(const std::string& password) { m_password = password; }
    void SetArchiveComment(const std::string& comment);
    // As FlateEncode takes it: negative for zlib's default, else min(level, 9).
    void SetDeflateLevel(int level);
    int GetDeflateLevel() const { return m_level; }
    // Deflate on threads of the writer's own (see above), from the next
    // entry on; not with a password.
    void SetBackgroundDeflate(bool on);
    // Threads to deflate on (at least 1), taken when the first starts.
    // They start once `start_after` bytes have been handed over since the
    // output was attached; until then the caller deflates, which for a
    // small package costs less than starting and waking them.
    void SetBackgroundThreads(int threads, UInt64 start_after = 0);
    // The most bytes handed over and not written out yet, deflated or not;
    // passed at most by the batch that crosses it and what each thread's
    // deflate held back until its stream ended.
    void SetBackgroundLimit(UInt64 bytes);
    // The most that were held at once since the output was attached.
    UInt64 BackgroundPeak() const;

    // Bytes handed over at once.
    static constexpr UInt64 kBackgroundBatchBytes = UInt64(64) << 10;
    static constexpr UInt64 kDefaultBackgroundLimit = UInt64(64) << 20;

private:
    void BindHeaderWriter();
    // `descriptor`: the entry's CRC and sizes follow its data instead.
    void WriteLocalHeader(const CentralDirEntry& e, bool descriptor);
    void WriteCentralHeader(const CentralDirEntry& e);
    // Deflated entries: the output window that deflate writes into.
    UInt64 OutputRoom(const char* function);
    void Deflate(const unsigned char* input, UInt64 size, int flush, const char* function);
    void FlateFinish();
    // Completes the open entry's data (EndEntry steps before the header).
    void CompleteData();
    // Password set: encrypts whole blocks of `data` (changed in place) with
    // what is pending and writes them; keeps the rest pending.
    void WriteEncrypted(unsigned char* data, UInt64 size);
    void WritePaddedLastBlock();
    void WriteIVIfNeeded();
    void EndDeflate();
    // Rewrites the local header of a written entry with its final CRC and
    // sizes (or follows its data with a descriptor); `end` is where its data ended.
    void FinishLocalHeader(CentralDirEntry& e, UInt32 crc, UInt64 size, UInt64 end);

    // Background deflate.
    struct Batch {
        std::vector<unsigned char> bytes;
        std::vector<UInt32> pieces;
    };
    struct Chunk {
        std::unique_ptr<unsigned char[]> bytes;
        UInt64 size = 0;
        UInt64 capacity = 0;
    };
    struct DeflateState;
    struct Deferred;
    enum class Drain { kReady, kBound, kAll };
    // The piece goes into the batch; Submit hands the batch to the open
    // entry (last: the entry ends with it).
    void HandOver(const unsigned char* data, UInt64 size);
    void Submit(bool last);
    void StartThreads();
    void ThreadLoop();
    // Runs the oldest entry waiting to deflate (the lock held on entry and exit).
    void RunNext(std::unique_lock<std::mutex>& lock);
    void DeflateBatch(Deferred& d, const Batch& batch, std::vector<Chunk>& made);
    void DeflateInto(Deferred& d, const unsigned char* input, UInt64 size, int flush, const char* function,
                     std::vector<Chunk>& made);
    // Writes out the entries at the front: those that are ready (kReady),
    // then more until the held bytes are within the bound (kBound), or all
    // (kAll, no entry open). Rethrows a failure of the archive.
    void WriteDeferred(Drain drain);
    void WriteChunks(const std::vector<Chunk>& chunks);
    // Forgets the entries not written out yet (the output is going).
    void AbandonDeferred() noexcept;

    bool m_background = false;
    int m_threads_wanted = 1;
    UInt64 m_threads_after = 0;  // bytes handed over before the threads start
    UInt64 m_handed = 0;         // since the output was attached; the caller's
    UInt64 m_held_limit = kDefaultBackgroundLimit;
    std::shared_ptr<Deferred> m_open_deferred;  // the open entry, when it deflates apart
    Batch m_batch;
    std::exception_ptr m_failed;  // the archive cannot be finished
    // Under the mutex:
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_progress;
    std::deque<std::shared_ptr<Deferred>> m_deferred;  // in entry order
    std::deque<std::shared_ptr<Deferred>> m_ready;     // to deflate
    std::vector<std::unique_ptr<DeflateState>> m_states;
    std::vector<std::vector<unsigned char>> m_spare;
    UInt64 m_held = 0;
    UInt64 m_held_peak = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;

    alignas(8) unsigned char m_zstream[112];
    bool m_deflate_live = false;
    // The state was made at m_deflate_level without failing: the next
    // deflated entry at that level resets it instead of making it again.
    bool m_deflate_reusable = false;
    int m_deflate_level = 0;
    UInt32 m_crc = 0;
    FilterWriter m_header;
    Filter* m_output = nullptr;
    bool m_output_owned = false;
    bool m_entry_open = false;
    std::vector<CentralDirEntry> m_entries;
    UInt64 m_high_water_mark = 0;
    std::string m_archive_comment;
    int m_method = 8;
    int m_current_method = 8;
    int m_level = -1;
    std::unique_ptr<AESEncryptContext> m_key;
    unsigned char m_chain[16] = {};
    unsigned char m_pending[16] = {};
    unsigned m_pending_count = 0;
    bool m_iv_written = true;
    std::string m_password;
};

}  // namespace kzr::Filters::zipencode
