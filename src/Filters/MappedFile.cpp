/*
 * Reads a file through a table of chunks, each an open handle and a range, shared by a MappedFile
 * and the iterators made from it; each filter has its own buffer and position. Process asks
 * ReadData for a window, and ReadData counts itself as a reader, gets the chunk from GetMapping
 * and copies from it. Apart from opening and closing, the table changes only with m_mutex held and
 * after WaitForReaders, so a chunk already present can be found without the lock. A size of -1
 * means not measured yet.
 */
#include "Filters/MappedFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "Common/Exception.h"
#include "Common/PathOps.h"

namespace kzr::Filters {

namespace {

int SeekStream(std::FILE* stream, Int64 offset, int origin) { return fseeko64(stream, offset, origin); }
Int64 StreamPosition(std::FILE* stream) { return ftello64(stream); }

// Holds an entry's spin flag for one read.
class SpinGuard {
public:
    explicit SpinGuard(std::atomic<int>* flag) : m_flag(flag) {
        while (m_flag->exchange(1, std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;
    ~SpinGuard() { m_flag->store(0, std::memory_order_release); }

private:
    std::atomic<int>* m_flag;
};

// Counts one read in progress for as long as it lives.
class ReaderGuard {
public:
    // The constructor adds nothing: ReadData has already raised the counter under m_mutex, and
    // this object takes it down again, also when the read throws. That needs no lock, because a
    // thread polling in WaitForReaders holds the mutex.
    explicit ReaderGuard(std::atomic<Int32>& counter) : m_counter(counter) {}
    ReaderGuard(const ReaderGuard&) = delete;
    ReaderGuard& operator=(const ReaderGuard&) = delete;
    ~ReaderGuard() { --m_counter; }

private:
    std::atomic<Int32>& m_counter;
};

}  // namespace

MappingManager::MappingManager(bool writable) : m_writable(writable) {
    // An entry points at its flag instead of containing it, so entries can be copied by value
    // while the copies of a slot share one flag.
    for (int i = 0; i < kChunkSlots; ++i) m_chunks[i].spin = &m_spin[i];
}

MappingManager::~MappingManager() {
    try {
        Close();
    } catch (...) {
    }
}

std::FILE* MappingManager::OpenHandle() const { return fopen64(m_fname.c_str(), m_writable ? "r+b" : "rb"); }

void MappingManager::ClearEntry(ChunkMapping& entry) noexcept {
    if (entry.handle) std::fclose(entry.handle);
    std::free(entry.data);
    entry.handle = nullptr;
    entry.data = nullptr;
    entry.index = -1;
    entry.length = 0;
}

void MappingManager::ClearAllEntries() noexcept {
    for (ChunkMapping& entry : m_chunks) ClearEntry(entry);
}

// Call with m_mutex held: new reads register under it, so the active count can only fall. A reader
// waiting in GetMapping for the mutex is in both counts, so equality means that nobody is using an
// entry. With two readers that both miss, 2 equals 2 and the first goes on, lowering the waiting
// count to 1; the second then sees 2 against 1 until the first has finished its copy.
void MappingManager::WaitForReaders() const {
    while (m_active_readers.load() != m_waiting_writers.load()) std::this_thread::yield();
}

void MappingManager::Init(const std::string& path_utf8) {
    m_fname = path_utf8;
    const PathOps::PathKind kind = PathOps::GetPathKind(m_fname);
    if (kind == PathOps::PathKind::e_missing) {
        KZR_THROW(Common::Exception, "PathOps::Exists(filename)", "MappingManager file not found: %s", m_fname.c_str());
    }
    if (kind == PathOps::PathKind::e_directory) {
        KZR_THROW(Common::Exception, "!PathOps::IsDirectory(filename)",
                  "MappingManager expected file but got a folder: %s", m_fname.c_str());
    }
    try {
        m_entire_file_size = CreateCoreHandle();
        CreateInitialMappings();
        m_is_open = true;
    } catch (const Common::Exception&) {
        throw;
    } catch (const std::exception& e) {
        KZR_FAIL("Error opening file: %s\n%s", m_fname.c_str(), e.what());
    }
}

Int64 MappingManager::CreateCoreHandle() {
    m_mapped_file = OpenHandle();
    if (!m_mapped_file) KZR_THROW(Common::Exception, "m_mapped_file", "failed to open file for read");
    // A regular file's length is its status: seeking to the end would read
    // the last block into the handle's buffer, and back cost one more call.
    struct stat64 info;
    if (fstat64(fileno(m_mapped_file), &info) == 0 && S_ISREG(info.st_mode)) {
        return static_cast<Int64>(info.st_size);
    }
    if (SeekStream(m_mapped_file, 0, SEEK_END) != 0) {
        KZR_THROW(Common::Exception, "seek_result == 0", "file seek failed");
    }
    const Int64 size = StreamPosition(m_mapped_file);
    if (size < 0 || SeekStream(m_mapped_file, 0, SEEK_SET) != 0) {
        KZR_THROW(Common::Exception, "seek_result == 0", "file seek failed");
    }
    return size;
}

void MappingManager::CreateInitialMappings() {
    ClearAllEntries();
    const UInt64 size = static_cast<UInt64>(m_entire_file_size.load());
    // Rounds up, so one byte past two full chunks makes three. The first and the last chunk are
    // taken before 1 and 2, and one already held is skipped. An empty file has no chunks, so
    // nothing is stored.
    const Int64 chunks = static_cast<Int64>((size + kMaxChunkSize - 1) / kMaxChunkSize);
    const Int64 wanted[] = {0, chunks - 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        const Int64 k = wanted[i];
        if (k < 0 || k >= chunks || FindChunk(k)) continue;
        StoreMapping(CreateMapping(k, nullptr));
    }
}

// No bytes are read here. The chunk's start must not lie beyond the file size, or the subtraction
// for the length would wrap; GetMapping's check ensures this, and a start exactly at the size
// gives length 0.
MappingManager::ChunkMapping MappingManager::CreateMapping(Int64 chunk_index, ChunkMapping* reuse) {
    const UInt64 size = static_cast<UInt64>(m_entire_file_size.load());
    const UInt64 start = static_cast<UInt64>(chunk_index) * kMaxChunkSize;
    ChunkMapping mapping;
    mapping.index = chunk_index;
    mapping.length = size - start < kMaxChunkSize ? size - start : kMaxChunkSize;
    if (reuse && reuse->handle) {
        // The evicted chunk's handle serves the new one without reopening.
        mapping.handle = reuse->handle;
        reuse->handle = nullptr;
    } else {
        mapping.handle = OpenHandle();
    }
    // Reads name their offset (CopyChunkImpl), so the handle is not put at
    // the chunk's start: on a fresh handle that would cost a status call and
    // a seek.
    if (!mapping.handle || fileno(mapping.handle) < 0) {
        if (mapping.handle) std::fclose(mapping.handle);
        KZR_THROW(Common::Exception, "seek_result == 0", "file seek failed");
    }
    return mapping;
}

void MappingManager::StoreMapping(const ChunkMapping& mapping) {
    // Slots are refilled in turn, so the entry stored longest ago goes first, however often it is
    // used. CreateMapping sets no spin flag, so the slot's own pointer is saved across the
    // assignment.
    ChunkMapping& slot = m_chunks[m_next_slot];
    ClearEntry(slot);
    std::atomic<int>* spin = slot.spin;
    slot = mapping;
    slot.spin = spin;
    m_next_slot = (m_next_slot + 1) % kChunkSlots;
}

const MappingManager::ChunkMapping* MappingManager::FindChunk(Int64 chunk_index) const {
    for (const ChunkMapping& entry : m_chunks) {
        if (entry.index == chunk_index && (entry.handle || entry.data)) return &entry;
    }
    return nullptr;
}

void MappingManager::RefreshSize(UInt64 limit) {
    struct stat64 info;
    const bool known = m_mapped_file ? fstat64(fileno(m_mapped_file), &info) == 0 : stat64(m_fname.c_str(), &info) == 0;
    if (!known) {
        const int error = errno;
        KZR_FAIL("Cannot measure %s: %s", m_fname.c_str(), std::strerror(error));
    }
    const UInt64 on_disk = static_cast<UInt64>(info.st_size);
    // The limit can only shorten: for a file of 1000 bytes, 600 gives 600 and 5000 gives 1000. A
    // changed size drops the chunks, because their lengths were worked out from the old one.
    const Int64 size = static_cast<Int64>(limit < on_disk ? limit : on_disk);
    if (size != m_entire_file_size.load()) {
        ClearAllEntries();
        m_entire_file_size = size;
    }
}

void MappingManager::RefreshSizeLocked(UInt64 limit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    WaitForReaders();
    RefreshSize(limit);
}

// Must not be called from inside a counted read: WaitForReaders would wait for the caller itself.
Int64 MappingManager::GetFileSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    WaitForReaders();
    if (m_entire_file_size.load() == -1) RefreshSize(~UInt64{0});
    return m_entire_file_size.load();
}

// Closes the chunk handles but leaves the core handle and m_is_open, so a later read measures the
// file afresh and opens what it needs.
void MappingManager::CloseChunks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    WaitForReaders();
    ClearAllEntries();
    m_entire_file_size = -1;
}

// The caller must be counted in m_active_readers. That count keeps the table still during the
// search without the lock, and keeps the returned copy's handle open until the copying is done.
MappingManager::ChunkMapping MappingManager::GetMapping(Int64 chunk_index) {
    KZR_VERIFY(m_is_open, "File is closed, cannot access data");
    if (m_entire_file_size.load() != -1) {
        if (chunk_index > m_entire_file_size.load() / static_cast<Int64>(kMaxChunkSize)) {
            KZR_THROW(Common::Exception, "chunk_index <= m_entire_file_size/kMaxChunkSize",
                      "Cannot access file at this offset!");
        }
        if (const ChunkMapping* hit = FindChunk(chunk_index)) return *hit;
    }
    // A miss (or a size still unknown) changes the table: wait until every
    // other read in progress is done or waiting here too.
    ++m_waiting_writers;
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForReaders();
    --m_waiting_writers;
    // Size and table are looked at a second time, since another waiter may have measured the file
    // or stored this very chunk before the lock was obtained.
    if (m_entire_file_size.load() == -1) RefreshSize(~UInt64{0});
    if (chunk_index > m_entire_file_size.load() / static_cast<Int64>(kMaxChunkSize)) {
        KZR_THROW(Common::Exception, "chunk_index <= m_entire_file_size/kMaxChunkSize",
                  "Cannot access file at this offset!");
    }
    if (const ChunkMapping* hit = FindChunk(chunk_index)) return *hit;
    // CreateMapping takes the handle out of the slot that StoreMapping clears next, so it is not
    // closed there. The result is looked up again because the stored entry is the one with a spin
    // flag.
    StoreMapping(CreateMapping(chunk_index, &m_chunks[m_next_slot]));
    return *FindChunk(chunk_index);
}

void MappingManager::CopyChunkImpl(unsigned char* buffer, const ChunkMapping& mapping, UInt64 offset,
                                   UInt64 length) {
    SpinGuard spin(mapping.spin);
    const Int64 where = mapping.index * static_cast<Int64>(kMaxChunkSize) + static_cast<Int64>(offset);
    // One positioned read of the whole block straight from the descriptor:
    // through the handle's buffer every seek, even within the buffer, costs
    // a system call, and the block comes in 4 KiB pieces.
    std::size_t done = 0;
    const std::size_t want = static_cast<std::size_t>(length);
    const int fd = fileno(mapping.handle);
    bool ok = fd >= 0;
    while (ok && done < want) {
        const off64_t at = static_cast<off64_t>(where + static_cast<Int64>(done));
        const ssize_t got = ::pread64(fd, buffer + done, want - done, at);
        if (got < 0 && errno == EINTR) continue;
        // An end of file counts as failure too, since the mapping's length promised these bytes.
        if (got <= 0) {
            ok = false;
        } else {
            done += static_cast<std::size_t>(got);
        }
    }
    if (!ok) {
        // Typically the file shrank after it was measured.
        KZR_THROW(Common::Exception, "actually_read == 1", "File read failed");
    }
}

// Stops at the end of the chunk, so a short count is no end of file: 4096 bytes asked for 10
// before a chunk's end give 10, and the rest takes another call. For n above 0, a result of 0
// means that the offset is at or past the end.
UInt64 MappingManager::ReadData(unsigned char* buffer, UInt64 offset, UInt64 n) {
    if (n == 0) return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_active_readers;
    }
    ReaderGuard registered(m_active_readers);
    const Int64 size = m_entire_file_size.load();
    if (size == 0 || (size > 0 && offset >= static_cast<UInt64>(size))) return 0;
    const ChunkMapping mapping = GetMapping(static_cast<Int64>(offset / kMaxChunkSize));
    const UInt64 in_chunk = offset % kMaxChunkSize;
    if (in_chunk >= mapping.length) return 0;
    const UInt64 count = n < mapping.length - in_chunk ? n : mapping.length - in_chunk;
    CopyChunkImpl(buffer, mapping, in_chunk, count);
    return count;
}

// Takes no lock and waits for nobody, so no read may be running. Later reads fail in GetMapping,
// where m_is_open is checked.
void MappingManager::Close() {
    ClearAllEntries();
    m_entire_file_size = -1;
    if (m_mapped_file) std::fclose(m_mapped_file);
    m_mapped_file = nullptr;
    m_is_open = false;
}

MappedFile::MappedFile(const UString& path, int mode)
    : BufFilter(nullptr, kBufferSize, true),
      m_mapping_manager(std::make_shared<MappingManager>(mode == 1)),
      mp_own_buf(mp_buf_begin),
      m_fname(path) {
    m_mapping_manager->Init(path.ConvertToUtf8());
    m_entire_file_size = m_mapping_manager->GetFileSize();
}

MappedFile::MappedFile(const char* path_utf8, int mode)
    : MappedFile(UString(StringRef(path_utf8 ? path_utf8 : "")), mode) {}

// Only what the other never changes is read from it: another thread may be
// reading through it (the document's own input, under its load lock) while
// an iterator is made. The size comes from the shared manager.
MappedFile::MappedFile(const MappedFile& other)
    : BufFilter(nullptr, kBufferSize, true),
      m_mapping_manager(other.m_mapping_manager),
      mp_own_buf(mp_buf_begin),
      m_entire_file_size(m_mapping_manager->GetFileSize()),
      m_fname(other.m_fname) {}

Int64 MappedFile::KnownSize() {
    if (m_entire_file_size == -1) m_entire_file_size = m_mapping_manager->GetFileSize();
    return m_entire_file_size;
}

UInt64 MappedFile::Process() {
    // This may call GetFileSize, which waits for readers, so it must come before ReadData counts
    // this thread as one.
    KnownSize();
    // The window always lies in the filter's own buffer.
    mp_buf_begin = mp_own_buf;
    UInt64 got = 0;
    if (m_stream_length != 0) {
        const UInt64 wanted = m_stream_length < kBufferSize ? m_stream_length : kBufferSize;
        got = m_mapping_manager->ReadData(mp_own_buf, static_cast<UInt64>(m_pos), wanted);
    }
    m_buf_size = got;
    mp_buf_end = mp_own_buf + got;
    return got;
}

void MappedFile::SetStreamLength(UInt64 n) {
    m_stream_length = n;
    // Bytes already in the window beyond n are cut off too.
    if (m_size > n) m_size = n;
}

void MappedFile::Seek(Int64 offset, int origin) {
    const Int64 size = KnownSize();
    Int64 target = m_pos;
    bool overflow = false;
    switch (origin) {
        case e_begin: target = offset; break;
        case e_cur: overflow = __builtin_add_overflow(m_pos, offset, &target); break;
        case e_end: overflow = __builtin_add_overflow(size, offset, &target); break;
        default: break;
    }
    // A target equal to the size is allowed and leaves nothing to read. The check comes before the
    // position or the window changes, so a failed seek keeps both.
    if (overflow || target < 0 || target > size) {
        KZR_THROW(Common::Exception, "tmp_offset >= 0 && tmp_offset <= static_cast<Int64>(m_entire_file_size)",
                  "File seek failed");
    }
    m_pos = target;
    // Empties the window, since its bytes belong to the old position; the next Process reads at
    // m_pos.
    mp_begin = mp_buf_end;
    m_size = 0;
    m_count = 0;
}

FilterPtr MappedFile::CreateInputIterator() {
    KZR_VERIFY(CanSeek() && IsInputFilter(), "%s", "");
    return std::make_unique<MappedFile>(*this);
}

void MappedFile::SetFileSize(Int64 n) {
    KZR_VERIFY(n >= 0, "Negative file size %lld", static_cast<long long>(n));
    m_mapping_manager->RefreshSizeLocked(static_cast<UInt64>(n));
    // The manager never claims more than the file holds.
    m_entire_file_size = m_mapping_manager->GetFileSize();
}

void MappedFile::CloseMappings() { m_mapping_manager->CloseChunks(); }

}  // namespace kzr::Filters
