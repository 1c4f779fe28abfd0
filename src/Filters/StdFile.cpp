/*
 * Implements a buffered stream over a C file handle that several StdFile objects can share, and
 * helpers that read or write a file whole. Each object keeps its own logical position, and
 * PlaceStream moves the handle back there if another user has moved it. While writing, the bytes
 * between mp_buf_begin and mp_begin are pending; they must reach the handle before the position,
 * the direction or the file size changes. The helpers that return bool turn Common::Exception into
 * false.
 */
#include "Filters/StdFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/types.h>
#include <unistd.h>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/PathOps.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {

namespace {

// 64-bit offsets also in a 32-bit build.
int SeekStream(std::FILE* stream, Int64 offset, int origin) { return fseeko64(stream, offset, origin); }
Int64 StreamPosition(std::FILE* stream) { return ftello64(stream); }

// "w+b" empties an existing file, "a+b" creates a missing one and "r+b" needs one to exist. The
// last two also allow reading, which SetReadMode depends on. An unknown mode gives null, which
// InitL reports as an error.
const char* ModeText(int mode) {
    switch (mode) {
        case StdFile::e_read_mode: return "rb";
        case StdFile::e_write_mode: return "w+b";
        case StdFile::e_append_mode: return "a+b";
        case StdFile::e_rw_mode: return "r+b";
        default: return nullptr;
    }
}

std::string AbsolutePath(const std::string& path) {
    try {
        return PathOps::AbsolutePath(path);
    } catch (const Common::Exception&) {
        return path;  // the current folder is unknown: keep the path as given
    }
}

}  // namespace

// Runs when the last StdFile sharing this owner lets go of it, so copies can outlive the object
// that opened the file.
OwnedFileStream::~OwnedFileStream() {
    if (m_stream) std::fclose(m_stream);
}

// A handle passed in gets no OwnedFileStream, so this constructor leaves closing it to whoever
// opened it, and it must stay open while this object or a copy uses it.
StdFile::StdFile(std::FILE* stream, const UString& path, int mode, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, mode == e_read_mode),
      m_stream(stream),
      m_stream_open_mode(mode),
      m_original_stream_open_mode(mode),
      m_fname(path),
      m_fname_utf8(path.ConvertToUtf8()) {
    KZR_VERIFY(stream != nullptr, "No stream given for %s", m_fname_utf8.c_str());
}

StdFile::StdFile(std::FILE* stream, const char* path_utf8, int mode, UInt64 buf_size)
    : StdFile(stream, UString(StringRef(path_utf8 ? path_utf8 : "")), mode, buf_size) {}

StdFile::StdFile(const char* path_utf8, int mode, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, mode == e_read_mode), m_stream_open_mode(mode), m_original_stream_open_mode(mode) {
    InitL(path_utf8 ? path_utf8 : "", mode);
}

StdFile::StdFile(const UString& path, int mode, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, mode == e_read_mode), m_stream_open_mode(mode), m_original_stream_open_mode(mode) {
    InitL(path.ConvertToUtf8(), mode);
}

// Shares the handle and its ownership but starts with a window of its own. Position and buffered
// bytes are not taken over; CreateInputIterator seeks the copy afterwards.
StdFile::StdFile(const StdFile& other)
    : BufFilter(nullptr, other.m_buf_size, other.m_is_input),
      m_stream(other.m_stream),
      m_owned_stream(other.m_owned_stream),
      m_stream_length(other.m_stream_length),
      m_stream_open_mode(other.m_stream_open_mode),
      m_original_stream_open_mode(other.m_original_stream_open_mode),
      m_fname(other.m_fname),
      m_fname_utf8(other.m_fname_utf8) {}

void StdFile::InitL(const std::string& path_utf8, int mode) {
    // An absolute path still names the same file if the current folder changes before
    // CreateInputIterator opens it again.
    m_fname_utf8 = AbsolutePath(path_utf8);
    KZR_VERIFY(!m_fname_utf8.empty(), "Filename was not specified");
    m_fname = UString(StringRef(m_fname_utf8));
    const char* mode_text = ModeText(mode);
    // Set in advance for an unknown mode, where fopen64 is not called and would leave no error to
    // report.
    errno = EINVAL;
    if (mode_text) {
        m_stream = fopen64(m_fname_utf8.c_str(), mode_text);
        if (m_stream) m_owned_stream = std::make_shared<OwnedFileStream>(m_stream);
    }
    if (!m_stream) {
        // Saved at once, because later library calls may overwrite errno.
        const int error = errno;
        if (mode == e_append_mode) {
            KZR_THROW(Common::Exception, "m_stream != NULL", "%s", std::strerror(error));
        }
        KZR_THROW(Common::Exception, "m_stream != NULL", "%s: %s", std::strerror(error), m_fname_utf8.c_str());
    }
    if (mode == e_append_mode) {
        KZR_VERIFY(SeekStream(m_stream, 0, SEEK_END) == 0, "Seek operation failed in append mode");
        // Appending starts at the end: for a file of 100 bytes, both positions and the count begin
        // at 100.
        m_pos = m_write_pos = StreamPosition(m_stream);
        SetCount(static_cast<UInt64>(m_pos));
    }
}

// Returns at once, with the window untouched, if the handle already stands at the offset. After a
// failed seek the handle's error flag is cleared, so that it does not affect later calls, and the
// caller decides what to throw.
bool StdFile::PlaceStream(Int64 offset) {
    if (StreamPosition(m_stream) == offset) return true;
    if (SeekStream(m_stream, offset, SEEK_SET) != 0) {
        std::clearerr(m_stream);
        return false;
    }
    // Another stream sharing the handle moved it: start a fresh window. The
    // count belongs to this stream's reader and carries on.
    const UInt64 count = m_count;
    ResetBuffer();
    m_count = count;
    return true;
}

UInt64 StdFile::Process() { return m_is_input ? DataRead() : DataWrite(); }

UInt64 StdFile::DataRead() {
    if (m_stream_length == 0) return 0;
    if (!PlaceStream(m_pos)) {
        KZR_THROW(Common::Exception, "KZR_SEEK(m_stream, m_pos, e_begin) == 0", "Oparation file seek failed");
    }
    // Neither the window nor the stream length may be exceeded: with a window of 4096 and a length
    // of 1000, 1000 bytes are asked for.
    const UInt64 wanted = m_buf_size < m_stream_length ? m_buf_size : m_stream_length;
    const std::size_t got = std::fread(mp_buf_begin, 1, static_cast<std::size_t>(wanted), m_stream);
    if (got < wanted && std::ferror(m_stream)) {
        // A failing device must not look like the end of the file.
        const int error = errno;
        std::clearerr(m_stream);
        KZR_THROW(Common::Exception, "!ferror(m_stream)", "File read failed: %s: %s", std::strerror(error),
                  m_fname_utf8.c_str());
    }
    return got;
}

UInt64 StdFile::DataWrite() {
    // Counted first, because PlaceStream may reset the window.
    const UInt64 pending = static_cast<UInt64>(mp_begin - mp_buf_begin);
    if (m_stream_open_mode == e_append_mode) {
        // Another user of the file may have made it longer, so the end is looked up for each write
        // and m_write_pos is not used.
        SeekStream(m_stream, 0, SEEK_END);
    } else if (!PlaceStream(m_write_pos)) {
        KZR_THROW(Common::Exception, "KZR_SEEK(m_stream, m_write_pos, e_begin) == 0", "Operation file seek failed");
    }
    const std::size_t written = pending ? std::fwrite(mp_buf_begin, 1, static_cast<std::size_t>(pending), m_stream) : 0;
    // Advanced by what was really written, even when the check below then throws.
    m_write_pos += static_cast<Int64>(written);
    if (written != pending) {
        std::clearerr(m_stream);
        KZR_THROW(Common::Exception, "count_bytes == bytes_to_write", "Error writing to the file");
    }
    mp_begin = mp_buf_begin;
    // The whole window is free again, and its size is the room reported to the caller.
    return m_buf_size;
}

void StdFile::Flush() {
    if (m_is_input) return;
    // Two buffers are emptied in turn: this object's window into the C stream, then the C stream
    // into the system.
    DataWrite();
    if (std::fflush(m_stream) != 0) {
        const int error = errno;
        std::clearerr(m_stream);
        KZR_THROW(Common::Exception, "fflush(m_stream) == 0", "Error writing to the file %s: %s", m_fname_utf8.c_str(),
                  std::strerror(error));
    }
    mp_begin = mp_buf_begin;
    m_size = m_buf_size;
}

void StdFile::Sync() {
    KZR_VERIFY(!m_is_input, "Cannot sync a read-only filter");
    // fsync sees only what the system already has, so both buffers must be emptied before it.
    Flush();
    if (::fsync(fileno(m_stream)) != 0) {
        const int error = errno;
        KZR_THROW(Common::Exception, "fsync(fileno(m_stream)) == 0", "Error writing to the file %s: %s",
                  m_fname_utf8.c_str(), std::strerror(error));
    }
}

void StdFile::SeekFailed(Int64 offset, int origin) {
    std::clearerr(m_stream);
    KZR_FAIL("File seek failed. %s, size=%lld, origin=%lld, offset=%lld", m_fname_utf8.c_str(),
             static_cast<long long>(m_size), static_cast<long long>(origin), static_cast<long long>(offset));
}

void StdFile::Seek(Int64 offset, int origin) {
    // m_size counts the unread bytes from m_pos on. With m_pos 1000 and 500 bytes left, a seek to
    // 1200 skips 200 and leaves 300, while 1500 or any offset before 1000 goes to the file.
    if (m_stream_open_mode == e_read_mode && m_is_input && origin == e_begin && offset >= m_pos &&
        static_cast<UInt64>(offset - m_pos) < m_size) {
        // Inside the current window: no system call.
        const UInt64 skip = static_cast<UInt64>(offset - m_pos);
        mp_begin += skip;
        m_size -= skip;
        m_pos = offset;
        // The count restarts here as it does after a real seek.
        m_count = 0;
        m_write_pos = m_pos;
        return;
    }
    // Output written into the window reaches the file before the position moves.
    if (!m_is_input && mp_begin != mp_buf_begin) DataWrite();
    Int64 target = offset;
    if (origin == e_cur) {
        // From this stream's logical position; the shared stream stands
        // behind the buffered bytes, or wherever another stream left it.
        if (__builtin_add_overflow(m_pos, offset, &target)) SeekFailed(offset, origin);
    } else if (origin != e_begin && origin != e_end) {
        SeekFailed(offset, origin);
    }
    // A seek relative to the current position was made absolute above, so it also uses SEEK_SET.
    if (SeekStream(m_stream, target, origin == e_end ? SEEK_END : SEEK_SET) != 0) SeekFailed(offset, origin);
    // Read back from the handle, since for a seek from the end the absolute position is not known
    // beforehand.
    m_pos = StreamPosition(m_stream);
    ResetBuffer();
    m_write_pos = m_pos;
}

// An input stream is copied and shares the handle, each copy restoring its own position before it
// reads. An output stream is opened a second time for reading, which needs a path. Either way the
// new stream starts at this one's current position.
FilterPtr StdFile::CreateInputIterator() {
    std::unique_ptr<StdFile> iterator;
    if (m_is_input) {
        iterator = std::make_unique<StdFile>(*this);
    } else {
        KZR_VERIFY(!m_fname.Empty(), "CreateInputIterator is not supported by this filter");
        iterator = std::make_unique<StdFile>(m_fname_utf8.c_str(), e_read_mode, m_buf_size);
    }
    iterator->Seek(Tell(), e_begin);
    return iterator;
}

Int64 StdFile::Truncate(Int64 new_size) {
    KZR_VERIFY(!m_is_input, "Cannot truncate a read-only filter");
    // Pending output must be in the file first; written later, it could lengthen the file again.
    Flush();
    if (new_size < 0 || ftruncate64(fileno(m_stream), new_size) != 0) {
        // A negative size never reaches ftruncate64, so errno would hold an unrelated value.
        const int error = new_size < 0 ? EINVAL : errno;
        KZR_FAIL("Truncating %s to %lld bytes failed: %s", m_fname_utf8.c_str(), static_cast<long long>(new_size),
                 std::strerror(error));
    }
    const Int64 position = m_pos;
    if (SeekStream(m_stream, 0, SEEK_END) != 0) SeekFailed(0, e_end);
    // The position is kept unless it lies past the new end: cut to 200 bytes, position 500 becomes
    // 200 and position 100 stays.
    Seek(position < new_size ? position : new_size, e_begin);
    return new_size;
}

void StdFile::SetReadMode(bool read) {
    if (read != m_is_input) {
        // Only a change of direction is restricted; asking for the current direction is accepted
        // in every mode, but still resets the window.
        KZR_VERIFY(m_original_stream_open_mode == e_rw_mode || m_original_stream_open_mode == e_append_mode,
                   "This file stream cannot switch read/write modes");
    }
    // Output written into the window reaches the file before the switch.
    if (!m_is_input && mp_begin != mp_buf_begin) DataWrite();
    m_is_input = read;
    // Comes after the pending write, because DataWrite looks at this mode to decide whether to
    // append. Going back to writing restores the original mode, so an append stream appends again.
    m_stream_open_mode = read ? e_read_mode : m_original_stream_open_mode;
    ResetBuffer();
    std::clearerr(m_stream);
    // C requires a flush or a seek between writing and reading on one stream.
    std::fflush(m_stream);
    SeekStream(m_stream, 0, SEEK_SET);
    // The next read or write seeks back to the logical position.
    m_write_pos = m_pos;
}

void FileIntoBufferChecked(const UString& path, AlignedBuffer<16>& buffer) {
    FileIntoBufferChecked(path.ConvertToUtf8().c_str(), buffer);
}

void FileIntoBufferChecked(const char* path_utf8, AlignedBuffer<16>& buffer) {
    if (!path_utf8 || !PathOps::Exists(path_utf8)) {
        KZR_THROW(Common::Exception, "boost::filesystem::exists(ConvertUStringToPath(filename))", "file does not exist");
    }
    StdFile file(path_utf8, StdFile::e_read_mode, 16384);
    const Int64 file_size = GetSeekableSize(file);
    // Tested before the narrowing to UInt32, where a larger size would wrap. The first test also
    // keeps a negative size from turning into a huge unsigned one.
    if (file_size < 0 || static_cast<UInt64>(file_size) > kMaxAlignedBufferBytes) {
        Common::ReportText<Common::BadAllocException>({"file_size <= kMaxAlignedBufferBytes", __LINE__, __FILE__,
                                                       "FileIntoBufferChecked"}, "Bad Allocation");
    }
    // Filled separately and swapped in only after a complete read, so on failure the caller's
    // buffer keeps its contents.
    AlignedBuffer<16> fresh;
    fresh.Allocate(static_cast<UInt32>(file_size));
    FilterReader reader(&file);
    // An empty file skips the read and passes the check below with 0 equal to 0.
    const UInt64 read = file_size ? reader.Read(fresh.GetData(), static_cast<UInt64>(file_size)) : 0;
    KZR_VERIFY(read == static_cast<UInt64>(file_size), "read in an unexpected number of bytes");
    buffer.Swap(fresh);
}

bool FileIntoBuffer(const UString& path, AlignedBuffer<16>& buffer) {
    try {
        FileIntoBufferChecked(path, buffer);
        return true;
    } catch (const Common::Exception&) {
        // Exceptions of other types still reach the caller.
        return false;
    }
}

bool FileIntoBuffer(const std::string& path_utf8, AlignedBuffer<16>& buffer) {
    try {
        FileIntoBufferChecked(path_utf8.c_str(), buffer);
        return true;
    } catch (const Common::Exception&) {
        return false;
    }
}

bool FileIntoBuffer(const char* path_utf8, AlignedBuffer<16>& buffer) {
    // A std::string cannot be built from null, so a null path is tried as an empty one.
    return FileIntoBuffer(std::string(path_utf8 ? path_utf8 : ""), buffer);
}

bool WriteBufferToFile(const UString& path, const void* data, UInt32 size) {
    return WriteBufferToFile(path.ConvertToUtf8().c_str(), data, size);
}

bool WriteBufferToFile(const char* path_utf8, const void* data, UInt32 size) {
    try {
        StdFile file(path_utf8, StdFile::e_write_mode, 65536);
        FilterWriter writer(&file);
        const UInt64 written = writer.WriteBuffer(data, size);
        // Flushed inside the try, so that an error which shows only when the data leaves the
        // buffers, such as a full disk, also gives false. Since opening has already emptied the
        // file, false can leave it empty or partly written.
        writer.FlushAll();
        return written == size;
    } catch (const Common::Exception&) {
        return false;
    }
}

}  // namespace kzr::Filters
