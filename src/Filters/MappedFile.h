#pragma once
// MappedFile: the input filter through which documents opened from a path
// are read, with random access to files of any size and concurrent readers.
//
// Every MappedFile has its own position and 16384-byte buffer; all filters
// made from one another share one MappingManager, which owns the open file
// handles. The manager divides the file into chunks of kMaxChunkSize bytes
// and keeps up to four of them "mapped", each as its own open handle; a read
// is one positioned read through the chunk's handle and never crosses a
// chunk end. Reads of different chunks run
// in parallel; reads of one chunk are serialised by that entry's spin flag;
// changes of the chunk table wait until every read in progress has finished
// or is itself waiting to change the table. A single MappedFile is used by
// one thread at a time.
//
// The manager knows the file's size from when it measured it (Init,
// SetFileSize, after CloseMappings); a file that shrinks behind its back
// makes reads fail with "File read failed", never read outside the data.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class MappingManager {
public:
    static constexpr UInt64 kMaxChunkSize = 8388608;  // 2^23
    static constexpr int kChunkSlots = 4;

    // One mapped chunk: a handle positioned inside chunk `index`.
    struct ChunkMapping {
        UInt64 length = 0;            // bytes of the chunk (the last one is shorter)
        unsigned char* data = nullptr;  // never set here; freed when cleared
        Int64 index = -1;             // -1: empty entry
        std::FILE* handle = nullptr;
        std::atomic<int>* spin = nullptr;  // serialises reads through the handle
    };

    explicit MappingManager(bool writable);
    MappingManager(const MappingManager&) = delete;
    MappingManager& operator=(const MappingManager&) = delete;
    ~MappingManager();

    // Opens the file, measures it and maps chunks 0, the last, 1 and 2.
    void Init(const std::string& path_utf8);
    Int64 GetFileSize();
    // Size = min(limit, the size on disk); a changed size drops every chunk.
    // The caller holds the mutex with no read in progress.
    void RefreshSize(UInt64 limit);
    // Drops every chunk handle; the size is measured again on the next use.
    void CloseChunks();
    // Copies up to n bytes at offset, never across a chunk end; 0 at or past
    // the end of the file.
    UInt64 ReadData(unsigned char* buffer, UInt64 offset, UInt64 n);
    void Close();

    // For SetFileSize: runs RefreshSize under the table protocol.
    void RefreshSizeLocked(UInt64 limit);

    // Inspection of the chunk table (tests).
    Int64 SlotChunk(int slot) const { return m_chunks[slot].index; }
    std::FILE* SlotHandle(int slot) const { return m_chunks[slot].handle; }
    int NextSlot() const { return m_next_slot; }

private:
    ChunkMapping GetMapping(Int64 chunk_index);
    ChunkMapping CreateMapping(Int64 chunk_index, ChunkMapping* reuse);
    void StoreMapping(const ChunkMapping& mapping);
    void CopyChunkImpl(unsigned char* buffer, const ChunkMapping& mapping, UInt64 offset, UInt64 length);
    Int64 CreateCoreHandle();
    void CreateInitialMappings();
    std::FILE* OpenHandle() const;
    void ClearEntry(ChunkMapping& entry) noexcept;
    void ClearAllEntries() noexcept;
    // With the mutex held: waits until every registered read is itself
    // waiting to change the table (or none is in progress).
    void WaitForReaders() const;
    const ChunkMapping* FindChunk(Int64 chunk_index) const;

    std::FILE* m_mapped_file = nullptr;
    std::mutex m_mutex;
    std::string m_fname;
    bool m_writable;
    std::atomic<Int64> m_entire_file_size{-1};
    std::atomic<Int32> m_active_readers{0};
    std::atomic<Int32> m_waiting_writers{0};
    ChunkMapping m_chunks[kChunkSlots];
    std::atomic<int> m_spin[kChunkSlots] = {};
    int m_next_slot = 0;
    bool m_is_open = false;
};

class MappedFile : public BufFilter {
public:
    static constexpr UInt64 kBufferSize = 16384;

    // Opens a new manager on the file (writable chunk handles when mode is 1).
    MappedFile(const UString& path, int mode);
    MappedFile(const char* path_utf8, int mode);
    // Shares the other's manager; position 0 with an empty window and no
    // length limit: what the other has read is not counted against it.
    explicit MappedFile(const MappedFile& other);

    const char* GetName() const override { return "MappedFile"; }
    void Consume(UInt64 n) override {
        m_pos += static_cast<Int64>(n);
        m_stream_length -= n;
        BufFilter::Consume(n);
    }
    UInt64 Process() override;
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    bool CanSeek() override { return true; }
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override { return m_pos; }
    // A new MappedFile on the same manager, at position 0.
    FilterPtr CreateInputIterator() override;

    // After the file grew (or to look at less of it): the size becomes
    // min(n, the size on disk).
    void SetFileSize(Int64 n);
    // Releases the chunk handles, e.g. before the file is written.
    void CloseMappings();

    const UString& GetFilePath() const override { return m_fname; }
    MappingManager& GetMappingManager() const { return *m_mapping_manager; }

private:
    Int64 KnownSize();

    std::shared_ptr<MappingManager> m_mapping_manager;
    Int64 m_pos = 0;
    UInt64 m_stream_length = ~UInt64{0};
    unsigned char* mp_own_buf;
    Int64 m_entire_file_size = -1;
    UString m_fname;
};

}  // namespace kzr::Filters
