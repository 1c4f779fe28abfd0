#pragma once
// DiskFilterStorage: an iFilterStore over one file. Store appends to the file
// (creating it, and its folder, empty on the first call after construction or
// after a reader was made); CreateReader closes the file and reads it from the
// start. The file stays on disk when the storage is destroyed: the caller
// picks the path and removes the file. Used by one thread at a time. File
// errors throw kzr::Common::Exception (from StdFile).
#include <string>

#include "Filters/iFilterStore.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::Filters {

class StdFile;

class DiskFilterStorage final : public iFilterStore {
public:
    static constexpr UInt64 kFileBufferSize = 65536;

    explicit DiskFilterStorage(const UString& path);
    explicit DiskFilterStorage(const char* path_utf8);
    ~DiskFilterStorage() override;

    const char* RefCountedClassName() const override { return "DiskFilterStorage"; }
    const char* GetName() const override { return "DiskFilterStorage"; }
    // 0 without writing when the folder of the path cannot be made; a file
    // that cannot be opened or written throws.
    UInt64 Store(Filter& input) override;
    // A StdFile reading the whole file (65536-byte buffer), or null when
    // nothing was stored since the last call.
    FilterPtr CreateReader() override;

    const std::string& GetPath() const { return m_path; }

private:
    bool OpenForAppend();

    std::string m_path;  // UTF-8
    std::unique_ptr<StdFile> m_file;
};

}  // namespace kzr::Filters
