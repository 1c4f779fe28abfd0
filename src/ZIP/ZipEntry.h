#pragma once
// The entries of a ZIP archive as the writer records them: FileEntry is the
// interface, ZipLocalEntry the fields of a local file header, CentralDirEntry
// adds those of the central directory. Names, extra fields and comments are
// byte strings taken unchanged; their lengths are kept as the low 16 bits,
// and the writer refuses an entry whose texts do not fit in 16 bits.
// Sizes and the local header offset are 64-bit; AddZip64ExtraField moves the
// ones that do not fit the 32-bit header fields into a ZIP64 extra field.
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Filters::zipencode {

class FileEntry {
public:
    FileEntry() = default;
    FileEntry(const FileEntry&) = default;
    FileEntry& operator=(const FileEntry&) = default;

    virtual std::string GetComment() const = 0;
    virtual UInt64 GetCompressedSize() const = 0;
    virtual UInt32 GetCRC() const = 0;
    virtual std::vector<UInt8> GetExtraField() const = 0;
    virtual UInt16 GetMethod() const = 0;
    virtual std::string GetName() const = 0;
    // Empty for a directory; else the name after its last "/".
    virtual std::string GetFileName() const = 0;
    virtual UInt64 GetUncompressedSize() const = 0;
    // DOS date in the high 16 bits, DOS time in the low 16 bits.
    virtual UInt32 GetDosDateTime() const = 0;
    virtual bool GetFlag() const = 0;
    // The name is not empty and ends with "/".
    virtual bool IsDirectory() const = 0;
    virtual void SetComment(const std::string& comment) = 0;
    virtual void SetCompressedSize(UInt64 size) = 0;
    virtual void SetCRC(UInt32 crc) = 0;
    virtual void SetExtraField(const std::vector<UInt8>& extra) = 0;
    virtual void SetMethod(UInt16 method) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetUncompressedSize(UInt64 size) = 0;
    // DOS time and date of the current local time. A clock that cannot be
    // read as local time throws std::runtime_error.
    virtual void SetTimeToNow() = 0;
    virtual std::unique_ptr<FileEntry> Clone() const = 0;
    virtual ~FileEntry();
};

class ZipLocalEntry : public FileEntry {
public:
    explicit ZipLocalEntry(const std::string& name = std::string());

    std::string GetComment() const override { return std::string(); }
    UInt64 GetCompressedSize() const override { return m_compressed_size; }
    UInt32 GetCRC() const override { return m_crc; }
    std::vector<UInt8> GetExtraField() const override { return m_extra; }
    UInt16 GetMethod() const override { return m_method; }
    std::string GetName() const override { return m_name; }
    std::string GetFileName() const override;
    UInt64 GetUncompressedSize() const override { return m_uncompressed_size; }
    UInt32 GetDosDateTime() const override { return UInt32{m_dos_date} << 16 | m_dos_time; }
    bool GetFlag() const override { return m_flag; }
    bool IsDirectory() const override { return !m_name.empty() && m_name.back() == '/'; }
    void SetComment(const std::string&) override {}
    void SetCompressedSize(UInt64 size) override { m_compressed_size = size; }
    void SetCRC(UInt32 crc) override { m_crc = crc; }
    void SetExtraField(const std::vector<UInt8>& extra) override;
    void SetMethod(UInt16 method) override { m_method = method; }
    void SetName(const std::string& name) override;
    void SetUncompressedSize(UInt64 size) override { m_uncompressed_size = size; }
    void SetTimeToNow() override;
    std::unique_ptr<FileEntry> Clone() const override;

    // Version needed to extract: 20 (deflate, folders).
    void InitVersionNeeded() { m_version_needed = 20; }
    UInt16 GetVersionNeeded() const { return m_version_needed; }
    void SetVersionNeeded(UInt16 v) { m_version_needed = v; }
    UInt16 GetGeneralPurposeFlags() const { return m_flags; }
    void SetGeneralPurposeFlags(UInt16 flags) { m_flags = flags; }
    // DOS date in the high 16 bits, DOS time in the low 16 bits.
    void SetDosDateTime(UInt32 date_time) {
        m_dos_date = static_cast<UInt16>(date_time >> 16);
        m_dos_time = static_cast<UInt16>(date_time);
    }
    UInt16 GetNameLength() const { return m_name_length; }
    UInt16 GetExtraFieldLength() const { return m_extra_length; }

protected:
    UInt16 m_version_needed = 20;
    UInt16 m_flags = 0;
    UInt16 m_method = 0;
    UInt16 m_dos_time = 0;
    UInt16 m_dos_date = (1 << 5) | 1;  // 1980-01-01, the first DOS date
    UInt32 m_crc = 0;
    UInt64 m_compressed_size = 0;
    UInt64 m_uncompressed_size = 0;
    UInt16 m_name_length = 0;
    UInt16 m_extra_length = 0;
    std::string m_name;
    std::vector<UInt8> m_extra;
    bool m_flag = false;
};

class CentralDirEntry : public ZipLocalEntry {
public:
    explicit CentralDirEntry(const std::string& name = std::string());

    std::string GetComment() const override { return m_comment; }
    void SetComment(const std::string& comment) override;
    std::unique_ptr<FileEntry> Clone() const override;
    virtual UInt64 GetLocalHeaderOffset() const { return m_local_header_offset; }
    virtual void SetLocalHeaderOffset(UInt64 offset) { m_local_header_offset = offset; }

    // Host system 3 (Unix), version 20.
    void InitVersionMadeBy() { m_version_made_by = 0x0314; }
    UInt16 GetVersionMadeBy() const { return m_version_made_by; }
    void SetVersionMadeBy(UInt16 v) { m_version_made_by = v; }
    UInt16 GetCommentLength() const { return m_comment_length; }
    UInt16 GetDiskNumberStart() const { return m_disk_number_start; }
    void SetDiskNumberStart(UInt16 disk) { m_disk_number_start = disk; }
    UInt16 GetInternalAttributes() const { return m_internal_attributes; }
    void SetInternalAttributes(UInt16 a) { m_internal_attributes = a; }
    UInt32 GetExternalAttributes() const { return m_external_attributes; }
    void SetExternalAttributes(UInt32 a) { m_external_attributes = a; }

    // When the uncompressed size, the compressed size or the local header
    // offset does not fit in 32 bits (0xFFFFFFFF itself being the marker of
    // a moved value), replaces the extra field with a ZIP64 field holding
    // those values, in that order, and sets each of them to 0xFFFFFFFF here.
    void AddZip64ExtraField();

private:
    UInt16 m_version_made_by = 0x0314;
    UInt16 m_comment_length = 0;
    UInt16 m_disk_number_start = 0;
    UInt16 m_internal_attributes = 0;
    UInt32 m_external_attributes = 0;
    UInt64 m_local_header_offset = 0;
    std::string m_comment;
};

// DOS date (high 16 bits) and time (low 16 bits) of a broken-down local time:
// time = seconds / 2 + minutes * 32 + hours * 2048, date = day + month * 32 +
// (year - 1980) * 512. Years outside 1980-2107, which DOS dates cannot hold,
// give the nearest end of that range.
UInt32 DosDateTime(int year, int month, int day, int hours, int minutes, int seconds);

// The entry time of archives that must come out the same in every run, as
// reproducible-build tools set it: the universal time of SOURCE_DATE_EPOCH
// (a decimal count of seconds since 1970-01-01 00:00:00 UTC) when that
// variable is set, else the fixed time 1980-01-01 00:00:00, the first DOS
// time. Times outside the DOS range give its nearest end; DOS times hold
// even seconds, so an odd second is written as the one before.
struct ReproducibleTime {
    UInt32 dos_date_time = kFixedDosDateTime;
    // SOURCE_DATE_EPOCH was set but is not a count of seconds: the fixed
    // time is used instead.
    bool malformed = false;

    static constexpr UInt32 kFixedDosDateTime = ((1u << 5) | 1u) << 16;  // 1980-01-01 00:00:00
};
// From the text of SOURCE_DATE_EPOCH; null or empty means it is not set.
ReproducibleTime ReproducibleTimeFromEpochText(const char* source_date_epoch);
// From the environment's SOURCE_DATE_EPOCH.
ReproducibleTime ReproducibleTimeFromEnvironment();

}  // namespace kzr::Filters::zipencode
