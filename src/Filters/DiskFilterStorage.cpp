/*
 * Spools the output of filters to a file and hands it back as a filter. An open m_file marks a
 * storing round: Store opens it on demand and keeps appending, and CreateReader ends the round.
 */
#include "Filters/DiskFilterStorage.h"

#include "Common/NormalizedPath.h"
#include "Common/PathOps.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/StdFile.h"

namespace kzr::Filters {

DiskFilterStorage::DiskFilterStorage(const UString& path) : m_path(path.ConvertToUtf8()) {}

DiskFilterStorage::DiskFilterStorage(const char* path_utf8) : m_path(path_utf8 ? path_utf8 : "") {}

DiskFilterStorage::~DiskFilterStorage() = default;

// Leaves m_file null on failure, so a later Store tries again.
bool DiskFilterStorage::OpenForAppend() {
    if (!PathOps::CreateDirectories(GetDirectoryPart(StringRef(m_path)))) return false;
    {
        // Each round of storing starts from an empty file.
        StdFile create(m_path.c_str(), StdFile::e_write_mode, kFileBufferSize);
        create.Truncate(0);
    }
    m_file = std::make_unique<StdFile>(m_path.c_str(), StdFile::e_append_mode, kFileBufferSize);
    return true;
}

UInt64 DiskFilterStorage::Store(Filter& input) {
    if (!m_file && !OpenForAppend()) return 0;
    FilterReader reader(&input);
    FilterWriter writer(m_file.get());
    const UInt64 copied = writer.WriteFilter(reader);
    reader.Commit();
    writer.Flush();
    return copied;
}

FilterPtr DiskFilterStorage::CreateReader() {
    if (!m_file) return nullptr;
    // Closes the appending handle before the file is opened for reading; the null pointer also
    // makes the next Store begin a new round.
    m_file.reset();
    return std::make_unique<StdFile>(m_path.c_str(), StdFile::e_read_mode, kFileBufferSize);
}

}  // namespace kzr::Filters
