/*
 * Holds the metadata of archive entries and fits it to the field widths of ZIP headers. The
 * setters defined here store a text's bytes together with its 16-bit length, so the two change as
 * a pair. Clock time and SOURCE_DATE_EPOCH both pass through DosDateTime, which packs them into
 * one 32-bit value. Sizes and offset must be final before AddZip64ExtraField, because it
 * overwrites the large ones.
 */
#include "ZIP/ZipEntry.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace kzr::Filters::zipencode {

FileEntry::~FileEntry() = default;

ZipLocalEntry::ZipLocalEntry(const std::string& name) {
    InitVersionNeeded();
    SetName(name);
}

std::string ZipLocalEntry::GetFileName() const {
    if (IsDirectory()) return std::string();
    const std::size_t slash = m_name.rfind('/');
    return slash == std::string::npos ? m_name : m_name.substr(slash + 1);
}

void ZipLocalEntry::SetExtraField(const std::vector<UInt8>& extra) {
    m_extra = extra;
    m_extra_length = static_cast<UInt16>(extra.size());
}

void ZipLocalEntry::SetName(const std::string& name) {
    m_name = name;
    m_name_length = static_cast<UInt16>(name.size());
}

void ZipLocalEntry::SetTimeToNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local))
        throw std::runtime_error("could not convert calendar time to local time");
    SetDosDateTime(DosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                               local.tm_sec));
}

std::unique_ptr<FileEntry> ZipLocalEntry::Clone() const { return std::make_unique<ZipLocalEntry>(*this); }

CentralDirEntry::CentralDirEntry(const std::string& name) : ZipLocalEntry(name) { InitVersionMadeBy(); }

void CentralDirEntry::SetComment(const std::string& comment) {
    m_comment = comment;
    m_comment_length = static_cast<UInt16>(comment.size());
}

// Without this override a clone made through FileEntry would be a plain ZipLocalEntry and lose the
// comment, offset and attributes.
std::unique_ptr<FileEntry> CentralDirEntry::Clone() const { return std::make_unique<CentralDirEntry>(*this); }

// Call it once per set of values: a second call would find the 0xFFFFFFFF markers and store them
// as if they were the real sizes.
void CentralDirEntry::AddZip64ExtraField() {
    constexpr UInt64 kMarker = 0xFFFFFFFFu;
    const UInt64 values[3] = {m_uncompressed_size, m_compressed_size, m_local_header_offset};
    std::vector<UInt8> field = {0x01, 0x00, 0x00, 0x00};  // tag 1, data size filled below
    for (UInt64 v : values) {
        // Values that fit take no room: sizes 0x140000000 and 100 with offset 0 give a single
        // 8-byte value, so the data size is 8.
        if (v < kMarker) continue;
        for (int i = 0; i < 8; ++i) field.push_back(static_cast<UInt8>(v >> (8 * i)));
    }
    if (field.size() == 4) return;
    // At most three values, 24 bytes, so the low byte of the data size is enough.
    field[2] = static_cast<UInt8>(field.size() - 4);
    if (m_uncompressed_size >= kMarker) m_uncompressed_size = kMarker;
    if (m_compressed_size >= kMarker) m_compressed_size = kMarker;
    if (m_local_header_offset >= kMarker) m_local_header_offset = kMarker;
    SetExtraField(field);
}

UInt32 DosDateTime(int year, int month, int day, int hours, int minutes, int seconds) {
    if (year < 1980) {
        year = 1980, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0;
    } else if (year > 2107) {
        year = 2107, month = 12, day = 31, hours = 23, minutes = 59, seconds = 58;
    }
    // 2024-03-05 12:30:10 gives time 5 + 960 + 24576 = 0x63C5 and date 5 + 96 + 22528 = 0x5865,
    // together 0x586563C5.
    const UInt32 time = static_cast<UInt32>(seconds / 2 + minutes * 32 + hours * 2048);
    const UInt32 date = static_cast<UInt32>(day + month * 32 + (year - 1980) * 512);
    return date << 16 | (time & 0xFFFF);
}

ReproducibleTime ReproducibleTimeFromEpochText(const char* text) {
    ReproducibleTime result;
    if (!text || !*text) return result;
    // Seconds after the last DOS time (2107-12-31 23:59:58 UTC) all give
    // that time; counting stops there, so no number can overflow.
    constexpr std::int64_t kLastDosSecond = 4354819198;
    std::int64_t seconds = 0;
    // Digits past the cap are still checked, so a long number ending in a letter is malformed. A
    // sign or a space is refused too.
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') {
            result.malformed = true;
            return result;
        }
        if (seconds <= kLastDosSecond) seconds = seconds * 10 + (*p - '0');
    }
    if (seconds > kLastDosSecond) seconds = kLastDosSecond;
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (!gmtime_r(&when, &utc)) {
        result.malformed = true;
        return result;
    }
    // A count of 0 is valid: it means 1970, which DosDateTime raises to 1980-01-01.
    result.dos_date_time =
        DosDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return result;
}

ReproducibleTime ReproducibleTimeFromEnvironment() {
    return ReproducibleTimeFromEpochText(std::getenv("SOURCE_DATE_EPOCH"));
}

}  // namespace kzr::Filters::zipencode
