#pragma once
// MappedStorage: a block of working memory of a fixed size (a page raster of
// the converter, for instance) kept out of the process heap when possible:
// CreateMappedStorage backs it by a memory-mapped temporary file
// (MappedStorageFile) and falls back to ordinary memory (MappedStorageMemory)
// when the file cannot be made or mapped. The owner deletes it through the
// interface; everything it holds goes with it, the temporary file included.
// No locks: the owner uses it from one thread at a time.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "SDF/TempFile.h"

namespace kzr::SDF {

class MappedStorage {
public:
    virtual ~MappedStorage() = default;
    // The first byte of the block (null when it is empty or not valid).
    virtual unsigned char* Data() = 0;
    virtual UInt64 Size() = 0;
    // New bytes are zero; shrinking cuts.
    virtual void Resize(UInt64 size) = 0;
    virtual void Fill(unsigned char value) = 0;
    virtual bool IsValid() = 0;
};

// The file form. Its temporary file is created (see TempFile.h: private
// folder, exclusive creation, mode 0600) with its blocks reserved up front,
// so that a full disk shows here rather than as a fault when a page of the
// mapping is first written. Any failure leaves it not valid with size 0,
// after a warning report.
class MappedStorageFile : public MappedStorage {
public:
    explicit MappedStorageFile(UInt64 size);
    MappedStorageFile(const MappedStorageFile&) = delete;
    MappedStorageFile& operator=(const MappedStorageFile&) = delete;
    ~MappedStorageFile() override;

    unsigned char* Data() override { return m_data; }
    UInt64 Size() override { return m_size; }
    // Follows the new size with the file and the mapping; the block may move.
    // Throws kzr::Common::Exception when the file or the mapping cannot
    // follow (the block then keeps its old size). Resizing a storage that is
    // not valid does nothing.
    void Resize(UInt64 size) override;
    void Fill(unsigned char value) override;
    bool IsValid() override { return m_fd >= 0 && m_data != nullptr; }

    const UString& GetPath() { return m_temp.GetTempFilePath(); }

private:
    void Release() noexcept;

    TempFileStorage m_temp;  // its path only; it removes the file last
    int m_fd = -1;
    unsigned char* m_data = nullptr;
    UInt64 m_size = 0;
};

class MappedStorageMemory : public MappedStorage {
public:
    // Zero bytes. Throws kzr::Common::BadAllocException when they cannot be had.
    explicit MappedStorageMemory(UInt64 size);

    unsigned char* Data() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    UInt64 Size() override { return m_bytes.size(); }
    void Resize(UInt64 size) override;
    void Fill(unsigned char value) override;
    bool IsValid() override { return true; }

private:
    std::vector<unsigned char> m_bytes;
};

// A valid MappedStorageFile of that size, else a MappedStorageMemory of that
// many zero bytes (always for size 0).
std::unique_ptr<MappedStorage> CreateMappedStorage(UInt64 size);

}  // namespace kzr::SDF
