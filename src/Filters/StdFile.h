#pragma once
// StdFile: the buffered file stream, a BufFilter over a C library stream with
// 64-bit offsets, opened for reading, writing, appending or reading and
// writing in place.
//
// Each file stream keeps its own logical position, so copies and iterators
// may share one open stream: every read or write first puts the shared stream
// at this stream's position. They do not lock; concurrent reading of one file
// goes through ThreadSafeFilter or MappedFile. A stream opened by path is
// closed when the last file stream sharing it is destroyed; destruction does
// not flush (writers flush first). Failures throw kzr::Common::Exception; the
// messages of open and seek failures carry the path.
#include <cstdio>
#include <memory>
#include <string>

#include "Common/Types.h"
#include "Common/UString.h"
#include "Filters/Filter.h"

namespace kzr {
template <UInt32 kAlignment>
class AlignedBuffer;
}  // namespace kzr

namespace kzr::Filters {

// Holds a stream that a file stream opened itself; closes it when destroyed.
class OwnedFileStream {
public:
    explicit OwnedFileStream(std::FILE* stream) noexcept : m_stream(stream) {}
    OwnedFileStream(const OwnedFileStream&) = delete;
    OwnedFileStream& operator=(const OwnedFileStream&) = delete;
    ~OwnedFileStream();

    std::FILE* Get() const noexcept { return m_stream; }

private:
    std::FILE* m_stream;
};

class StdFile : public BufFilter {
public:
    // Open modes.
    enum OpenMode : int {
        e_read_mode = 0,    // "rb"
        e_write_mode = 1,   // "w+b": created or emptied
        e_append_mode = 2,  // "a+b"
        e_rw_mode = 3,      // "r+b": an existing file read and written in place
    };

    // Over an existing stream, which this object never closes. Paths given as
    // bytes are UTF-8.
    StdFile(std::FILE* stream, const UString& path, int mode, UInt64 buf_size);
    StdFile(std::FILE* stream, const char* path_utf8, int mode, UInt64 buf_size);
    // Opens the file (the path made absolute against the current folder).
    StdFile(const char* path_utf8, int mode, UInt64 buf_size);
    StdFile(const UString& path, int mode, UInt64 buf_size);
    // Shares the other's stream, buffer size, direction, modes, stream length
    // and path; its own positions start at 0.
    explicit StdFile(const StdFile& other);

    const char* GetName() const override { return "StdFile"; }
    void Consume(UInt64 n) override {
        m_pos += static_cast<Int64>(n);
        m_stream_length -= n;
        BufFilter::Consume(n);
    }
    void SetStreamLength(UInt64 n) override { m_stream_length = n; }
    void Flush() override;
    bool CanSeek() override { return true; }
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override { return m_pos; }
    // Input: a stream sharing this one's; output: the file opened anew for
    // reading. Either starts at this stream's position.
    FilterPtr CreateInputIterator() override;
    // Output only: flushes, then makes the system put the file's data on
    // the disk (fsync); throws when either fails.
    void Sync();
    // Output only: flushes, cuts the file and keeps the position inside it.
    Int64 Truncate(Int64 new_size) override;
    bool CanSwitchReadMode() override {
        return m_original_stream_open_mode == e_rw_mode || m_original_stream_open_mode == e_append_mode;
    }
    void SetReadMode(bool read) override;
    UInt64 Process() override;

    const UString& GetFilePath() const override { return m_fname; }

private:
    void InitL(const std::string& path_utf8, int mode);
    UInt64 DataRead();
    UInt64 DataWrite();
    // Puts the shared stream at `offset`; false when the system refuses.
    bool PlaceStream(Int64 offset);
    [[noreturn]] void SeekFailed(Int64 offset, int origin);

    std::FILE* m_stream = nullptr;
    std::shared_ptr<OwnedFileStream> m_owned_stream;
    Int64 m_pos = 0;
    Int64 m_write_pos = 0;
    UInt64 m_stream_length = ~UInt64{0};
    Int32 m_stream_open_mode;
    Int32 m_original_stream_open_mode;
    UString m_fname;
    std::string m_fname_utf8;  // m_fname as the system takes it
};

// Reads the whole file into `buffer`, replacing its contents. Throws for a
// missing file ("file does not exist"), a read error or a file larger than an
// aligned buffer can hold. Paths given as bytes are UTF-8.
void FileIntoBufferChecked(const UString& path, AlignedBuffer<16>& buffer);
void FileIntoBufferChecked(const char* path_utf8, AlignedBuffer<16>& buffer);
// The same, answering false instead of throwing a toolkit exception.
bool FileIntoBuffer(const UString& path, AlignedBuffer<16>& buffer);
bool FileIntoBuffer(const std::string& path_utf8, AlignedBuffer<16>& buffer);
bool FileIntoBuffer(const char* path_utf8, AlignedBuffer<16>& buffer);
// Writes the block into the file (created or emptied); true when every byte
// reached the file.
bool WriteBufferToFile(const UString& path, const void* data, UInt32 size);
bool WriteBufferToFile(const char* path_utf8, const void* data, UInt32 size);

}  // namespace kzr::Filters
