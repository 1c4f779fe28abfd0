/*
 * Provides resizable working memory in two forms, a shared mapping of a temporary file and a
 * zero-filled vector, and picks between them. The file constructor creates, reserves and maps in
 * that order; a failing step warns and leaves the object not valid, which the factory reads as its
 * cue to use the vector. Resizing has no such fallback: a failure there throws.
 */
#include "SDF/MappedTempFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "Common/Exception.h"

namespace kzr::SDF {

namespace {

// Sizes the system can both map (size_t) and give a file (off_t).
bool FitsSystemSizes(UInt64 size) {
    // The comparison is done in 64 bits, so it has to come before a size is cast to off_t or
    // size_t.
    return size <= static_cast<UInt64>(std::numeric_limits<off_t>::max()) &&
           size <= static_cast<UInt64>(std::numeric_limits<std::size_t>::max());
}

[[noreturn]] void ThrowBadAlloc(UInt64 size, const char* function) {
    // The size is capped for the int argument: 0x100000000 bytes are reported as 0x7FFFFFFF, where
    // a plain cast would give 0.
    Common::ReportText<Common::BadAllocException>(KZR_SITE("size <= max_size()", function), "Bad Allocation",
                                                  static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
}

}  // namespace

MappedStorageFile::MappedStorageFile(UInt64 size) {
    if (size == 0) {
        KZR_WARN("size > 0", "An empty temporary file cannot be mapped");
        return;
    }
    if (!FitsSystemSizes(size)) {
        KZR_WARN("size fits", "A temporary file of %llu bytes cannot be mapped", static_cast<unsigned long long>(size));
        return;
    }
    std::string path;
    try {
        path = m_temp.GetTempFilePath().ConvertToUtf8();
    } catch (const std::exception& e) {
        KZR_WARN("false", "%s", e.what());
        return;
    }
    std::string why;
    m_fd = CreateTempFileAt(path, why);
    if (m_fd < 0) {
        KZR_WARN("false", "%s", why.c_str());
        return;
    }
    // Reserved, not sparse: writing into a hole of a full file system would
    // fault inside the mapping instead of failing here.
    const int reserve_error = ::posix_fallocate(m_fd, 0, static_cast<off_t>(size));
    // posix_fallocate returns its error number and does not set errno, unlike mmap below.
    if (reserve_error != 0) {
        KZR_WARN("false", "Reserving %llu bytes for %s failed: %s", static_cast<unsigned long long>(size), path.c_str(),
                 std::strerror(reserve_error));
        Release();
        return;
    }
    void* region = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (region == MAP_FAILED) {
        KZR_WARN("false", "Mapping %s failed: %s", path.c_str(), std::strerror(errno));
        Release();
        return;
    }
    // Set only after every step has succeeded, so IsValid cannot see a half-built block.
    m_data = static_cast<unsigned char*>(region);
    m_size = size;
}

MappedStorageFile::~MappedStorageFile() { Release(); }

// Unmapping needs m_size, so the fields are cleared afterwards. The cleared fields make a second
// call do nothing, as when the destructor follows a failed constructor.
void MappedStorageFile::Release() noexcept {
    if (m_data) ::munmap(m_data, static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void MappedStorageFile::Resize(UInt64 size) {
    if (!IsValid() || size == m_size) return;
    // Size 0 throws here, while the memory form accepts it and becomes empty.
    KZR_VERIFY(size > 0 && FitsSystemSizes(size), "A mapped temporary file cannot take %llu bytes",
               static_cast<unsigned long long>(size));
    if (size > m_size) {
        // The file grows before the mapping reaches into the new part.
        const int error = ::posix_fallocate(m_fd, 0, static_cast<off_t>(size));
        KZR_VERIFY(error == 0, "Growing a mapped temporary file to %llu bytes failed: %s",
                   static_cast<unsigned long long>(size), std::strerror(error));
    }
    // The block may move, so pointers taken from Data() earlier must be fetched again. On failure
    // the old mapping stays, and m_data and m_size still describe it.
    void* region = ::mremap(m_data, static_cast<std::size_t>(m_size), static_cast<std::size_t>(size), MREMAP_MAYMOVE);
    KZR_VERIFY(region != MAP_FAILED, "Remapping a temporary file to %llu bytes failed: %s",
               static_cast<unsigned long long>(size), std::strerror(errno));
    m_data = static_cast<unsigned char*>(region);
    m_size = size;
    // The mapping no longer reaches past the new end; a file left longer
    // would only waste space.
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        KZR_WARN("false", "Shortening a mapped temporary file failed: %s", std::strerror(errno));
    }
}

void MappedStorageFile::Fill(unsigned char value) {
    if (m_data) std::memset(m_data, value, static_cast<std::size_t>(m_size));
}

MappedStorageMemory::MappedStorageMemory(UInt64 size) { Resize(size); }

void MappedStorageMemory::Resize(UInt64 size) {
    // Tested before the cast below, which could otherwise cut the size down to one that fits.
    if (size > m_bytes.max_size()) ThrowBadAlloc(size, "Resize");
    try {
        m_bytes.resize(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        ThrowBadAlloc(size, "Resize");
    } catch (const std::length_error&) {
        ThrowBadAlloc(size, "Resize");
    }
}

void MappedStorageMemory::Fill(unsigned char value) {
    // An empty vector may have a null data pointer, which memset must not be given even for zero
    // bytes.
    if (!m_bytes.empty()) std::memset(m_bytes.data(), value, m_bytes.size());
}

std::unique_ptr<MappedStorage> CreateMappedStorage(UInt64 size) {
    if (size > 0) {
        auto file = std::make_unique<MappedStorageFile>(size);
        // A file that is not valid is destroyed at the end of this block, before the memory is
        // allocated.
        if (file->IsValid()) return file;
    }
    return std::make_unique<MappedStorageMemory>(size);
}

}  // namespace kzr::SDF
